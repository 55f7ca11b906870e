// The controller as a service: priorities of its lines for the journal and
// the notifications to the service manager.

#include "GestionnaireFactice.h"
#include "Historique.h"
#include "Journal.h"
#include "Erreur.h"
#include "ServiceSysteme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

namespace
{
TEST(Journal, PrioriteDuTexte)
{
    const struct {
        const char *Texte;
        TPriorite Priorite;
    } cas[] = {
        {"Une exception est survenue lors du démarrage du contrôleur de prix -> port occupé", TPriorite::Erreur},
        {"Une exception lors emission trame à la borne de prix -> hôte injoignable", TPriorite::Erreur},
        {"Impossible d'initialiser le contrôleur de prix -> dossier introuvable", TPriorite::Erreur},
        {"Taille de police inconnue (15) pour \"LIBELLE TAILLE POLICE WINDOWSCE\" : la borne recevra la taille 36", TPriorite::Avertissement},
        {"Veuillez renseigner le code du dossier -> -DCODE_DOSSIER", TPriorite::Erreur},
        {"Trame ignorée : elle vient du contrôleur lui-même (127.0.0.1, port 9000)", TPriorite::Avertissement},
        {"La borne 10.0.0.5 envoie plus vite qu'elle n'est servie", TPriorite::Avertissement},
        {"Table des bornes pleine (1024 bornes suivies) : la réponse en cours à 10.0.0.7 est interrompue pour servir le nouvel émetteur 10.0.0.6",
         TPriorite::Avertissement},
        {"Trame recu -> 1417620422003\t", TPriorite::Debug},
        {"Emission trame à la borne de prix -> \x1f", TPriorite::Debug},
        {"Activation UDP OK Port ecoute = 9000", TPriorite::Notice},
        {"Rechargement des paramètres", TPriorite::Notice},
        {"Démarrage du contrôleur de prix : Quillon 1.0.0, dossier 001, modèle SCANTECH", TPriorite::Notice},
        {"Paramètres rechargés : modèle GEMPSY -> SCANTECH", TPriorite::Notice},
        {"Arrêt du programme : signal SIGTERM", TPriorite::Notice},
        {"Arrêt du contrôleur de prix : bouton de la fenêtre", TPriorite::Notice},
        {"Avertissement : clé inconnue \"TYPE DE BORNES\" dans la section [BORNE PRIX]", TPriorite::Avertissement},
        {"", TPriorite::Information},
        // Only the start of the line counts.
        {"Article 12 : Une exception", TPriorite::Information},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Texte);
        EXPECT_EQ(Journal::PrioriteDuTexte(QString::fromUtf8(c.Texte)), c.Priorite);
    }
}

TEST(Journal, PrefixeChaqueLigneVersLeJournalSeulement)
{
    const struct {
        const char *Texte;
        TPriorite Priorite;
        bool VersJournal;
        const char *Attendu;
    } cas[] = {
        {"Activation", TPriorite::Notice, true, "<5>Activation\n"},
        {"Activation", TPriorite::Notice, false, "Activation\n"},
        {"2 lignes rejetées :\n  ligne 3 : PVTTC vide", TPriorite::Erreur, true, "<3>2 lignes rejetées :\n<3>  ligne 3 : PVTTC vide\n"},
        {"fin de ligne\n", TPriorite::Avertissement, true, "<4>fin de ligne\n"},
        {"", TPriorite::Debug, true, "<7>\n"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Texte);
        EXPECT_EQ(Journal::Formate(c.Priorite, QString::fromUtf8(c.Texte), c.VersJournal), QByteArray(c.Attendu));
    }
}

