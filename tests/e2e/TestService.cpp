// The controller run by the service manager: readiness, reload on SIGHUP and
// stop told on a fake notification socket, priorities of its lines when
// standard error is the journal; the immediate answers of every program's
// --aide and --version.

#include "Installation.h"
#include "Ports.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The service manager's end of the notification socket.
class TGestionnaireFactice
{
public:
    explicit TGestionnaireFactice(const QString &Chemin)
        : FChemin(QFile::encodeName(Chemin))
    {
        FPrise = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, FChemin.constData(), sizeof a.sun_path - 1);
        Lie = ::bind(FPrise, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~TGestionnaireFactice() { ::close(FPrise); }

    // The next notification, or "(rien)" after `AttenteMs`.
    QByteArray Attend(int AttenteMs = 20000)
    {
        timeval attente{AttenteMs / 1000, (AttenteMs % 1000) * 1000};
        ::setsockopt(FPrise, SOL_SOCKET, SO_RCVTIMEO, &attente, sizeof attente);
        char tampon[4096];
        const ssize_t n = ::recv(FPrise, tampon, sizeof tampon, 0);
        return n < 0 ? QByteArray("(rien)") : QByteArray(tampon, n);
    }

    const QByteArray &Chemin() const { return FChemin; }
    bool Lie = false;

private:
    QByteArray FChemin;
    int FPrise = -1;
};

// The controller started as the unit starts it ("-D001 -A -I"; tarivue
// offscreen, tarivued with no window system at all), with the
// notification socket, standard error in a file that JOURNAL_STREAM names.
class ServiceE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FGestionnaire.Lie);
    }
    void TearDown() override
    {
        if (FProcessus.state() != QProcess::NotRunning) {
            FProcessus.kill();
            FProcessus.waitForFinished(5000);
        }
    }

    void Lance()
    {
        QFile(FErreurs).open(QIODevice::WriteOnly);
        struct stat etat {};
        ASSERT_EQ(::stat(QFile::encodeName(FErreurs).constData(), &etat), 0);
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        if (ProgrammeAvecFenetre())
            environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            environnement.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environnement.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(FGestionnaire.Chemin()));
        environnement.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(etat.st_dev).arg(etat.st_ino));
        FProcessus.setProcessEnvironment(environnement);
        FProcessus.setStandardOutputFile(QProcess::nullDevice());
        FProcessus.setStandardErrorFile(FErreurs, QIODevice::Append);
        FProcessus.start(FInstallation.Programme(), {QStringLiteral("-D001"), QStringLiteral("-A"), QStringLiteral("-I")});
        ASSERT_TRUE(FProcessus.waitForStarted(10000));
    }

    QString Erreurs() const
    {
        QFile f(FErreurs);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Never to process 0 (the test's own group) once the program has ended.
    void Signale(int Signal)
    {
        const auto pid = static_cast<pid_t>(FProcessus.processId());
        if (pid > 0)
            ::kill(pid, Signal);
    }

    // The frames a scan of the kiosk gets from the controller at `Port`.
    std::vector<QByteArray> Scan(quint16 Port) { return Echange(FBanc.Borne, "1417620422003\t", Port, 4); }

    static QByteArray Pret(quint16 Port) { return "READY=1\nSTATUS=Activation UDP OK Port ecoute = " + QByteArray::number(Port); }

    // No article base: each test makes its own, or none.
    TBancEssai FBanc{TOptionsBanc().Modele(TModeleE2E::WINDOWSCE).SansBase()};
    TInstallation &FInstallation = FBanc.Installation;
    const quint16 FPortEcoute = FBanc.PortEcoute();
    TGestionnaireFactice FGestionnaire{QDir(FInstallation.DossierProgramme()).filePath(QStringLiteral("notify"))};
    QString FErreurs = QDir(FInstallation.DossierProgramme()).filePath(QStringLiteral("erreurs.txt"));
    QProcess FProcessus;
};

bool ContientLigne(const QString &Texte, const QString &Debut, const QString &Fin)
{
    for (const QString &ligne : Texte.split(QLatin1Char('\n')))
        if (ligne.startsWith(Debut) && ligne.endsWith(Fin))
            return true;
    return false;
}

TEST_F(ServiceE2E, PretRechargementEtArret)
{
    FInstallation.CreeBase({{QStringLiteral("1417620422003"), {}, QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}}});
    Lance();
    EXPECT_EQ(FGestionnaire.Attend(), Pret(FPortEcoute)) << Erreurs().toStdString();
    FBanc.LiberePortEcoute();
    const std::vector<QByteArray> avant = Scan(FPortEcoute);
    ASSERT_EQ(avant.size(), 4u) << Erreurs().toStdString();
    EXPECT_TRUE(avant[1].endsWith(";PATE A TARTINER 400G")) << Lisible(avant[1]);

    // SIGHUP: the settings are read again, the controller starts on the new
    // port, and the program goes on.
    TPortReserve reserve;
    const quint16 nouveauPort = reserve.Port();
    ASSERT_NE(nouveauPort, 0);
    FBanc.EcritParametres({}, {}, 0, nouveauPort);
    Signale(SIGHUP);
    EXPECT_EQ(FGestionnaire.Attend(), QByteArray("RELOADING=1\nSTATUS=Rechargement des param\xC3\xA8tres"));
    EXPECT_EQ(FGestionnaire.Attend(), Pret(nouveauPort)) << Erreurs().toStdString();
    reserve.Libere();
    EXPECT_EQ(FProcessus.state(), QProcess::Running);
    EXPECT_EQ(Scan(nouveauPort).size(), 4u) << Erreurs().toStdString();

    Signale(SIGTERM);
    EXPECT_EQ(FGestionnaire.Attend(), QByteArray("STOPPING=1"));
    ASSERT_TRUE(FProcessus.waitForFinished(20000));
    EXPECT_EQ(FProcessus.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcessus.exitCode(), 0);

    const QString erreurs = Erreurs();
    EXPECT_TRUE(ContientLigne(erreurs, QStringLiteral("<5>["), QStringLiteral("]\tActivation UDP OK Port ecoute = ") + QString::number(FPortEcoute)))
        << erreurs.toStdString();
    EXPECT_TRUE(ContientLigne(erreurs, QStringLiteral("<5>["), QStringLiteral("]\tRechargement des paramètres"))) << erreurs.toStdString();
    EXPECT_TRUE(ContientLigne(erreurs, QStringLiteral("<5>["), QStringLiteral("]\tActivation UDP OK Port ecoute = ") + QString::number(nouveauPort)))
        << erreurs.toStdString();
    // What an administrator follows: what runs, what a reload changed, why
    // the program ended.
    EXPECT_TRUE(erreurs.contains(QStringLiteral("]\tDémarrage du contrôleur de prix : Quillon %1, dossier 001, modèle Windows CE, recherche 0, "
                                                "port d'écoute %2, ")
                                     .arg(QLatin1String(QUILLON_VERSION))
                                     .arg(FPortEcoute)))
        << erreurs.toStdString();
    EXPECT_TRUE(erreurs.contains(QStringLiteral(", articles 1, métriques non servies, "))) << erreurs.toStdString();
    EXPECT_TRUE(ContientLigne(erreurs, QStringLiteral("<5>["), QStringLiteral("]\tParamètres rechargés : port d'écoute %1 -> %2").arg(FPortEcoute).arg(nouveauPort)))
        << erreurs.toStdString();
    EXPECT_TRUE(ContientLigne(erreurs, QStringLiteral("<5>["), QStringLiteral("]\tArrêt du programme : signal SIGTERM"))) << erreurs.toStdString();
}

