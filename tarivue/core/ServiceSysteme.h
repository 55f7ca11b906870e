#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

class TControleurBorne;

// The controller run as a service of the system's service manager (systemd):
// it tells the manager when it is ready, reloading or stopping through the
// notification socket that NOTIFY_SOCKET names (see sd_notify(3); a path, or
// an abstract socket when it begins with "@"). Outside a service (no
// NOTIFY_SOCKET) nothing is sent and nothing changes.
namespace ServiceSysteme
{
// True when the service manager waits for notifications.
bool SousGestionnaire();

// Sends one notification, lines "NAME=value" ("READY=1", "RELOADING=1",
// "STOPPING=1", "STATUS=..."). True when it left, or when there is no
// manager to tell; false, at once, when the manager's socket cannot take it
// (never read, full): it never blocks.
bool Notifie(const QByteArray &Etat);

// Socket activation (see sd_listen_fds(3)): the socket the manager passed to
// this process (LISTEN_PID, LISTEN_FDS, the first descriptor 3,
// LISTEN_FDNAMES naming its socket unit), taken once: the variables are
// removed, the descriptor closes on exec. Nothing without them, or when they
// are meant for another process.
struct TPriseHeritee {
    int Prise = -1;
    QString Unite; // the socket unit, "tarivue@001.socket"
};
// Throws EErreur saying what to fix when what the manager passed is not one
// UDP socket (several, a stream, another family).
std::optional<TPriseHeritee> PrendPriseHeritee();

// systemd binds a socket unit's ports with SO_REUSEADDR, which for UDP lets
// any other socket of the machine, of any user, bind the same port with that
// option too and receive the kiosks' datagrams. The option is taken off the
// socket itself (shared with the manager, so for the socket's whole life):
// from then on the kernel refuses the port to every other socket. Throws
// EErreur naming the program that bound the port meanwhile, if any, and
// saying what to do.
void RendExclusive(int Prise, const QString &Unite);

// "tarivued --prise-exclusive UNITE", the socket unit's ExecStartPost (run
// as root right after systemd binds the port, before any user's program
// runs at boot): the same on the socket systemd holds, taken from the
// manager's process (pidfd_getfd) by the port `systemctl show` gives for the
// unit. The exit code: 0 done, 1 with the reason on standard error.
int PriseExclusive(const QString &Unite);

// For a settings check run by the service's reload (MAINPID set): the port
// of the UDP socket that the manager passed to the main process (its
// descriptor 3, when its environment at start had LISTEN_FDS), with its
// socket unit, read from `Proc` (/proc, or a test's copy). Nothing when the
// main process serves on a socket of its own, or cannot be seen.
std::optional<std::pair<quint16, QString>> PortPriseDuService(const QString &Proc = QStringLiteral("/proc"));
} // namespace ServiceSysteme

// Follows a controller for the service manager: "READY=1" each time the
// controller has started (after "Activation UDP OK"), "RELOADING=1" and then
// "READY=1" around a reload of the settings, "STOPPING=1" at the end. Under
// the manager, a controller that "-A" asked to run and that cannot start ends
// the program with exit code 1, so that the manager reports the failure and
// restarts the service later (its reason is in the history).
class TServiceSysteme : public QObject
{
    Q_OBJECT
public:
    explicit TServiceSysteme(TControleurBorne &Controleur);

    // After the initialisation: true when the program must end at once with
    // exit code 1 (under the manager, "-A" and the controller neither running
    // nor waiting for a locked base).
    bool DemarrageEchoue() const;

    // SIGHUP: re-reads the settings and restarts the controller without
    // ending the program. Under the manager, a failed restart ends the event
    // loop with exit code 1.
    void RechargeParametres();

    // SIGTERM, SIGINT: the program is about to stop the controller and end.
    void AnnonceArret();

private:
    void SurEtatModifie();

    TControleurBorne &FControleur;
    bool FActif = false;
    quint16 FPort = 0;
    bool FRechargement = false;
    bool FAttenteAnnoncee = false; // "READY=1" sent while waiting for a locked base
};
