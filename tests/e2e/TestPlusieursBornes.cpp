// The real controller serving several GEMPSY kiosks of one shop at once, each
// on its own loopback address: every kiosk gets its own frames with the
// pauses it needs, its own idle schedule, and a stop or SIGTERM ends every
// answer in progress at once.

#include "Installation.h"

#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <csignal>
#include <sys/types.h>

namespace
{
const QHostAddress Controleur(QStringLiteral("127.0.0.1"));
const QByteArray Effacement = "\x1F";

QByteArray Petite(char Rangee, const QByteArray &Texte)
{
    // clang-format off
    return QByteArray("\x1B" "1") + Rangee + "08D" + Texte;
    // clang-format on
}

const QByteArray Copyright = Petite('>', "ZEPHIR LAB 2008");
const std::vector<QByteArray> Invitation{Effacement, Petite('6', "***BORNE  DE PRIX***"), Petite('8', "****CODE  BARRE*****"), Copyright};

// Kiosk n scans the code of its own article, whose label and price carry n:
// a frame that reached the wrong kiosk shows.
QString Code(int n)
{
    return QStringLiteral("30000000001%1").arg(n, 2, 10, QLatin1Char('0'));
}

std::vector<QByteArray> ReponseAttendue(int n)
{
    const QByteArray nn = QByteArray::number(n).rightJustified(2, '0');
    return {Effacement,
            Petite('0', "ARTICLE DE LA BORNE "),
            Petite('2', nn),
            Petite('4', "____________________"),
            // clang-format off
            "\x1B" "2605?" "1." + nn + "Eur",
            // clang-format on
            Petite('9', "____________________"),
            Copyright};
}

const std::vector<QByteArray> Inconnu{Effacement, Petite('6', "*  ARTICLE INCONNU *"), Petite('8', "********************"), Copyright};

// One article per kiosk and a long label.
std::vector<TArticleE2E> Articles()
{
    std::vector<TArticleE2E> articles;
    for (int n = 1; n <= 16; ++n)
        articles.push_back({Code(n), {}, QStringLiteral("ARTICLE DE LA BORNE %1").arg(n, 2, 10, QLatin1Char('0')), 1 + n / 100.0, {}, {}, {}});
    // 10,000 characters: 500 lines, 20 s of pauses.
    articles.push_back({QStringLiteral("1400000000999"), {}, QString(10000, QLatin1Char('L')), 1, {}, {}, {}});
    return articles;
}

// True once the process is stopped (state "T" in /proc/PID/stat).
bool AttendArret(pid_t Pid)
{
    for (int i = 0; i < 500; ++i) {
        QFile etat(QStringLiteral("/proc/%1/stat").arg(Pid));
        if (etat.open(QIODevice::ReadOnly)) {
            const QByteArray texte = etat.readAll();
            const qsizetype fin = texte.lastIndexOf(')');
            if (fin >= 0 && texte.mid(fin + 2, 1) == "T")
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

class PlusieursBornesE2E : public ::testing::Test
{
protected:
    // The kiosks bind the sending port themselves, each on its own address.
    void SetUp() override { ASSERT_TRUE(FBanc.Demarre()); }

    // A kiosk at 127.0.0.(10 + n), at the controller's sending port.
    std::unique_ptr<TBorneSimulee> Borne(int n)
    {
        auto borne = std::make_unique<TBorneSimulee>();
        borne->Ouvre(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + n)), FBanc.PortEmission());
        return borne;
    }

    TBancEssai FBanc{TOptionsBanc().Articles(Articles()).SansBorne()};
    TTarivue &FTarivue = FBanc.Tarivue;
    const quint16 FPortEcoute = FBanc.PortEcoute();
};

// Two, then sixteen kiosks scan at the same moment: each receives only its
// own answer, with the clear screen's 400 ms and each line's 40 ms measured
// at the kiosk, and no kiosk waits for another's answer: the answers
// overlap.
TEST_F(PlusieursBornesE2E, BornesScannantEnsembleServiesChacuneASonRythme)
{
    for (const int nombre : {2, 16}) {
        std::vector<std::unique_ptr<TBorneSimulee>> bornes;
        for (int n = 1; n <= nombre; ++n)
            ASSERT_NO_THROW(bornes.push_back(Borne(n)));
        for (int n = 1; n <= nombre; ++n)
            bornes[n - 1]->Envoie(Code(n).toLatin1() + "\tX", Controleur, FPortEcoute);

        qint64 debut = 1 << 30;
        qint64 fin = 0;
        qint64 somme = 0;
        for (int n = 1; n <= nombre; ++n) {
            SCOPED_TRACE(testing::Message() << nombre << " bornes, borne " << n);
            const std::vector<TTrameRecue> trames = bornes[n - 1]->Recoit(20000, 7);
            ASSERT_EQ(Octets(trames), ReponseAttendue(n));
            EXPECT_GE(trames[1].Ms - trames[0].Ms, 400 - 1);
            for (std::size_t i = 2; i < trames.size(); ++i)
                EXPECT_GE(trames[i].Ms - trames[i - 1].Ms, 40 - 1) << "ligne " << i;
            for (const TTrameRecue &t : trames)
                EXPECT_EQ(t.PortEmetteur, FPortEcoute);
            debut = std::min(debut, trames.front().Ms);
            fin = std::max(fin, trames.back().Ms);
            somme += trames.back().Ms - trames.front().Ms;
        }
        // One answer after the other, they would take at least their sum.
        EXPECT_LT(fin - debut, somme) << "the answers did not overlap";
        for (const auto &borne : bornes)
            EXPECT_TRUE(borne->Recoit(200).empty()) << "a frame too many";
    }
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

// The idle schedule runs per kiosk: two kiosks' empty pings interleaved, each
// gets its invitation on its own second ping, on the third after its scan.
TEST_F(PlusieursBornesE2E, InvitationsDeDeuxBornesEntrelacees)
{
    std::unique_ptr<TBorneSimulee> a;
    std::unique_ptr<TBorneSimulee> b;
    ASSERT_NO_THROW(a = Borne(1));
    ASSERT_NO_THROW(b = Borne(2));
    struct Pas {
        TBorneSimulee *Borne;
        QByteArray Datagramme;
        int Trames; // 0: nothing may come
    };
    const Pas pas[] = {
        {a.get(), "", 0},
        {b.get(), "", 0},
        {a.get(), "", 4},
        {b.get(), "", 4},
        {b.get(), "1", 4},
        {a.get(), "", 0},
        {b.get(), "", 0},
        {b.get(), "", 0},
        {a.get(), "", 4},
        {b.get(), "", 4},
    };
    int i = 0;
    for (const Pas &p : pas) {
        SCOPED_TRACE(testing::Message() << "pas " << ++i);
        p.Borne->RemetChrono();
        p.Borne->Envoie(p.Datagramme, Controleur, FPortEcoute);
        const std::vector<TTrameRecue> trames = p.Borne->Recoit(p.Trames ? 10000 : 300, p.Trames ? p.Trames : 1);
        if (p.Trames == 0) {
            EXPECT_TRUE(trames.empty());
        } else if (p.Datagramme.isEmpty()) {
            EXPECT_EQ(Octets(trames), Invitation);
        } else {
            EXPECT_EQ(trames.size(), 4u);
        }
    }
    EXPECT_TRUE(a->Recoit(200).empty());
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

// SIGTERM in the middle of a 500-line answer: the program ends with 0 and
// the answer is abandoned. The controller is frozen (SIGSTOP) while the
// frames already sent arrive, so that what comes after the signal can be
// told apart: at most the one line whose pause had ended when the signal
// came (the program's timer and its signal pipe wake together), nothing
// after it.
TEST_F(PlusieursBornesE2E, SigtermPendantUneLongueReponse)
{
    std::unique_ptr<TBorneSimulee> borne;
    ASSERT_NO_THROW(borne = Borne(1));
    borne->Envoie("1400000000999", Controleur, FPortEcoute);
    const std::vector<TTrameRecue> debut = borne->Recoit(10000, 3);
    ASSERT_EQ(debut.size(), 3u);
    EXPECT_EQ(debut[1].Octets, Petite('0', QByteArray(20, 'L')));

    const auto pid = static_cast<pid_t>(FTarivue.Pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(AttendArret(pid));
    const std::vector<TTrameRecue> avant = borne->Recoit(300);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_EQ(FTarivue.AttendFin(), 0) << FTarivue.ErreurStandard().toStdString();
    const std::vector<TTrameRecue> apres = borne->Recoit(500);
    EXPECT_LE(apres.size(), 1u) << "the answer went on after SIGTERM";
    // What came is the answer's own lines, in order, without a gap.
    std::vector<TTrameRecue> toutes = debut;
    toutes.insert(toutes.end(), avant.begin(), avant.end());
    toutes.insert(toutes.end(), apres.begin(), apres.end());
    for (std::size_t i = 1; i < toutes.size(); ++i)
        EXPECT_EQ(toutes[i].Octets, Petite(static_cast<char>('0' + 2 * (i - 1)), QByteArray(20, 'L'))) << "ligne " << i;
}

// SIGTERM while a kiosk floods the controller with scans: the program ends
// with 0, and the scans waiting behind the first answer are never answered.
TEST_F(PlusieursBornesE2E, SigtermSousUneAverseDeTrames)
{
    std::unique_ptr<TBorneSimulee> borne;
    ASSERT_NO_THROW(borne = Borne(1));
    std::atomic<bool> fin{false};
    const quint16 port = FPortEcoute;
    std::thread averse([&fin, port] {
        QUdpSocket socket;
        socket.bind(QHostAddress(QStringLiteral("127.0.0.11")), 0);
        // Bounded: a few seconds of datagrams at most.
        for (int i = 0; i < 200000 && !fin; ++i) {
            socket.writeDatagram(QByteArray("1400000000101\t") + QByteArray::number(i), Controleur, port);
            if (i % 64 == 63)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The flood is under way once the kiosk's waiting datagrams overflow.
    const bool averseEnCours = FTarivue.AttendTexte(QStringLiteral("envoie plus vite qu'elle n'est servie"), 10000);
    const int code = FTarivue.Arrete();
    fin = true;
    averse.join();
    EXPECT_TRUE(averseEnCours) << FTarivue.ErreurStandard().toStdString();
    EXPECT_EQ(code, 0) << FTarivue.ErreurStandard().toStdString();
    // The flood's first datagram (an unknown code) was answered at once: its
    // clear screen leaves before any pause. Nothing but the beginning of that
    // one answer reached the kiosk: the datagrams waiting behind it were
    // dropped with it.
    const std::vector<QByteArray> octets = Octets(borne->Recoit(300));
    ASSERT_FALSE(octets.empty()) << "the first datagram of the flood got no answer";
    ASSERT_LE(octets.size(), Inconnu.size()) << "a second answer began";
    EXPECT_EQ(octets, std::vector<QByteArray>(Inconnu.begin(), Inconnu.begin() + static_cast<std::ptrdiff_t>(octets.size())));
}

// Sending and listening on one port, the controller's answer to a kiosk on
// another loopback address comes back to its own socket, from its own
// address and port: each such frame is dropped instead of being answered,
// again and again, forever, and the history says so once a minute.
TEST(MemePortE2E, TramesDuControleurLuiMemeIgnorees)
{
    TBancEssai banc(TOptionsBanc().Articles(Articles()).MemePort());
    ASSERT_TRUE(banc.Demarre());
    QUdpSocket kiosque;
    ASSERT_TRUE(kiosque.bind(QHostAddress(QStringLiteral("127.0.0.12")), 0));
    ASSERT_EQ(kiosque.writeDatagram("1", Controleur, banc.PortEcoute()), 1);
    const QString ignoree = QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même");
    const auto ignorees = [&] { return banc.Tarivue.ErreurStandard().count(ignoree); };
    // "1" is an unknown code: four frames, each of them back to the
    // controller, told in one line.
    for (int i = 0; i < 100 && ignorees() < 1; ++i)
        banc.Tarivue.AttendTexte(QStringLiteral("\x01"), 100);
    // Time for a loop to show, were there one.
    banc.Tarivue.AttendTexte(QStringLiteral("\x01"), 1000);
    EXPECT_EQ(ignorees(), 1) << banc.Tarivue.ErreurStandard().toStdString();
    EXPECT_EQ(banc.Tarivue.ErreurStandard().count(QStringLiteral("Trame recu -> ")), 1);
    EXPECT_EQ(banc.Tarivue.Arrete(), 0);
}
} // namespace