// Standard error redirected to a file for the test's duration.
class ErreurStandardVersFichier : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDossier.isValid());
        FChemin = FDossier.filePath(QStringLiteral("erreurs.txt"));
        std::fflush(stderr);
        FSauvegarde = ::dup(2);
        const int fichier = ::open(QFile::encodeName(FChemin).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fichier, 0);
        ::dup2(fichier, 2);
        ::close(fichier);
        struct stat etat {};
        ::fstat(2, &etat);
        FFlux = QByteArray::number(static_cast<qulonglong>(etat.st_dev)) + ':' + QByteArray::number(static_cast<qulonglong>(etat.st_ino));
    }
    void TearDown() override
    {
        std::fflush(stderr);
        ::dup2(FSauvegarde, 2);
        ::close(FSauvegarde);
        qunsetenv("JOURNAL_STREAM");
    }
    QByteArray Ecrit()
    {
        std::fflush(stderr);
        QFile f(FChemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir FDossier;
    QString FChemin;
    int FSauvegarde = -1;
    QByteArray FFlux;
};

// The history's copy on standard error carries the priorities only when
// JOURNAL_STREAM names the very stream standard error is.
TEST_F(ErreurStandardVersFichier, HistoriqueAvecPrioritesSeulementVersLeJournal)
{
    THistorique historique;
    CopieVersErreurStandard(historique);

    historique.Ajoute(QStringLiteral("Activation UDP OK Port ecoute = 1234"));
    qputenv("JOURNAL_STREAM", "1:2");
    historique.Ajoute(QStringLiteral("Une exception lors emission trame à la borne de prix -> refus"));
    qputenv("JOURNAL_STREAM", FFlux);
    historique.Ajoute(QStringLiteral("Une exception lors emission trame à la borne de prix -> refus"));
    historique.Ajoute(QStringLiteral("Taille de police inconnue (15)"));
    historique.Ajoute(QStringLiteral("Base remplacée"), TPriorite::Avertissement);
    historique.Ajoute(QStringLiteral("Trame recu -> 1"));

    const QList<QByteArray> lignes = Ecrit().split('\n');
    ASSERT_EQ(lignes.size(), 7) << Ecrit().toStdString();
    const char *const debuts[] = {"[", "[", "<3>[", "<4>[", "<4>[", "<7>["};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lignes[i].startsWith(debuts[i])) << lignes[i].toStdString();
    EXPECT_TRUE(lignes[2].endsWith("]\tUne exception lors emission trame \xC3\xA0 la borne de prix -> refus")) << lignes[2].toStdString();
}

// Qt's own messages reach the journal with their priority too.
TEST_F(ErreurStandardVersFichier, MessagesDeQtVersLeJournal)
{
    qputenv("JOURNAL_STREAM", FFlux);
    Journal::RedirigeMessagesQt();
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
    qCritical("critique");
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(Ecrit(), QByteArray("<4>QStandardPaths: XDG_RUNTIME_DIR not set\n<3>critique\n"));
}

TEST(ServiceSysteme, NotifieParCheminOuSocketAbstraite)
{
    QTemporaryDir dossier;
    for (const QByteArray &adresse : {QFile::encodeName(dossier.filePath(QStringLiteral("notify"))),
                                      "@quillon-test-" + QByteArray::number(::getpid())}) {
        SCOPED_TRACE(adresse.toStdString());
        TGestionnaireFactice gestionnaire(adresse);
        ASSERT_TRUE(gestionnaire.Lie);
        EXPECT_TRUE(ServiceSysteme::SousGestionnaire());
        EXPECT_TRUE(ServiceSysteme::Notifie("READY=1\nSTATUS=Activation UDP OK Port ecoute = 9000"));
        EXPECT_EQ(gestionnaire.Recoit(), QByteArray("READY=1\nSTATUS=Activation UDP OK Port ecoute = 9000"));
        EXPECT_TRUE(ServiceSysteme::Notifie("STOPPING=1"));
        EXPECT_EQ(gestionnaire.Recoit(), QByteArray("STOPPING=1"));
    }
}

