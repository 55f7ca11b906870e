#pragma once

#include "Borne.h"
#include "CodesInconnus.h"
#include "ConfigurationTarivue.h"
#include "ElementsEnService.h"
#include "Historique.h"
#include "Metriques.h"
#include "PreparationService.h"
#include "ProgrammeReponse.h"
#include "ServeurUDP.h"
#include "ServiceBornes.h"
#include "TraitementBorne.h"
#include "UDataModule.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The controller, without any widget: the lifecycle alone — start and stop,
// the retry of a locked base, the reload and "Appliquer" — on the
// configuration it holds (TConfigurationTarivue: command line, folders,
// settings files and their checks). The window shows its state and forwards
// clicks.
//
// A start, a reload, `--controle` and "Appliquer" share one preparation
// (PrepareService); a start or a reload then puts the prepared value in
// service at once: the handler of the start (TTraitementBorne: the driver and
// its lookup) and the emission over the UDP server (TEmissionUDP), both given
// to the kiosk service (TServiceBornes), which the server hands each
// datagram to. A scan goes server -> kiosk service -> handler -> driver ->
// service -> server, and never through the controller.
class TControleurBorne : public QObject
{
    Q_OBJECT
public:
    // `DataModule` must outlive the controller; `Modeles` are the kiosk
    // models it serves (ModelesBornes(), or a test's); `Temps` paces the
    // answers and the retries (tests move a clock of their own).
    TControleurBorne(TDM &DataModule, TModelesBornes Modeles, ISourceTemps &Temps = Minuterie::Systeme());
    ~TControleurBorne() override;

    // Reads the command line (arguments without the program name), the folders,
    // the settings and the preferences, and opens the database. Shows the
    // warning and returns false when the dossier code is missing. Throws
    // EErreur when the dossier folder cannot be used, and when a settings file
    // exists but cannot be read (naming the file and the reason).
    bool InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme);

    // What the controller is told to do; what the window changes here counts
    // from the next start (the search mode at once).
    TConfigurationTarivue &Configuration() { return FConfiguration; }
    const TConfigurationTarivue &Configuration() const { return FConfiguration; }

    // Open the table, create the driver, bind the port. Throw EErreur; what was
    // done before a failure stays done. A kiosk type or search mode outside
    // its range, a driver whose settings could not be read and a port of the
    // settings file outside 1 to 65535 are refused first, naming the key and
    // the value; a port another controller listens on is refused too.
    void DemarrerControleur();
    void ArreterControleur();
    bool EstActif() const { return FServeur.EstActif(); }

    // The start button: stops when running, starts otherwise; a failure is
    // shown as a warning.
    void BasculeControleur();
    // The start of "-A": as the start button, except that a database locked by
    // another program, and a listening port another program holds, are
    // retried every DelaiReessaiMs until the start succeeds, with one
    // history line a minute instead of a warning.
    void DemarrageAutomatique();
    static constexpr int DelaiReessaiMs = 5000;
    // A start or a reload waits for a locked database.
    bool ReessaiEnCours() const { return FReessai->EstArmee(); }
    // The end of the program (a confirmed close, SIGTERM, SIGINT): tells it
    // once in the history with its `Cause`, then stops when running; a
    // failure is shown.
    void Quitte(const QString &Cause);

    // SIGHUP: re-reads "QUILLON.INI", the kiosk settings and the preferences
    // and, when the controller runs or "-A" asked for it, checks everything a
    // start needs with them (kiosk type and search mode, the driver's
    // settings and ports, the dossier's database, the listening port bound)
    // before anything running is touched. Taken, the controller restarts on
    // them (the same listening port keeps its socket, so no datagram is
    // lost). Refused, the controller keeps serving on the settings in force
    // and the history says why: false then. A database locked by another
    // program is not a refusal: the old settings keep serving and the reload
    // is tried again every DelaiReessaiMs (ReessaiEnCours) until it is taken
    // or refused.
    bool RechargeParametres();
    // What a reload would refuse now, checked as RechargeParametres checks
    // before a start, with nothing running touched (a stopped controller
    // stays stopped): the reason, or nothing when a reload would take the
    // settings, a database locked by another program included. The address
    // of the figures is checked as a start checks it, except that a port
    // already held is not refused (the running controller holds its own).
    // Taken, `Resume` receives what would run (model, ports, base and its
    // articles, figures) and `Avertissements` the unknown keys.
    std::optional<QString> ControleRechargement(QString *Resume = nullptr, QStringList *Avertissements = nullptr);

    // "Appliquer": the two choices, checked with the kiosk type's driver
    // settings and ports, then saved; they count from then on (the kiosk type
    // at the next start). Throws EErreur saying why when they are refused or
    // cannot be saved: the choices in force and the file stay as they were.
    void Appliquer(std::uint8_t TypeBorneChoisi, std::uint8_t TypeRechercheChoisi);

    // The kiosks heard from since the start, by address.
    std::vector<TResumeBorne> Bornes() const { return FService.Bornes(); }
    quint16 PortEcouteActif() const { return FServeur.PortLocal(); }
    THistorique &Historique() { return FHistorique; }
    // The codes scanned and not found while the controller runs (nothing
    // while it is stopped).
    TCodesInconnus *CodesInconnus() const { return FTraitement ? FTraitement->CodesInconnus() : nullptr; }

