// The real controller with a SCANTECH kiosk: scans of every kind answered
// with the right frame, bad datagrams survived, SIGTERM ends it cleanly.
//
// SCANTECH listens and sends on port 9000, and the controller holds its port
// alone on every address of its network namespace: a kiosk on port 9000 has
// to live in another namespace. Each test takes a private namespace for the
// controller (the program inherits it) and a second one for the kiosks,
// joined by a virtual Ethernet pair (the controller 10.90.0.1, the kiosks
// 10.90.0.2 to .4); nothing of the machine's own network changes. Root only.

#include "Installation.h"
#include "Ports.h"

#include <QDate>
#include <QHostAddress>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const QHostAddress Controleur(QStringLiteral("10.90.0.1"));

// The two network namespaces of a test; `Erreur` says why they could not be made.
class TReseauBornes
{
public:
    TReseauBornes()
    {
        if (::geteuid() != 0) {
            Erreur = QStringLiteral("les espaces de noms réseau des bornes demandent root");
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0 || !Commande("link", "set", "lo", "up")) {
            Erreur = QStringLiteral("espace de noms réseau privé impossible");
            return;
        }
        FControleur = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        int tube[2];
        if (::pipe(tube) != 0)
            return;
        const pid_t porteur = ::fork();
        if (porteur == 0) {
            const char pret = ::unshare(CLONE_NEWNET) == 0 ? 'O' : 'N';
            [[maybe_unused]] const auto n = ::write(tube[1], &pret, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(tube[1]);
        char pret = 0;
        const bool ok = porteur > 0 && ::read(tube[0], &pret, 1) == 1 && pret == 'O';
        ::close(tube[0]);
        if (ok)
            FBornes = ::open(QByteArray("/proc/" + QByteArray::number(porteur) + "/ns/net").constData(), O_RDONLY | O_CLOEXEC);
        const QString pid = QString::number(porteur);
        const bool paire = ok && FBornes >= 0
            && Commande("link", "add", "qctl", "type", "veth", "peer", "name", "qbor", "netns", pid)
            && Commande("addr", "add", "10.90.0.1/24", "dev", "qctl") && Commande("link", "set", "qctl", "up");
        if (porteur > 0) {
            ::kill(porteur, SIGKILL);
            ::waitpid(porteur, nullptr, 0);
        }
        bool bornes = false;
        if (paire)
            DansLesBornes([&] {
                bornes = Commande("link", "set", "lo", "up") && Commande("addr", "add", "10.90.0.2/24", "dev", "qbor")
                    && Commande("addr", "add", "10.90.0.3/24", "dev", "qbor") && Commande("addr", "add", "10.90.0.4/24", "dev", "qbor")
                    && Commande("link", "set", "qbor", "up");
            });
        if (!bornes)
            Erreur = QStringLiteral("paire Ethernet virtuelle entre le contrôleur et les bornes impossible (ip link add ... type veth)");
    }
    ~TReseauBornes()
    {
        for (const int f : {FControleur, FBornes})
            if (f >= 0)
                ::close(f);
    }

    // Runs `Action` in the kiosks' namespace: the sockets and the processes
    // it creates stay there.
    template <typename F>
    void DansLesBornes(F Action)
    {
        ::setns(FBornes, CLONE_NEWNET);
        Action();
        ::setns(FControleur, CLONE_NEWNET);
    }

    QString Erreur;

private:
    static QString Texte(const char *Texte) { return QString::fromLatin1(Texte); }
    static QString Texte(const QString &Texte) { return Texte; }
    // One run of ip(8), in the calling thread's namespace.
    template <typename... T>
    static bool Commande(const T &...Arguments)
    {
        return QProcess::execute(QStringLiteral("ip"), QStringList{Texte(Arguments)...}) == 0;
    }

    int FControleur = -1;
    int FBornes = -1;
};

// Every SCANTECH frame starts with ESC "B0", ESC "%", ESC ".1".
QByteArray Normal(const QByteArray &Libelle, const QByteArray &Prix)
{
    // clang-format off
    return "\x1B" "B0" "\x1B" "%" "\x1B" ".1" + Libelle + "\x03\r\x1B" "B1" "\x1B" ".8" + Prix + "\x03";
    // clang-format on
}

QByteArray Promo(const QByteArray &Libelle, const QByteArray &PrixPromo)
{
    // clang-format off
    return "\x1B" "B0" "\x1B" "%" "\x1B" ".1" + Libelle + "\x03\r\x1B" "B1" "\x1B" ".4" + PrixPromo + "\x03\x1B" ".7" "PROMO" "\x03";
    // clang-format on
}

QByteArray Inconnu(const QByteArray &Code)
{
    // clang-format off
    return "\x1B" "B0" "\x1B" "%" "\x1B" ".1" + Code + "\x03\r\x1B" "B0" "\x1B" ".8" "CODE NON TROUVE" "\x03";
    // clang-format on
}

QString Jour(int DecalageJours)
{
    return QDate::currentDate().addDays(DecalageJours).toString(QStringLiteral("yyyy-MM-dd"));
}

const QByteArray ScanTemoin = "F1417620422003\r";
const QByteArray ReponseTemoin = Normal("PATE A TARTINER 400G", "2.49");

class ScantechE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FReseau.Erreur.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << FReseau.Erreur.toStdString();
            GTEST_SKIP() << FReseau.Erreur.toStdString();
        }
        // The port is fixed: another program holding it would make every
        // test below fail for a reason of its own.
        ASSERT_FALSE(PortUdpOccupe(9000)) << MessagePortOccupe(9000).toStdString();
        FInstallation.EcritParametresBorne(1);
        FInstallation.EcritPreferences();
        FInstallation.CreeBase({
            {QStringLiteral("1417620422003"), QStringLiteral("101"), QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}},
            {QStringLiteral("15085078"), {}, QStringLiteral("CHEWING-GUM MENTHE"), 0.8, {}, {}, {}},
            {QStringLiteral("1449820129482"), {}, QStringLiteral("CAFE MOULU 250G"), 3.15, Jour(-1), Jour(1) + QStringLiteral(" 23:59:59"), 2.5},
            {QStringLiteral("1433220009963"), {}, QStringLiteral("BONBONS ACIDULES"), 1.2, Jour(-3), Jour(3), 0.5},
            {QStringLiteral("1460070048781"), {}, QStringLiteral("PROMO FINIE"), 1.0, Jour(-8), Jour(-1) + QStringLiteral(" 23:59:59"), 0.7},
            {QStringLiteral("1450390000552"), {}, QStringLiteral("PROMO FINIE A MINUIT"), 4.1, Jour(-8), Jour(0), 3.0},
            {QStringLiteral("2112345000008"), {}, QStringLiteral("BAGUETTE TRADITION"), 0.95, {}, {}, {}},
            {QStringLiteral("9900012000009"), {}, QStringLiteral("PLATEAU DE FRUITS"), 10.0, {}, {}, {}},
            {QStringLiteral("2801234000006"), {}, QStringLiteral("COMTE AOP AU KG"), 12.9, {}, {}, {}},
            {QStringLiteral("1421090063127"), {}, QStringLiteral("CRÈME FRAÎCHE 20CL"), 1.35, {}, {}, {}},
        });
    }

    // The kiosk simulated in its own namespace, port 9000 as well.
    void OuvreBorne(TBorneSimulee &Borne, const char *Adresse = "10.90.0.2")
    {
        FReseau.DansLesBornes([&] { ASSERT_NO_THROW(Borne.Ouvre(QHostAddress(QString::fromLatin1(Adresse)), 9000)); });
    }

    // A datagram to the controller, and the frames that come back.
    static std::vector<QByteArray> Echange(TBorneSimulee &Borne, const QByteArray &Datagramme, quint16 Port, int Nombre = 1)
    {
        Borne.Envoie(Datagramme, Controleur, Port);
        std::vector<QByteArray> trames;
        for (const TTrameRecue &t : Borne.Recoit(10000, Nombre))
            trames.push_back(t.Octets);
        return trames;
    }

    TReseauBornes FReseau;
    TInstallation FInstallation;
    TTarivue FTarivue{FInstallation};
};

