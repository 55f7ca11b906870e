// The real executable, on a machine without any display: exit codes, the
// target file, and what reaches standard error.

#include "OutilsSepafil.h"
#include "SourcesSepafil.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace OutilsSepafil;
using namespace SourcesSepafil;

namespace
{
class Programme : public testing::Test
{
protected:
    QTemporaryDir Dossier;
    const std::string Sepafil = QUILLON_BIN_DIR "/sepafil";
    std::string Erreurs;

    int Lance(const std::vector<std::string> &parametres)
    {
        std::vector<std::string> arguments{Sepafil};
        arguments.insert(arguments.end(), parametres.begin(), parametres.end());
        return Execute(arguments, EnvironnementSansAffichage(), Erreurs);
    }

    std::string Chemin(const char *nom) const { return QFile::encodeName(Dossier.filePath(QString::fromUtf8(nom))).toStdString(); }
};

TEST_F(Programme, ConversionSilencieuseSansAffichage)
{
    Ecrit(QString::fromStdString(Chemin("paiements été.txt")), AuJourdhui(Virement({LigneVirement("10.5")})));
    EXPECT_EQ(Lance({"-S" + Chemin("paiements été.txt"), "-C" + Chemin("virements été.xml")}), 0);
    EXPECT_EQ(Erreurs, "");
    EXPECT_TRUE(Lit(QString::fromStdString(Chemin("virements été.xml"))).contains("<CtrlSum>10.50</CtrlSum>"));
}

TEST_F(Programme, EchecsAvecCodeUnEtSansFichier)
{
    EXPECT_EQ(Lance({}), 1);
    EXPECT_EQ(Erreurs, "");

    EXPECT_EQ(Lance({"-S" + Chemin("absent.txt"), "-C" + Chemin("cible.xml")}), 1);
    EXPECT_NE(Erreurs.find("[TFFichePrincipale.Run] -> Impossible d'ouvrir le fichier"), std::string::npos) << Erreurs;

    Ecrit(QString::fromStdString(Chemin("source.txt")), AuJourdhui(Prelevement({LignePrelevement("12,50")})));
    EXPECT_EQ(Lance({"-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")}), 1);
    EXPECT_EQ(Erreurs, "Erreur : ligne 11, champ 2 (montant) : montant écrit avec une virgule : écrire 12.50, avec un point pour les décimales : « 12,50 »\n"
                       "Une Exception est survenue dans la fonction [TFFichePrincipale.Prelevement] -> 1 erreur(s) dans le fichier source : aucun fichier écrit\n");
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")});
}

// A named pipe nobody writes into, as the source of each kind of run:
// refused at once (a reader waiting for a writer would wait for ever).
TEST_F(Programme, TubeSansEcrivainRefuseSansAttendre)
{
    ASSERT_EQ(::mkfifo(Chemin("tube").c_str(), 0600), 0);
    Ecrit(QString::fromStdString(Chemin("rapport.xml")), "<?xml version=\"1.0\"?><Document/>");
    Ecrit(QString::fromStdString(Chemin("source.txt")), AuJourdhui(Virement({LigneVirement("10.00", "E2E-1")})));
    const struct {
        std::vector<std::string> Parametres;
        int Code;
        bool SortieDErreur; // --verifie tells on standard output
    } cas[] = {
        {{"-S" + Chemin("tube"), "-C" + Chemin("cible.xml")}, 1, true},
        {{"--verifie", "-S" + Chemin("tube")}, 1, false},
        {{"--retour", Chemin("rapport.xml"), "-S" + Chemin("tube")}, 2, true},
        // The report itself, read once: an empty report, never a wait.
        {{"--retour", Chemin("tube"), "-S" + Chemin("source.txt")}, 2, false},
    };
    for (const auto &c : cas) {
        EXPECT_EQ(Lance(c.Parametres), c.Code) << c.Parametres[0];
        if (c.SortieDErreur) {
            EXPECT_NE(Erreurs.find("n'est pas un fichier ordinaire (un tube ou un périphérique)"), std::string::npos) << Erreurs;
        }
    }
    EXPECT_FALSE(QFile::exists(Dossier.filePath(QStringLiteral("cible.xml"))));
}