Q_SIGNALS:
    // What an answer shows in the window's four display fields.
    void ChampsVisuModifies(const TChampsVisu &Champs);
    // The controller started or stopped.
    void EtatModifie();
    // The settings were read again (the kiosk type and search mode may differ).
    void ParametresRecharges();
    // A kiosk was heard from or answered.
    void BornesModifiees();

private:
    // The tests' look inside (tests/commun/SondeControleur.h).
    friend struct TSondeControleur;

    // A reload's reading: "QUILLON.INI", the settings and the preferences
    // into a configuration and a data module of their own (the base opened,
    // without waiting for a lock while the old settings serve), then, when a
    // start follows, PrepareService on them.
    TPreparationService PrepareRechargement(TDM &Dm, bool Demarrage);
    // Puts the prepared value in service, once the port is bound; the
    // history tells what runs (a reload's own line tells what changed).
    void MetEnService(TPreparationService Preparation, bool Rechargement = false);
    // What a start put in service let go: the answers in progress dropped,
    // the unknown codes written.
    void RetireDuService();
    // A reload, first or retried: see RechargeParametres.
    bool Recharge();
    void AnnuleReessai();
    // Appends a time-stamped line to the history. Never throws.
    void AlimenteHistorique(const QString &Chaine);
    // A locked base or a port held, told once a minute at most.
    void SignaleVerrou(const QString &Ligne);

    TDM &FDM;
    TConfigurationTarivue FConfiguration;
    // The figures for a monitoring server, served from the start where the
    // configuration says (and kept served while the controller is stopped).
    TMetriques FMetriques;
    TServeurUDP FServeur;
    THistorique FHistorique;
    ISourceTemps &FTemps;
    std::unique_ptr<IMinuterie> FReessai;
    bool FRechargementEnAttente = false; // what FReessai retries: a reload, else a start
    // The locked base or port a start or reload waits for: told once a
    // minute, at once again after a success or a reload asked for.
    TSignalementLimite FSignalVerrou;
    QString FDossierProgramme;
    TElementsEnService FElementsEnService; // as the last start or reload told them
    quint16 FPortEcoute = 0;               // of the last start (a type without driver keeps it)
    bool FFinAnnoncee = false;
    TErreursSignalees FErreursSignalees{FTemps}; // of the lookups, from one start to the next
    // What a start put in service, until the stop.
    std::unique_ptr<TTraitementBorne> FTraitement;
    std::unique_ptr<TEmissionUDP> FEmission;
    // Last: its timers go first, before the server and the history they use.
    TServiceBornes FService;
};