TEST_F(ScantechE2E, ChaqueScanRecoitSaTrame)
{
    ASSERT_EQ(FTarivue.Demarre(), 9000);
    TBorneSimulee borne;
    OuvreBorne(borne);

    const struct {
        const char *Cas;
        QByteArray Datagramme;
        QByteArray Attendue;
    } cas[] = {
        {"prefixe F, CR", ScanTemoin, ReponseTemoin},
        {"prefixe FF, EAN-8", "FF15085078", Normal("CHEWING-GUM MENTHE", "0.80")},
        {"promotion en cours", "1449820129482\r", Promo("CAFE MOULU 250G", "2.50")},
        {"prix promo sous 1 euro", "*1433220009963", Promo("BONBONS ACIDULES", ".50")},
        {"promotion finie hier", "1460070048781", Normal("PROMO FINIE", "1.00")},
        {"promotion finie a minuit", "1450390000552", Normal("PROMO FINIE A MINUIT", "4.10")},
        {"code prix en francs", "2112345012506\r", Normal("BAGUETTE TRADITION", "1.91")},
        {"code prix en euros", "9900012012507", Normal("PLATEAU DE FRUITS", "12.50")},
        {"code poids 500 g", "2801234005001", Normal("COMTE AOP AU KG", "6.45")},
        {"code poids 0 g", "2801234000006", Normal("COMTE AOP AU KG", "12.90")},
        {"libelle accentue", "1421090063127", Normal("CREME FRAICHE 20CL", "1.35")},
        {"code inconnu", "#1234567890128\r", Inconnu("1234567890128")},
        {"12 chiffres sans cle ajoutee", "141762042200", Inconnu("141762042200")},
        {"prefixe seul", "F\r", Inconnu("")},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Cas);
        const std::vector<QByteArray> trames = Echange(borne, c.Datagramme, 9000);
        ASSERT_EQ(trames.size(), 1u);
        EXPECT_EQ(trames[0], c.Attendue) << Lisible(trames[0]);
    }
    // Exactly one frame per scan: nothing else came meanwhile.
    EXPECT_TRUE(borne.Recoit(300).empty());

    EXPECT_EQ(FTarivue.Arrete(), 0);
    const QString historique = FTarivue.ErreurStandard();
    // The frames' control characters are written escaped.
    EXPECT_TRUE(historique.contains(QStringLiteral("]\tTrame recu -> F1417620422003<CR>\n"))) << historique.toStdString();
    EXPECT_TRUE(historique.contains(QStringLiteral("]\tEmission trame à la borne de prix -> <ESC>B0<ESC>%<ESC>.1PATE A TARTINER 400G<03><CR>")))
        << historique.toStdString();
}