// A manager that never reads its socket: once its queue is full the
// notifications are lost, and not one of them waits.
TEST(ServiceSysteme, SocketJamaisLueNeBloquePas)
{
    QTemporaryDir dossier;
    int refusees = 0;
    std::future<void> envois;
    {
        TGestionnaireFactice gestionnaire(QFile::encodeName(dossier.filePath(QStringLiteral("notify"))));
        ASSERT_TRUE(gestionnaire.Lie);
        envois = std::async(std::launch::async, [&] {
            for (int i = 0; i < 5000; ++i)
                refusees += ServiceSysteme::Notifie("STATUS=Activation UDP OK Port ecoute = 9000") ? 0 : 1;
        });
        // A blocked send is freed when the socket closes, at the end of this block.
        EXPECT_EQ(envois.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "une notification attend un lecteur";
    }
    envois.get();
    EXPECT_GT(refusees, 0);
}

TEST(ServiceSysteme, SansGestionnaireOuInjoignable)
{
    qunsetenv("NOTIFY_SOCKET");
    EXPECT_FALSE(ServiceSysteme::SousGestionnaire());
    EXPECT_TRUE(ServiceSysteme::Notifie("READY=1"));

    QTemporaryDir dossier;
    for (const QByteArray &adresse : {QFile::encodeName(dossier.filePath(QStringLiteral("absent"))), QByteArray("relatif"),
                                      QByteArray(200, '/')}) {
        qputenv("NOTIFY_SOCKET", adresse);
        EXPECT_FALSE(ServiceSysteme::Notifie("READY=1")) << adresse.toStdString();
    }
    qunsetenv("NOTIFY_SOCKET");
}
// The socket passed by the manager (LISTEN_PID, LISTEN_FDS, descriptor 3):
// taken when it is one UDP socket meant for this process, the variables
// removed, and made the port's only socket (systemd binds with
// SO_REUSEADDR, which would let another user's socket bind the port too);
// several sockets or a stream refused, saying what to write in the socket
// unit; a program that bound the port beside it named; another process's
// variables left unused.
TEST(ServiceSysteme, PriseTransmiseParLeGestionnaire)
{
    // Descriptor 3 of this process, kept aside and given back.
    const int ancien = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
    struct TRend {
        int Ancien;
        ~TRend()
        {
            if (Ancien >= 0) {
                ::dup2(Ancien, 3);
                ::close(Ancien);
            } else
                ::close(3);
            qunsetenv("LISTEN_PID");
            qunsetenv("LISTEN_FDS");
            qunsetenv("LISTEN_FDNAMES");
        }
    } rend{ancien};
    // A socket bound as systemd binds it: every address, address reuse on.
    const auto lie = [](int Type, quint16 Port) {
        const int prise = ::socket(AF_INET6, Type | SOCK_CLOEXEC, 0);
        const int oui = 1;
        const int non = 0;
        ::setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
        ::setsockopt(prise, IPPROTO_IPV6, IPV6_V6ONLY, &non, sizeof non);
        sockaddr_in6 adresse{};
        adresse.sin6_family = AF_INET6;
        adresse.sin6_port = htons(Port);
        adresse.sin6_addr = in6addr_any;
        return ::bind(prise, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) == 0 ? prise : (::close(prise), -1);
    };
    const auto portDe = [](int Prise) {
        sockaddr_in6 adresse{};
        socklen_t taille = sizeof adresse;
        ::getsockname(Prise, reinterpret_cast<sockaddr *>(&adresse), &taille);
        return ntohs(adresse.sin6_port);
    };
    const QString plusieurs = QStringLiteral("systemd transmet %1 prise(s) au contrôleur, qui attend une seule prise UDP : gardez une seule "
                                             "ligne \"ListenDatagram=PORT\" dans tarivue@001.socket (systemctl edit tarivue@001.socket)");
    const struct {
        const char *Nom;
        int Type;
        const char *Pid; // nullptr: this process
        const char *Nombre;
        bool Squatteur; // another socket bound to the port beside it
        bool Prise;
        const char *Refus; // its start, %1 the port
    } cas[] = {
        {"une prise UDP", SOCK_DGRAM, nullptr, "1", false, true, nullptr},
        {"une prise UDP et un programme qui a pris le port à côté", SOCK_DGRAM, nullptr, "1", true, false,
         "Le port UDP %1 de tarivue@001.socket est aussi tenu par le programme "},
        {"une prise TCP", SOCK_STREAM, nullptr, "1", false, false, "systemd transmet 1 prise(s)"},
        {"deux prises", SOCK_DGRAM, nullptr, "2", false, false, "systemd transmet 2 prise(s)"},
        {"pour un autre processus", SOCK_DGRAM, "1", "1", false, false, nullptr},
        {"nombre illisible", SOCK_DGRAM, nullptr, "x", false, false, nullptr},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Nom);
        const int prise = lie(c.Type, 0);
        ASSERT_GE(prise, 0);
        const quint16 port = portDe(prise);
        const int squatteur = c.Squatteur ? lie(SOCK_DGRAM, port) : -1;
        ASSERT_EQ(squatteur >= 0, c.Squatteur);
        ASSERT_EQ(::dup2(prise, 3), 3);
        ::close(prise);
        qputenv("LISTEN_PID", c.Pid != nullptr ? QByteArray(c.Pid) : QByteArray::number(::getpid()));
        qputenv("LISTEN_FDS", c.Nombre);
        qputenv("LISTEN_FDNAMES", "tarivue@001.socket");
        try {
            const std::optional<ServiceSysteme::TPriseHeritee> heritee = ServiceSysteme::PrendPriseHeritee();
            EXPECT_EQ(c.Refus, nullptr);
            EXPECT_EQ(heritee.has_value(), c.Prise);
            if (heritee) {
                EXPECT_EQ(heritee->Prise, 3);
                EXPECT_EQ(heritee->Unite, QStringLiteral("tarivue@001.socket"));
                EXPECT_NE(::fcntl(3, F_GETFD) & FD_CLOEXEC, 0);
                // Nobody can bind the port beside it any more.
                int reutilise = 1;
                socklen_t longueur = sizeof reutilise;
                ::getsockopt(3, SOL_SOCKET, SO_REUSEADDR, &reutilise, &longueur);
                EXPECT_EQ(reutilise, 0);
                const int autre = lie(SOCK_DGRAM, port);
                EXPECT_LT(autre, 0);
                if (autre >= 0)
                    ::close(autre);
            }
        } catch (const EErreur &e) {
            ASSERT_NE(c.Refus, nullptr) << e.Message.toStdString();
            QString debut = QString::fromUtf8(c.Refus);
            if (debut.contains(QLatin1String("%1")))
                debut = debut.arg(port);
            EXPECT_TRUE(e.Message.startsWith(debut)) << e.Message.toStdString();
            if (c.Squatteur) {
                EXPECT_TRUE(e.Message.endsWith(QStringLiteral(", qui reçoit des trames des bornes : arrêtez ce programme (\"ss -ulpn sport = :%1\" le "
                                                              "trouve), puis \"systemctl restart tarivue@001.socket\"")
                                                   .arg(port)))
                    << e.Message.toStdString();
            } else {
                EXPECT_EQ(e.Message, plusieurs.arg(QString::fromLatin1(c.Nombre)));
            }
        }
        if (squatteur >= 0)
            ::close(squatteur);
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("LISTEN_FDS"));
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("LISTEN_PID"));
        // Once taken, nothing more.
        EXPECT_FALSE(ServiceSysteme::PrendPriseHeritee().has_value());
    }
}

