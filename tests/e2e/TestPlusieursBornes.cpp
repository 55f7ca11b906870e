// The real controller serving several GEMPSY kiosks of one shop at once, each
// on its own loopback address: every kiosk gets its own frames with the
// pauses it needs, its own idle schedule, and a stop or SIGTERM ends every
// answer in progress at once.

#include "Installation.h"
#include "Ports.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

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

std::vector<QByteArray> Octets(const std::vector<TTrameRecue> &Trames)
{
    std::vector<QByteArray> octets;
    for (const TTrameRecue &t : Trames)
        octets.push_back(t.Octets);
    return octets;
}

class PlusieursBornesE2E : public ::testing::Test
{
protected:
    // The controller on free ports (the same one for listening and sending
    // with `MemePort`), with one article per kiosk and a long label.
    void Lance(bool MemePort = false)
    {
        FPortEcoute = FReserveEcoute.Port();
        FPortEmission = MemePort ? FPortEcoute : FReserveEmission.Port();
        FInstallation.EcritParametresBorne(0, {{QStringLiteral("PORT ECOUTE GEMPSY"), QString::number(FPortEcoute)}, {QStringLiteral("PORT EMISSION GEMPSY"), QString::number(FPortEmission)}});
        FInstallation.EcritPreferences();
        std::vector<TArticleE2E> articles;
        for (int n = 1; n <= 16; ++n)
            articles.push_back({Code(n), {}, QStringLiteral("ARTICLE DE LA BORNE %1").arg(n, 2, 10, QLatin1Char('0')), 1 + n / 100.0, {}, {}, {}});
        // 10,000 characters: 500 lines, 20 s of pauses.
        articles.push_back({QStringLiteral("1400000000999"), {}, QString(10000, QLatin1Char('L')), 1, {}, {}, {}});
        FInstallation.CreeBase(articles);
        ASSERT_EQ(FTarivue.Demarre(), FPortEcoute) << FTarivue.ErreurStandard().toStdString();
        FReserveEcoute.Libere();
    }

    // A kiosk at 127.0.0.(10 + n), at the controller's sending port.
    std::unique_ptr<TBorneSimulee> Borne(int n)
    {
        auto borne = std::make_unique<TBorneSimulee>();
        borne->Ouvre(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + n)), FPortEmission);
        return borne;
    }

    TPortReserve FReserveEcoute;
    TPortReserve FReserveEmission; // the kiosks' port, bound by the kiosks themselves
    quint16 FPortEcoute = 0;
    quint16 FPortEmission = 0;
    TInstallation FInstallation;
    TTarivue FTarivue{FInstallation};
};

// Two, then sixteen kiosks scan at the same moment: each receives only its
// own answer, with the clear screen's 400 ms and each line's 40 ms measured
// at the kiosk, and no kiosk waits for another's answer: the answers
// overlap.
TEST_F(PlusieursBornesE2E, BornesScannantEnsembleServiesChacuneASonRythme)
{
    ASSERT_NO_FATAL_FAILURE(Lance());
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
    ASSERT_NO_FATAL_FAILURE(Lance());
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
// nothing more reaches the kiosk.
TEST_F(PlusieursBornesE2E, SigtermPendantUneLongueReponse)
{
    ASSERT_NO_FATAL_FAILURE(Lance());
    std::unique_ptr<TBorneSimulee> borne;
    ASSERT_NO_THROW(borne = Borne(1));
    borne->Envoie("1400000000999", Controleur, FPortEcoute);
    const std::vector<TTrameRecue> debut = borne->Recoit(10000, 3);
    ASSERT_EQ(debut.size(), 3u);
    EXPECT_EQ(debut[1].Octets, Petite('0', QByteArray(20, 'L')));
    EXPECT_EQ(FTarivue.Arrete(), 0) << FTarivue.ErreurStandard().toStdString();
    const std::vector<TTrameRecue> reste = borne->Recoit(500);
    EXPECT_LT(debut.size() + reste.size(), 10u) << "the answer went on after SIGTERM";
}

// SIGTERM while a kiosk floods the controller with scans: the program ends
// with 0, and the scans waiting behind the first answer are never answered.
TEST_F(PlusieursBornesE2E, SigtermSousUneAverseDeTrames)
{
    ASSERT_NO_FATAL_FAILURE(Lance());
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
    // The flood's first datagram was answered at once (its clear screen
    // leaves before any pause); nothing beyond that one answer reached the
    // kiosk: the datagrams waiting behind it were dropped with it.
    const std::vector<TTrameRecue> recues = borne->Recoit(300);
    ASSERT_FALSE(recues.empty()) << "the first datagram of the flood got no answer";
    const std::vector<QByteArray> octets = Octets(recues);
    EXPECT_EQ(octets.front(), Effacement);
    EXPECT_LE(octets.size(), ReponseAttendue(1).size());
    EXPECT_EQ(std::count(octets.begin(), octets.end(), Effacement), 1) << "a second answer began";
}

// Sending and listening on one port, the controller's answer to a kiosk on
// another loopback address comes back to its own socket, from its own
// address and port: each such frame is dropped instead of being answered,
// again and again, forever, and the history says so once a minute.
TEST_F(PlusieursBornesE2E, TramesDuControleurLuiMemeIgnorees)
{
    ASSERT_NO_FATAL_FAILURE(Lance(true));
    QUdpSocket kiosque;
    ASSERT_TRUE(kiosque.bind(QHostAddress(QStringLiteral("127.0.0.12")), 0));
    ASSERT_EQ(kiosque.writeDatagram("1", Controleur, FPortEcoute), 1);
    const QString ignoree = QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même");
    const auto ignorees = [&] { return FTarivue.ErreurStandard().count(ignoree); };
    // "1" is an unknown code: four frames, each of them back to the
    // controller, told in one line.
    for (int i = 0; i < 100 && ignorees() < 1; ++i)
        FTarivue.AttendTexte(QStringLiteral("\x01"), 100);
    // Time for a loop to show, were there one.
    FTarivue.AttendTexte(QStringLiteral("\x01"), 1000);
    EXPECT_EQ(ignorees(), 1) << FTarivue.ErreurStandard().toStdString();
    EXPECT_EQ(FTarivue.ErreurStandard().count(QStringLiteral("Trame recu -> ")), 1);
    EXPECT_EQ(FTarivue.Arrete(), 0);
}
} // namespace