// Each bad datagram is followed by the witness scan: the first frame after
// it must be the bad datagram's own answer, if it has one, then the
// witness's answer; a dropped datagram leaves only the witness's answer.
TEST_F(ScantechE2E, DatagrammesInvalidesNeLArretentPas)
{
    ASSERT_EQ(FTarivue.Demarre(), 9000);
    TBorneSimulee borne;
    OuvreBorne(borne);

    const struct {
        const char *Cas;
        QByteArray Datagramme;
        std::vector<QByteArray> Attendues; // before the witness's answer
    } cas[] = {
        {"octets de controle", QByteArray("\x00\xFF\x1B\x03\x7F", 5), {Inconnu("")}},
        {"datagramme vide (attente)", QByteArray(), {}},
        // clang-format off
        {"non ASCII autour du code", "\xE9\xA4" "1417620422003\xFF", {ReponseTemoin}},
        // clang-format on
        {"8192 octets, la taille maximale", QByteArray(8192, 'A'), {Inconnu("")}},
        {"8193 octets, ignore", QByteArray(8193, '1'), {}},
        {"60000 octets, ignore", QByteArray(60000, '\xC3'), {}},
        {"8192 chiffres", QByteArray(8192, '7'), {Inconnu(QByteArray(8192, '7'))}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Cas);
        borne.Envoie(c.Datagramme, Controleur, 9000);
        std::vector<QByteArray> attendues = c.Attendues;
        attendues.push_back(ReponseTemoin);
        const std::vector<QByteArray> trames = Echange(borne, ScanTemoin, 9000, static_cast<int>(attendues.size()));
        ASSERT_EQ(trames.size(), attendues.size());
        for (std::size_t i = 0; i < trames.size(); ++i)
            EXPECT_EQ(trames[i], attendues[i]) << i << " : " << Lisible(trames[i]).substr(0, 200);
        ASSERT_TRUE(FTarivue.EnCours()) << FTarivue.ErreurStandard().toStdString();
    }
    EXPECT_EQ(FTarivue.Arrete(), 0) << FTarivue.ErreurStandard().toStdString();
}