// Another user of the machine (nobody) can neither keep the controller from
// starting by taking the name of the old port lock first, nor take its port
// with address reuse once it listens, on any address or on 127.0.0.1.
TEST_F(ServiceE2E, UnAutreUtilisateurNePrendPasLePort)
{
    if (::geteuid() != 0) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "un autre utilisateur ne peut être simulé que par root (setuid vers nobody)";
        GTEST_SKIP() << "un autre utilisateur ne peut être simulé que par root (setuid vers nobody)";
    }
    FInstallation.CreeBase({{QStringLiteral("1417620422003"), {}, QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}}});
    const quint16 port = FPortEcoute;
    // The child, as nobody: takes the name, says so, then tries the port at
    // each byte it reads and answers how many bindings it got.
    int ordres[2];
    int reponses[2];
    ASSERT_EQ(::pipe2(ordres, O_CLOEXEC), 0); // the controller started below must not hold them
    ASSERT_EQ(::pipe2(reponses, O_CLOEXEC), 0);
    const pid_t autre = ::fork();
    if (autre == 0) {
        const gid_t groupe = 65534;
        if (::setgroups(1, &groupe) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int nom = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray texte = "quillon-tarivue-udp-" + QByteArray::number(port);
        std::memcpy(a.sun_path + 1, texte.constData(), static_cast<std::size_t>(texte.size()));
        char octet = ::bind(nom, reinterpret_cast<const sockaddr *>(&a),
                            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(texte.size())))
                == 0
            ? 'O'
            : 'N';
        [[maybe_unused]] auto n = ::write(reponses[1], &octet, 1);
        while (::read(ordres[0], &octet, 1) == 1) {
            char liees = 0;
            for (const in_addr_t adresse : {htonl(INADDR_ANY), htonl(INADDR_LOOPBACK)}) {
                const int prise = ::socket(AF_INET, SOCK_DGRAM, 0);
                const int oui = 1;
                ::setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
                ::setsockopt(prise, SOL_SOCKET, SO_REUSEPORT, &oui, sizeof oui);
                sockaddr_in b{};
                b.sin_family = AF_INET;
                b.sin_port = htons(port);
                b.sin_addr.s_addr = adresse;
                liees = static_cast<char>(liees + (::bind(prise, reinterpret_cast<const sockaddr *>(&b), sizeof b) == 0 ? 1 : 0));
            }
            n = ::write(reponses[1], &liees, 1);
        }
        ::_exit(0);
    }
    ::close(ordres[0]);
    ::close(reponses[1]);
    char octet = 0;
    ASSERT_EQ(::read(reponses[0], &octet, 1), 1);
    EXPECT_EQ(octet, 'O') << "nobody n'a pas pu prendre le nom";

    Lance();
    EXPECT_EQ(FGestionnaire.Attend(), Pret(FPortEcoute)) << Erreurs().toStdString();
    FBanc.LiberePortEcoute();
    octet = 'x';
    ASSERT_EQ(::write(ordres[1], &octet, 1), 1);
    ASSERT_EQ(::read(reponses[0], &octet, 1), 1);
    EXPECT_EQ(octet, 0) << "liaisons de nobody au port du contrôleur";
    EXPECT_EQ(Scan(FPortEcoute).size(), 4u) << Erreurs().toStdString();

    ::close(ordres[1]);
    ::close(reponses[0]);
    ::kill(autre, SIGKILL);
    ::waitpid(autre, nullptr, 0);
    Signale(SIGTERM);
    ASSERT_TRUE(FProcessus.waitForFinished(20000));
    EXPECT_EQ(FProcessus.exitCode(), 0);
}

