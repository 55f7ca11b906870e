#pragma once

#include "ControleurBorne.h"
#include "UDataModule.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class TServiceSysteme;

// The one owner of a running controller, without any widget: the
// configuration read from the command line and the settings files, the
// article store, the kiosk service and the service manager's follower. The
// programs create it in main; the window (tarivue) and the standard-error
// sink (both programs) attach to it as views of its history, its state and
// its kiosks, and nothing of it depends on them.
class TApplicationTarivue : public QObject
{
    Q_OBJECT
public:
    // `Modeles`: the kiosk models served (ModelesBornes(), or a test's);
    // `Temps` paces the kiosks' answers (a test's clock, or the system's).
    explicit TApplicationTarivue(TModelesBornes Modeles, ISourceTemps &Temps = Minuterie::Systeme());
    ~TApplicationTarivue() override;

    // Reads the command line (without the program name), the folders, the
    // settings and the preferences, and opens the database. Shows the warning
    // and returns false when the dossier code is missing. Throws EErreur when
    // the dossier folder or a settings file cannot be used.
    bool InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme);

    // Once the views are attached: starts the controller when "-A" asked for
    // it (a locked database is retried, see TControleurBorne).
    void Demarre();

    // After Demarre: true when the program must end at once with exit code 1
    // (under the service manager, "-A" and the controller neither running nor
    // waiting for a locked database).
    bool DemarrageEchoue() const;

    // Every history line goes to standard error too, prefixed with its
    // priority when standard error is the system journal.
    void CopieHistoriqueVersErreurStandard();

    // SIGTERM and SIGINT stop the controller (the history names the signal)
    // and end the event loop (code 0), ArretDemande coming between; SIGHUP reloads the settings. The handlers only
    // raise a flag and write a byte to a non-blocking self-pipe; the event
    // loop drains the pipe whole and does the work once per kind of signal.
    void EcouteSignaux();

    TDM &DataModule() { return FDM; }
    TControleurBorne &Controleur() { return *FControleur; }
    const TControleurBorne &Controleur() const { return *FControleur; }
    THistorique &Historique() { return FControleur->Historique(); }
    // The display fields as the answers since the application was created
    // left them, for a window attached later (the controller's
    // ChampsVisuModifies tells each change).
    const TChampsAffiches &ChampsAffiches() const { return FChampsAffiches; }
    // The clock and timers the controller follows, for the views' own
    // refreshes.
    ISourceTemps &Temps() { return FTemps; }

Q_SIGNALS:
    // SIGTERM or SIGINT arrived: the controller has stopped; the views close
    // and the event loop ends right after.
    void ArretDemande();

private:
    void SurSignal();

    TDM FDM;
    ISourceTemps &FTemps;
    std::unique_ptr<TControleurBorne> FControleur;
    std::unique_ptr<TServiceSysteme> FService;
    std::unique_ptr<QSocketNotifier> FNotificateur;
    bool FVersErreurStandard = false;
    TChampsAffiches FChampsAffiches;
};

// The program's arguments, without its name, in the system's encoding.
QStringList ArgumentsProgramme(int argc, char *argv[]);

// The start-up both programs share: the application on `Modeles`, its
// history copied to standard error and the signals listened to, the command
// line (QCoreApplication::arguments() without the program name) and the
// folders read (the program's folder), then `Suite`, which returns the exit
// code. A missing dossier code gives 1; a failure of the initialisation or
// of `Suite` is shown ("Impossible d'initialiser le contrôleur de prix ->
// ...", and `LigneEchec` in the history when given) and gives 1.
int ExecuteTarivue(TModelesBornes Modeles, const std::function<int(TApplicationTarivue &Tarivue)> &Suite, const QString &LigneEchec = QString());