// The bank's answer read back: the program's own exit codes 0, 1 and 2.
TEST_F(Programme, RetourDeLaBanqueCodesDeSortie)
{
    Ecrit(QString::fromStdString(Chemin("source.txt")), AuJourdhui(Virement({LigneVirement("10.00", "E2E-1"), LigneVirement("5.00", "E2E-2")})));
    const auto rapport = [](const char *message, const char *transactions) {
        return QByteArray("<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.002.001.03\"><CstmrPmtStsRpt>"
                          "<GrpHdr><MsgId>R</MsgId><CreDtTm>2024-06-01T08:00:00</CreDtTm></GrpHdr><OrgnlGrpInfAndSts><OrgnlMsgId>")
            + message + "</OrgnlMsgId><OrgnlMsgNmId>pain.001.001.03</OrgnlMsgNmId><GrpSts>PART</GrpSts></OrgnlGrpInfAndSts>"
            + "<OrgnlPmtInfAndSts><OrgnlPmtInfId>LOT-1</OrgnlPmtInfId>" + transactions + "</OrgnlPmtInfAndSts></CstmrPmtStsRpt></Document>";
    };
    const struct {
        QByteArray Rapport;
        int Code;
    } cas[] = {
        {rapport("VIR-1", "").replace("PART", "ACCP"), 0},
        // Partly accepted, naming no transaction: which were paid is unknown.
        {rapport("VIR-1", ""), 1},
        {rapport("VIR-1", "<TxInfAndSts><OrgnlEndToEndId>E2E-2</OrgnlEndToEndId><TxSts>RJCT</TxSts></TxInfAndSts>"), 1},
        {rapport("VIR-2", ""), 2},
    };
    for (const auto &c : cas) {
        Ecrit(QString::fromStdString(Chemin("rapport.xml")), c.Rapport);
        EXPECT_EQ(Lance({"--retour", Chemin("rapport.xml"), "-S" + Chemin("source.txt")}), c.Code) << Erreurs;
    }
}

TEST_F(Programme, ErreursSansFichierAvertissementsAvec)
{
    Ecrit(QString::fromStdString(Chemin("source.txt")), AuJourdhui(Virement({"E2E|10.00|BNPAFRPP|Creancier|FR1420041010050500013M02607"})));
    EXPECT_EQ(Lance({"-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")}), 1);
    EXPECT_EQ(Erreurs, "Erreur : ligne 10, champ 5 (IBAN du créancier) : IBAN dont la clé de contrôle est fausse : « FR1420041010050500013M02607 »\n"
                       "Une exception est survenue dans la fonction [TFFichePrincipale.Virement] ->  1 erreur(s) dans le fichier source : aucun fichier écrit\n");
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")});

    Ecrit(QString::fromStdString(Chemin("source.txt")), AuJourdhui(Virement({"E2E|10.00|BNPAFRPP|Creancier |" + IbanTiers})));
    EXPECT_EQ(Lance({"-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")}), 0);
    EXPECT_EQ(Erreurs, "Avertissement : ligne 10, champ 4 (nom du créancier) : blancs au début ou à la fin de la valeur, que des banques retirent ou refusent : « Creancier  »\n");
}

TEST_F(Programme, AideEtVersion)
{
    for (const char *parametre : {"--aide", "-H", "-?", "--help", "--version"}) {
        EXPECT_EQ(Lance({parametre}), 0) << parametre;
        EXPECT_EQ(Erreurs, "") << parametre;
    }
}