// A burst of signals cannot stall the event loop: a thousand SIGHUP sent at
// once coalesce into a few reloads, and the SIGTERM that follows still ends
// the program with exit code 0.
TEST_F(ServiceE2E, RafaleDeSignauxPuisArret)
{
    FInstallation.CreeBase({{QStringLiteral("1417620422003"), {}, QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}}});
    Lance();
    ASSERT_EQ(FGestionnaire.Attend(), Pret(FPortEcoute)) << Erreurs().toStdString();
    FBanc.LiberePortEcoute();
    for (int i = 0; i < 1000; ++i)
        Signale(SIGHUP);
    // Still serving once the reloads are over (each one tells the manager).
    int notifications = 0;
    while (FGestionnaire.Attend(1000) != "(rien)" && notifications < 2000)
        ++notifications;
    EXPECT_GE(notifications, 2); // RELOADING=1, then READY=1
    EXPECT_EQ(Scan(FPortEcoute).size(), 4u) << Erreurs().toStdString();
    Signale(SIGTERM);
    ASSERT_TRUE(FProcessus.waitForFinished(20000)) << "le contrôleur ne répond plus après 1000 SIGHUP";
    EXPECT_EQ(FProcessus.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcessus.exitCode(), 0);
    const QString erreurs = Erreurs();
    EXPECT_LT(erreurs.count(QStringLiteral("Rechargement des paramètres")), 1000) << "les SIGHUP ne se sont pas regroupés";
}