TEST_F(ScantechE2E, ChaqueReponseVaASonEmetteur)
{
    ASSERT_EQ(FTarivue.Demarre(), 9000);
    TBorneSimulee premiere;
    TBorneSimulee seconde;
    OuvreBorne(premiere, "10.90.0.2");
    OuvreBorne(seconde, "10.90.0.3");

    for (int tour = 0; tour < 3; ++tour) {
        SCOPED_TRACE(tour);
        EXPECT_EQ(Echange(premiere, ScanTemoin, 9000), std::vector<QByteArray>{ReponseTemoin});
        EXPECT_EQ(Echange(seconde, "999", 9000), std::vector<QByteArray>{Inconnu("999")});
    }
    EXPECT_TRUE(premiere.Recoit(200).empty());
    EXPECT_TRUE(seconde.Recoit(200).empty());
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

// The table is read again at every scan: a price changed by the back office
// while the controller runs shows at the next scan.
TEST_F(ScantechE2E, PrixModifiePendantLaMarcheVuAuScanSuivant)
{
    ASSERT_EQ(FTarivue.Demarre(), 9000);
    TBorneSimulee borne;
    OuvreBorne(borne);
    EXPECT_EQ(Echange(borne, ScanTemoin, 9000), std::vector<QByteArray>{ReponseTemoin});

    EcritArticles(FInstallation.CheminBase(),
                  {{QStringLiteral("1417620422003"), {}, QStringLiteral("PATE A TARTINER 400G"), 2.79, {}, {}, {}},
                   {QStringLiteral("1490112637925"), {}, QStringLiteral("NOUVEL ARTICLE"), 1.5, {}, {}, {}}});

    EXPECT_EQ(Echange(borne, ScanTemoin, 9000), std::vector<QByteArray>{Normal("PATE A TARTINER 400G", "2.79")});
    EXPECT_EQ(Echange(borne, "1490112637925", 9000), std::vector<QByteArray>{Normal("NOUVEL ARTICLE", "1.50")});
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

// The simulator program itself, against the real controller.
TEST_F(ScantechE2E, SimulateurAfficheLaTrameDecodee)
{
    ASSERT_EQ(FTarivue.Demarre(), 9000);
    QProcess simulateur;
    FReseau.DansLesBornes([&] {
        simulateur.start(QStringLiteral(QUILLON_BIN_DIR "/tarivue-simulateur"),
                         {QStringLiteral("--vers"), QStringLiteral("10.90.0.1:9000"), QStringLiteral("--depuis"), QStringLiteral("10.90.0.4:9000"),
                          QStringLiteral("--code"), QStringLiteral("1449820129482"), QStringLiteral("--prefixe"), QStringLiteral("F"),
                          QStringLiteral("--cr"), QStringLiteral("--modele"), QStringLiteral("scantech"), QStringLiteral("--attente"),
                          QStringLiteral("3000"), QStringLiteral("--hex")});
        simulateur.waitForStarted(10000);
    });
    ASSERT_TRUE(simulateur.waitForFinished(30000));
    const QString sortie = QString::fromUtf8(simulateur.readAllStandardOutput());
    EXPECT_EQ(simulateur.exitCode(), 0) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("-> \"F1449820129482<CR>\" (15 octets) de 10.90.0.4:9000 vers 10.90.0.1:9000"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("<ESC>B0 <ESC>% <ESC>.1 \"CAFE MOULU 250G\" <ETX> <CR> <ESC>B1 <ESC>.4 \"2.50\" <ETX> <ESC>.7 \"PROMO\" <ETX>")))
        << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("=> \"CAFE MOULU 250G\" en PROMO à 2.50"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("hex : 1b 42 30 1b 25 1b 2e 31 43 41 46 45"))) << sortie.toStdString();
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

// The scan that docs/outils.md shows, run as it says against the demo shop's
// article: the output is the page's, line for line (the milliseconds aside).
TEST_F(ScantechE2E, ExempleDeLaDocumentation)
{
    QFile page(QStringLiteral(QUILLON_SOURCE_DIR "/docs/outils.md"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString texte = QString::fromUtf8(page.readAll());
    const QString titre = QStringLiteral("Output of a SCANTECH scan of the demo shop, `scripts/borne-isolee.sh --code\n2000000000077 --prefixe F --cr`");
    const qsizetype debut = texte.indexOf(QStringLiteral("```\n"), texte.indexOf(titre));
    ASSERT_GE(texte.indexOf(titre), 0) << "docs/outils.md n'a plus l'exemple";
    const qsizetype fin = texte.indexOf(QStringLiteral("```"), debut + 4);
    const QStringList attendues = texte.mid(debut + 4, fin - debut - 4).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    FInstallation.CreeBase({{QStringLiteral("2000000000077"), QStringLiteral("10001"), QStringLiteral("PATE A TARTINER NOISETTES 400G"), 3.49, {}, {}, {}}});
    ASSERT_EQ(FTarivue.Demarre(), 9000);
    QProcess simulateur;
    FReseau.DansLesBornes([&] {
        // What scripts/borne-isolee.sh runs in the kiosk's namespace.
        simulateur.start(QStringLiteral(QUILLON_BIN_DIR "/tarivue-simulateur"),
                         {QStringLiteral("--vers"), QStringLiteral("10.90.0.1:9000"), QStringLiteral("--depuis"), QStringLiteral("10.90.0.2:9000"),
                          QStringLiteral("--code"), QStringLiteral("2000000000077"), QStringLiteral("--prefixe"), QStringLiteral("F"), QStringLiteral("--cr")});
        simulateur.waitForStarted(10000);
    });
    ASSERT_TRUE(simulateur.waitForFinished(30000));
    QString sortie = QString::fromUtf8(simulateur.readAllStandardOutput());
    EXPECT_EQ(simulateur.exitCode(), 0) << sortie.toStdString();
    const QRegularExpression millisecondes(QStringLiteral("^\\[ *\\d+ ms\\]"), QRegularExpression::MultilineOption);
    sortie.replace(millisecondes, QStringLiteral("[ms]"));
    QStringList lignes = attendues;
    lignes.replaceInStrings(millisecondes, QStringLiteral("[ms]"));
    EXPECT_EQ(sortie.split(QLatin1Char('\n'), Qt::SkipEmptyParts), lignes);
    EXPECT_EQ(FTarivue.Arrete(), 0);
}
} // namespace