// "--controle" run by the service's reload: the port of the socket passed to
// the main process (MAINPID), read from a copy of /proc; nothing when the
// main process started without one, or cannot be seen.
TEST(ServiceSysteme, PortDeLaPriseDuService)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("net")));
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("40/fd")));
    ASSERT_TRUE(QDir(proc.path()).mkpath(QStringLiteral("41/fd")));
    const auto ecrit = [&](const QString &Chemin, const QByteArray &Texte) {
        QFile f(proc.filePath(Chemin));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Texte);
    };
    const QByteArray entete = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
    ecrit(QStringLiteral("net/udp"), entete);
    // 9000 = 0x2328 through inode 4712, on every IPv6 and IPv4 address.
    ecrit(QStringLiteral("net/udp6"), entete + "  77: 00000000000000000000000000000000:2328 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 "
                                               "00000000     0        0 4712 2 0 0\n");
    const char environnement[] = "PATH=/usr/bin\0LISTEN_PID=40\0LISTEN_FDS=1\0LISTEN_FDNAMES=tarivue@001.socket\0";
    ecrit(QStringLiteral("40/environ"), QByteArray(environnement, sizeof environnement - 1));
    ASSERT_TRUE(QFile::link(QStringLiteral("socket:[4712]"), proc.filePath(QStringLiteral("40/fd/3"))));
    // Without socket activation: its own socket, wherever it is.
    ecrit(QStringLiteral("41/environ"), QByteArray("PATH=/usr/bin\0", 14));
    ASSERT_TRUE(QFile::link(QStringLiteral("socket:[4712]"), proc.filePath(QStringLiteral("41/fd/3"))));

    const std::optional<std::pair<quint16, QString>> attendu = std::make_pair(quint16{9000}, QStringLiteral("tarivue@001.socket"));
    const struct {
        const char *MainPid;
        std::optional<std::pair<quint16, QString>> Port;
    } cas[] = {{"40", attendu}, {"41", std::nullopt}, {"42", std::nullopt}, {"", std::nullopt}, {"x", std::nullopt}};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.MainPid);
        qputenv("MAINPID", c.MainPid);
        EXPECT_EQ(ServiceSysteme::PortPriseDuService(proc.path()), c.Port);
    }
    qunsetenv("MAINPID");
}
} // namespace
