#include "ServiceSysteme.h"

#include "ControleurBorne.h"
#include "Erreur.h"
#include "Journal.h"
#include "PortReseau.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace ServiceSysteme
{
bool SousGestionnaire()
{
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

bool Notifie(const QByteArray &Etat)
{
    const QByteArray chemin = qgetenv("NOTIFY_SOCKET");
    if (chemin.isEmpty())
        return true;
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    if ((chemin[0] != '/' && chemin[0] != '@') || static_cast<std::size_t>(chemin.size()) > sizeof(adresse.sun_path))
        return false;
    std::memcpy(adresse.sun_path, chemin.constData(), static_cast<std::size_t>(chemin.size()));
    if (chemin[0] == '@')
        adresse.sun_path[0] = '\0'; // abstract namespace
    socklen_t taille = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(chemin.size()));
    if (chemin[0] == '/')
        ++taille; // the terminating zero of a path

    // Non-blocking: a manager that does not read its socket (full queue) costs
    // this notification, never the event loop.
    const int prise = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (prise < 0)
        return false;
    ssize_t envoye;
    do {
        envoye = ::sendto(prise, Etat.constData(), static_cast<std::size_t>(Etat.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<const sockaddr *>(&adresse), taille);
    } while (envoye < 0 && errno == EINTR);
    ::close(prise);
    return envoye == Etat.size();
}

std::optional<TPriseHeritee> PrendPriseHeritee()
{
    constexpr int Premiere = 3; // SD_LISTEN_FDS_START
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray nombre = qgetenv("LISTEN_FDS");
    const QByteArray noms = qgetenv("LISTEN_FDNAMES");
    bool pidLu = false;
    bool nombreLu = false;
    const qint64 destinataire = pid.toLongLong(&pidLu);
    const int prises = nombre.toInt(&nombreLu);
    if (pid.isEmpty() && nombre.isEmpty())
        return std::nullopt;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (!pidLu || destinataire != ::getpid() || !nombreLu || prises <= 0)
        return std::nullopt;
    TPriseHeritee prise;
    prise.Prise = Premiere;
    prise.Unite = noms.isEmpty() ? QStringLiteral("tarivue@CODE.socket") : QString::fromLocal8Bit(noms.split(':').constFirst());
    for (int fd = Premiere; fd < Premiere + std::min(prises, 1024); ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int type = 0;
    int famille = 0;
    socklen_t longueur = sizeof type;
    const bool lu = ::getsockopt(Premiere, SOL_SOCKET, SO_TYPE, &type, &longueur) == 0;
    longueur = sizeof famille;
    const bool familleLue = ::getsockopt(Premiere, SOL_SOCKET, SO_DOMAIN, &famille, &longueur) == 0;
    if (prises != 1 || !lu || !familleLue || type != SOCK_DGRAM || (famille != AF_INET && famille != AF_INET6))
        throw EErreur(QStringLiteral("systemd transmet %1 prise(s) au contrôleur, qui attend une seule prise UDP : "
                                     "gardez une seule ligne \"ListenDatagram=PORT\" dans %2 (systemctl edit %2)")
                          .arg(prises)
                          .arg(prise.Unite));
    RendExclusive(prise.Prise, prise.Unite);
    return prise;
}

void RendExclusive(int Prise, const QString &Unite)
{
    const int non = 0;
    ::setsockopt(Prise, SOL_SOCKET, SO_REUSEADDR, &non, sizeof non);
    ::setsockopt(Prise, SOL_SOCKET, SO_REUSEPORT, &non, sizeof non);
    sockaddr_storage adresse{};
    socklen_t taille = sizeof adresse;
    struct stat etat {};
    if (::getsockname(Prise, reinterpret_cast<sockaddr *>(&adresse), &taille) != 0 || ::fstat(Prise, &etat) != 0)
        return;
    const auto *sa = reinterpret_cast<const sockaddr *>(&adresse);
    const quint16 port = ntohs(sa->sa_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_port
                                                         : reinterpret_cast<const sockaddr_in *>(sa)->sin_port);
    const std::optional<Ports::TOccupant> autre = Ports::OccupantUdp(port, QStringLiteral("/proc"), QByteArray::number(static_cast<qulonglong>(etat.st_ino)));
    if (!autre)
        return;
    const QString qui = autre->Pid != 0 ? QStringLiteral("le programme %1 (pid %2, utilisateur %3)").arg(autre->Commande).arg(autre->Pid).arg(autre->Utilisateur)
                                        : QStringLiteral("un programme de l'utilisateur %1").arg(autre->Utilisateur);
    throw EErreur(QStringLiteral("Le port UDP %1 de %2 est aussi tenu par %3, qui reçoit des trames des bornes : arrêtez ce programme "
                                 "(\"ss -ulpn sport = :%1\" le trouve), puis \"systemctl restart %2\"")
                      .arg(port)
                      .arg(Unite, qui));
}

int PriseExclusive(const QString &Unite)
{
    try {
        // "[::]:9000 (Datagram)", one line per socket of the unit.
        QProcess systemctl;
        systemctl.start(QStringLiteral("systemctl"), {QStringLiteral("show"), QStringLiteral("-P"), QStringLiteral("Listen"), QStringLiteral("--"), Unite});
        if (!systemctl.waitForFinished(10000)) {
            systemctl.kill();
            systemctl.waitForFinished(1000);
            throw EErreur(QStringLiteral("systemctl show %1 n'a pas répondu en 10 secondes").arg(Unite));
        }
        if (systemctl.exitStatus() != QProcess::NormalExit || systemctl.exitCode() != 0)
            throw EErreur(QStringLiteral("systemctl show %1 a échoué : %2")
                              .arg(Unite, QString::fromLocal8Bit(systemctl.readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0)));
        QSet<QByteArray> inodes;
        for (const QByteArray &ligne : systemctl.readAllStandardOutput().split('\n')) {
            if (!ligne.contains("(Datagram)"))
                continue;
            const QByteArray adresse = ligne.left(ligne.indexOf(' '));
            bool lu = false;
            const uint port = adresse.mid(adresse.lastIndexOf(':') + 1).toUInt(&lu);
            if (!lu || port == 0 || port > 65535)
                continue;
            for (const QByteArray &inode : Ports::InodesUdp(static_cast<std::uint16_t>(port)))
                inodes.insert(inode);
        }
        if (inodes.isEmpty())
            throw EErreur(QStringLiteral("%1 n'écoute sur aucun port UDP").arg(Unite));
        // The manager's descriptors of those sockets. Where the system does
        // not let root take them (a container's system call filter), the
        // socket stays as systemd made it until the controller's first
        // start, which takes the option off: said, never a failure of the
        // socket, which would leave the port to anybody.
        const auto refuse = [&Unite](const char *Appel) {
            const int erreur = errno;
            if (erreur != EPERM && erreur != ENOSYS && erreur != EACCES)
                throw EErreur(QStringLiteral("%1 : %2").arg(QLatin1String(Appel), QString::fromLocal8Bit(::strerror(erreur))));
            Journal::EcritErreurStandard(TPriorite::Avertissement,
                                         QStringLiteral("Le port des bornes de %1 reste partageable (SO_REUSEADDR) jusqu'au démarrage du contrôleur : "
                                                        "%2 est refusé ici (%3)")
                                             .arg(Unite, QLatin1String(Appel), QString::fromLocal8Bit(::strerror(erreur))));
        };
        const int gestionnaire = static_cast<int>(::syscall(SYS_pidfd_open, 1, 0));
        if (gestionnaire < 0) {
            refuse("pidfd_open");
            return 0;
        }
        int rendues = 0;
        const QString dossier = QStringLiteral("/proc/1/fd");
        for (const QString &nom : QDir(dossier).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char cible[64];
            const ssize_t n = ::readlink(QFile::encodeName(dossier + QLatin1Char('/') + nom).constData(), cible, sizeof cible);
            const QByteArray lien(cible, n > 0 ? static_cast<qsizetype>(n) : 0);
            if (!lien.startsWith("socket:[") || !inodes.contains(lien.mid(8, lien.size() - 9)))
                continue;
            const int copie = static_cast<int>(::syscall(SYS_pidfd_getfd, gestionnaire, nom.toInt(), 0));
            if (copie < 0) {
                const int erreur = errno;
                ::close(gestionnaire);
                errno = erreur;
                refuse("pidfd_getfd");
                return 0;
            }
            try {
                RendExclusive(copie, Unite);
            } catch (...) {
                ::close(copie);
                ::close(gestionnaire);
                throw;
            }
            ::close(copie);
            ++rendues;
        }
        ::close(gestionnaire);
        if (rendues == 0)
            throw EErreur(QStringLiteral("la prise de %1 est introuvable parmi celles de systemd").arg(Unite));
        return 0;
    } catch (const std::exception &e) {
        Journal::EcritErreurStandard(TPriorite::Erreur, QStringLiteral("Impossible de réserver le port des bornes à %1 -> %2").arg(Unite, MessageDe(e)));
        return 1;
    }
}

std::optional<std::pair<quint16, QString>> PortPriseDuService(const QString &Proc)
{
    bool lu = false;
    const qint64 pid = qgetenv("MAINPID").toLongLong(&lu);
    if (!lu || pid <= 0)
        return std::nullopt;
    const QString dossier = Proc + QLatin1Char('/') + QString::number(pid);
    // The environment the main process started with (unchanged by its
    // unsetenv): passed a socket or not.
    QFile environnement(dossier + QStringLiteral("/environ"));
    if (!environnement.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool activee = false;
    QString unite = QStringLiteral("tarivue@CODE.socket");
    for (const QByteArray &variable : environnement.read(1 << 20).split('\0')) {
        if (variable.startsWith("LISTEN_FDS="))
            activee = true;
        else if (variable.startsWith("LISTEN_FDNAMES=") && variable.size() > 15)
            unite = QString::fromLocal8Bit(variable.mid(15).split(':').constFirst());
    }
    if (!activee)
        return std::nullopt;
    char cible[64];
    const ssize_t n = ::readlink(QFile::encodeName(dossier + QStringLiteral("/fd/3")).constData(), cible, sizeof cible);
    const QByteArray lien(cible, n > 0 ? static_cast<qsizetype>(n) : 0);
    if (!lien.startsWith("socket:[") || !lien.endsWith(']'))
        return std::nullopt;
    const std::optional<std::uint16_t> port = Ports::PortUdpDeInode(lien.mid(8, lien.size() - 9), Proc);
    if (!port)
        return std::nullopt;
    return std::make_pair(static_cast<quint16>(*port), unite);
}
} // namespace ServiceSysteme

TServiceSysteme::TServiceSysteme(TControleurBorne &Controleur)
    : FControleur(Controleur)
{
    connect(&FControleur, &TControleurBorne::EtatModifie, this, &TServiceSysteme::SurEtatModifie);
}

void TServiceSysteme::SurEtatModifie()
{
    const bool actif = FControleur.EstActif();
    // A reload taken after it waited for a locked base switches a running
    // controller, perhaps to another port: its status follows.
    const quint16 port = FControleur.PortEcouteActif();
    if (!actif && !FRechargement && FControleur.ReessaiEnCours() && !FAttenteAnnoncee) {
        // The program is up and tries the locked base again by itself: the
        // manager must neither give up its start nor restart it.
        FAttenteAnnoncee = true;
        ServiceSysteme::Notifie(QByteArray("READY=1\nSTATUS=Base des articles verrouillée : nouvel essai toutes les ")
                                + QByteArray::number(TControleurBorne::DelaiReessaiMs / 1000) + " secondes");
    }
    if ((actif == FActif && port == FPort) || FRechargement)
        return;
    FAttenteAnnoncee = false;
    FActif = actif;
    FPort = port;
    if (actif)
        ServiceSysteme::Notifie("READY=1\nSTATUS=Activation UDP OK Port ecoute = " + QByteArray::number(FControleur.PortEcouteActif()));
    else
        ServiceSysteme::Notifie("STATUS=Contrôleur de prix arrêté");
}

bool TServiceSysteme::DemarrageEchoue() const
{
    // A start that waits for a locked base is tried again, not given up.
    return ServiceSysteme::SousGestionnaire() && FControleur.Configuration().DemarrerBornePrixAuto && !FControleur.EstActif() && !FControleur.ReessaiEnCours();
}

void TServiceSysteme::RechargeParametres()
{
    ServiceSysteme::Notifie("RELOADING=1\nSTATUS=Rechargement des paramètres");
    FRechargement = true;
    FControleur.RechargeParametres();
    FRechargement = false;
    FActif = FControleur.EstActif();
    FPort = FControleur.PortEcouteActif();
    ServiceSysteme::Notifie(FActif ? "READY=1\nSTATUS=Activation UDP OK Port ecoute = " + QByteArray::number(FControleur.PortEcouteActif())
                                   : QByteArray("READY=1\nSTATUS=Contrôleur de prix arrêté"));
    if (DemarrageEchoue())
        QCoreApplication::exit(1);
}

void TServiceSysteme::AnnonceArret()
{
    ServiceSysteme::Notifie("STOPPING=1");
}