// Under the manager, a controller that cannot start ends the program with
// exit code 1 at once, its reason filed as an error, so that the manager
// reports the failure and starts the service again later.
TEST_F(ServiceE2E, DemarrageImpossibleTermineAvecLeCode1)
{
    // No article database in the dossier.
    Lance();
    ASSERT_TRUE(FProcessus.waitForFinished(20000)) << Erreurs().toStdString();
    EXPECT_EQ(FProcessus.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcessus.exitCode(), 1);
    EXPECT_EQ(FGestionnaire.Attend(200), QByteArray("(rien)"));
    const QString erreurs = Erreurs();
    EXPECT_TRUE(ContientLigne(erreurs, QStringLiteral("<3>Une exception est survenue lors du démarrage du contrôleur de prix -> "),
                              QStringLiteral("est introuvable")))
        << erreurs.toStdString();
    if (!ProgrammeAvecFenetre()) {
        EXPECT_TRUE(ContientLigne(erreurs, QStringLiteral("<5>["), QStringLiteral("]\tArrêt du programme : le contrôleur n'a pas pu démarrer (la raison est ci-dessus), code de sortie 1")))
            << erreurs.toStdString();
    }
}

// A switch the program does not know is refused before anything runs, with
// one line naming it and one hint line, and exit code 2: the English
// "--metrics" must not start a controller without figures.
TEST(LigneDeCommandeE2E, OptionsInconnuesRefusees)
{
    const struct {
        const char *Programme;
        QStringList Arguments;
        const char *Message; // the first line of standard error
    } cas[] = {
        {"tarivued", {QStringLiteral("-D001"), QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:9470")}, "tarivued : option inconnue \"--metrics\""},
        {"tarivued", {QStringLiteral("-D001"), QStringLiteral("-X")}, "tarivued : option inconnue \"-X\""},
        {"tarivued", {QStringLiteral("--verbose"), QStringLiteral("-D001")}, "tarivued : option inconnue \"--verbose\""},
        {"tarivued", {QStringLiteral("-D001"), QStringLiteral("001")}, "tarivued : argument inattendu \"001\""},
        // Two dossiers: the last would silently be served.
        {"tarivued", {QStringLiteral("-D001"), QStringLiteral("-d002")}, "tarivued : deux codes de dossier, \"001\" et \"002\" : n'en donnez qu'un"},
        // The socket unit's own step: a unit of this package only.
        {"tarivued", {QStringLiteral("--prise-exclusive"), QStringLiteral("ssh.socket")}, "tarivued : --prise-exclusive attend le nom d'une unité de prise"},
        {"tarivued", {QStringLiteral("--prise-exclusive"), QStringLiteral("tarivue@../../x.socket")}, "tarivued : --prise-exclusive attend le nom d'une unité de prise"},
        {"tarivued", {QStringLiteral("--prise-exclusive"), QStringLiteral("tarivue@.socket")}, "tarivued : --prise-exclusive attend le nom d'une unité de prise"},
        {"tarivue-articles", {QStringLiteral("-X")}, "Usage incorrect : option inconnue \"-X\""},
        {"tarivue-articles", {QStringLiteral("affiche"), QStringLiteral("/tmp"), QStringLiteral("1"), QStringLiteral("--verbose")}, "Usage incorrect : option inconnue \"--verbose\""},
        {"tarivue-simulateur", {QStringLiteral("--code"), QStringLiteral("1"), QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:9470")}, "Option inconnue : \"--metrics\""},
        {"tarivue-simulateur", {QStringLiteral("-X")}, "Option inconnue : \"-X\""},
        {"tarivue-simulateur", {QStringLiteral("--verbose")}, "Option inconnue : \"--verbose\""},
    };
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NOTIFY_SOCKET"})
        environnement.remove(QString::fromLatin1(variable));
    for (const auto &c : cas) {
        SCOPED_TRACE(std::string(c.Programme) + " " + c.Arguments.join(QLatin1Char(' ')).toStdString());
        QProcess processus;
        processus.setProcessEnvironment(environnement);
        processus.start(QStringLiteral(QUILLON_BIN_DIR "/") + QString::fromLatin1(c.Programme), c.Arguments);
        ASSERT_TRUE(processus.waitForFinished(20000));
        EXPECT_EQ(processus.exitCode(), 2);
        const QStringList lignes = QString::fromUtf8(processus.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_LE(lignes.size(), 2) << lignes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lignes.value(0).startsWith(QString::fromUtf8(c.Message))) << lignes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(processus.readAllStandardOutput(), QByteArray());
    }
}

// Under the manager as well, a base locked by another program at the start is
// no failure: the program tells the manager it is up and waiting, tries the
// base again every 5 s, and serves once the lock is released.
TEST_F(ServiceE2E, BaseVerrouilleeAuDemarrageAttendueSansSortir)
{
    FInstallation.CreeBase({{QStringLiteral("1417620422003"), {}, QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}}});
    sqlite3 *verrou = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(FInstallation.CheminBase()).constData(), &verrou), SQLITE_OK);
    // A program writing with a rollback journal keeps readers out.
    ASSERT_EQ(sqlite3_exec(verrou, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(verrou, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Lance();
    EXPECT_EQ(FGestionnaire.Attend(), QByteArray("READY=1\nSTATUS=Base des articles verrouill\xC3\xA9"
                                                 "e : nouvel essai toutes les 5 secondes"))
        << Erreurs().toStdString();
    // Past the first retry, still running.
    EXPECT_FALSE(FProcessus.waitForFinished(7000)) << Erreurs().toStdString();
    EXPECT_TRUE(Erreurs().contains(QStringLiteral("(nouvel essai toutes les 5 secondes)"))) << Erreurs().toStdString();
    sqlite3_exec(verrou, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(verrou);
    EXPECT_EQ(FGestionnaire.Attend(), Pret(FPortEcoute)) << Erreurs().toStdString();
    Signale(SIGTERM);
    ASSERT_TRUE(FProcessus.waitForFinished(20000));
    EXPECT_EQ(FProcessus.exitCode(), 0);
}

// Every program answers its usage on standard output with exit code 0,
// without a display and before anything else.
TEST(LigneDeCommandeE2E, AideEtVersion)
{
    const struct {
        const char *Programme;
        const char *Aide; // the start of the usage
    } programmes[] = {
        {"tarivue", "Usage : tarivue -DCODE_DOSSIER"},
        {"tarivued", "Usage : tarivued -DCODE_DOSSIER"},
        {"tarivue-simulateur", "Usage : tarivue-simulateur"},
        {"tarivue-articles", "Usage :"},
    };
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environnement.remove(QString::fromLatin1(variable));
    for (const auto &p : programmes) {
        for (const char *option : {"--aide", "--help", "-h", "--version"}) {
            SCOPED_TRACE(std::string(p.Programme) + " " + option);
            QProcess processus;
            processus.setProcessEnvironment(environnement);
            processus.start(QStringLiteral(QUILLON_BIN_DIR "/") + QString::fromLatin1(p.Programme), {QString::fromLatin1(option)});
            ASSERT_TRUE(processus.waitForFinished(20000));
            EXPECT_EQ(processus.exitCode(), 0);
            const QString sortie = QString::fromUtf8(processus.readAllStandardOutput());
            const QByteArray attendu = std::strcmp(option, "--version") == 0 ? QByteArray(p.Programme) + ' ' + QUILLON_VERSION + '\n' : QByteArray(p.Aide);
            EXPECT_TRUE(sortie.startsWith(QString::fromUtf8(attendu))) << sortie.toStdString();
            EXPECT_EQ(processus.readAllStandardError(), QByteArray());
        }
    }
}
} // namespace