// Dialog mode where no window can be seen (the offscreen platform, a display
// that nobody answers): said at once, exit code 1, rather than waiting forever
// for a click or aborting.
TEST_F(Programme, ModeDialogueSansAffichageVisible)
{
    Ecrit(QString::fromStdString(Chemin("source.txt")), AuJourdhui(Virement({LigneVirement("1.00")})));
    const std::vector<std::vector<std::string>> environnements = {
        {"QT_QPA_PLATFORM=offscreen"},
        {"QT_QPA_PLATFORM=minimal"},
        {"DISPLAY=:97"},
        {"DISPLAY=127.0.0.1:97"},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=:97"},
        {"WAYLAND_DISPLAY=quillon-absent", "XDG_RUNTIME_DIR=/tmp"},
    };
    for (const std::vector<std::string> &ajouts : environnements) {
        std::vector<std::string> env = EnvironnementSansAffichage();
        env.insert(env.end(), ajouts.begin(), ajouts.end());
        std::vector<std::string> arguments{Sepafil, "-D", "-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")};
        EXPECT_EQ(Execute(arguments, env, Erreurs), 1) << ajouts.front();
        EXPECT_EQ(Erreurs, "Le mode dialogue (-D) demande un affichage graphique visible, et aucun n'est disponible.\n") << ajouts.front();
    }
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")});
}

// A signal that ends the program in the middle of writing leaves no
// temporary file (tens of megabytes of payment data) beside the target. The
// program is frozen (SIGSTOP) as soon as its temporary file shows, so that
// the signal is known to arrive while it writes: the run is tried again when
// the program was quicker than the watch, and fails when it always was. A few
// thousand transactions keep the file there for some 10 ms, fifty times the
// watch's step.
TEST_F(Programme, SignalPendantLEcriture)
{
    QList<QByteArray> transactions;
    for (int i = 0; i < 5000; ++i)
        transactions << LignePrelevement("12.34", "REF-" + QByteArray::number(i));
    const std::string source = Chemin("source.txt");
    Ecrit(QString::fromStdString(source), AuJourdhui(Prelevement(transactions)));
    const std::string cible = Chemin("cible.xml");
    const auto temporaires = [this] { return Contenu(Dossier.path()).filter(QStringLiteral(".cible.xml.")).size(); };

    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        bool pendantLEcriture = false;
        for (int essai = 0; essai < 10 && !pendantLEcriture; ++essai) {
            QFile::remove(QString::fromStdString(cible));
            const pid_t pid = ::fork();
            if (pid == 0) {
                rlimit sansCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &sansCore);
                const int nul = ::open("/dev/null", O_RDWR);
                ::dup2(nul, 1);
                ::dup2(nul, 2);
                ::execl(Sepafil.c_str(), Sepafil.c_str(), ("-S" + source).c_str(), ("-C" + cible).c_str(), static_cast<char *>(nullptr));
                ::_exit(127);
            }
            int etat = 0;
            bool fini = false;
            while (!(fini = ::waitpid(pid, &etat, WNOHANG) == pid) && temporaires() == 0)
                ::usleep(200);
            if (fini)
                continue; // done before its temporary file was seen
            ::kill(pid, SIGSTOP);
            ::waitpid(pid, &etat, WUNTRACED);
            if (!WIFSTOPPED(etat))
                continue; // ended meanwhile, and reaped
            // Stopped with its temporary file still there: it had not finished.
            pendantLEcriture = temporaires() == 1;
            ::kill(pid, signal);
            ::kill(pid, SIGCONT);
            ::waitpid(pid, &etat, 0);
            if (!pendantLEcriture)
                continue;
            EXPECT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == signal) << "signal " << signal << ", état " << etat;
            EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")}) << "signal " << signal;
        }
        EXPECT_TRUE(pendantLEcriture) << "signal " << signal << " : the program was never caught writing";
    }
}

// Dialog mode needs a display; without one it says so and ends at once.
TEST_F(Programme, ModeDialogueSansAffichage)
{
    Ecrit(QString::fromStdString(Chemin("source.txt")), AuJourdhui(Virement({LigneVirement("1.00")})));
    EXPECT_EQ(Lance({"-D", "-S" + Chemin("source.txt"), "-C" + Chemin("cible.xml")}), 1);
    EXPECT_EQ(Erreurs, "Le mode dialogue (-D) demande un affichage graphique visible, et aucun n'est disponible.\n");
    EXPECT_EQ(Lance({"-D", "-S" + Chemin("source.txt")}), 1);
    EXPECT_EQ(Erreurs, "Le fichier cible n'est pas renseigné !\n-CFichierCible\n");
    EXPECT_EQ(Contenu(Dossier.path()), QStringList{QStringLiteral("source.txt")});
}
} // namespace
