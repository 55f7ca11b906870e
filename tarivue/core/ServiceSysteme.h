#pragma once

#include <QByteArray>
#include <QObject>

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
