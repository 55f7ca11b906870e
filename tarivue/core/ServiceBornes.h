#pragma once

#include "Historique.h"
#include "Minuterie.h"
#include "ObservateurBornes.h"
#include "ProgrammeReponse.h"
#include "SignalementLimite.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// What the window shows of one kiosk heard from.
struct TResumeBorne {
    QString Adresse;
    QString DernierCode;        // the code of its last scan looked up
    QDateTime DerniereActivite; // its last datagram
    int Reponses = 0;           // answers sent to it
    bool Silencieuse = false;   // a scan answered, then silent longer than the delay
};

// Handles one datagram of the kiosk at `Adresse` into `Reponse` (empty then):
// the frames, history lines and pauses of its answer, recorded at once and
// without sleeping. A non-empty datagram always comes here; an empty one (an
// idle ping) only when the kiosk's invitation is due: on every second one, on
// the third after a scan.
class ITraitementBornes
{
public:
    virtual ~ITraitementBornes() = default;
    virtual void Traite(const QString &Adresse, const QByteArray &Octets, TProgrammeReponse &Reponse) = 0;
};

// Sends one frame to a kiosk. Never throws.
class IEmissionBornes
{
public:
    virtual ~IEmissionBornes() = default;
    virtual void Emet(const QString &Adresse, const QString &Trame) = 0;
};

// Every kiosk of the shop served at once, without widget nor socket: the
// table of kiosks heard from, each kiosk's answer schedule played on its own
// timer, what a kiosk sends while its answer is paced (kept in order), the
// idle schedule of empty datagrams, the datagrams of the controller's own
// socket, and the kiosks that fell silent.
//
// The UDP server's reads come to ReceptionTrame; each datagram goes, when it
// is that kiosk's turn, to the handler of the start (ITraitementBornes),
// which fills the answer schedule (frames, history lines, pauses) at once
// and without sleeping; the service then plays the schedule, each frame
// through the emission of the start (IEmissionBornes), a pause counting
// from when the frame before it left. Times come from the source given (the
// steady clock and Qt timers in the program).
class TServiceBornes : public QObject
{
    Q_OBJECT
public:
    // The machine's own addresses (the controller's own datagrams come from
    // one of them), read again every 10 s at most.
    using TAdressesLocales = std::function<QList<QHostAddress>()>;

    // `Historique` and `Temps` must outlive the service. Without
    // `AdressesLocales`, only the loopback addresses are the machine's.
    explicit TServiceBornes(THistorique &Historique, ISourceTemps &Temps = Minuterie::Systeme(), TAdressesLocales AdressesLocales = {});
    ~TServiceBornes() override;

    // Kiosks tracked at most: beyond, one is forgotten for a new sender,
    // which is always served: a sender heard only once before a kiosk heard
    // again, within each an idle one before one mid-answer (its answer cut
    // short), then the longest silent (a silent kiosk as any other).
    static constexpr std::size_t BornesMax = 1024;
    // Datagrams waiting per kiosk at most: beyond, the oldest is dropped.
    static constexpr std::size_t AttenteMax = 64;

    // Serving starts with the handler and the emission of the start (both
    // kept until the next Arrete or Demarre): `PortEcoute` is the
    // controller's listening port (its own datagrams come from it); a kiosk
    // whose scan was answered since the start and then silent
    // `SilenceMinutes` minutes is told once (0: never), those that fall
    // silent within a minute of the last warning in one line at the end of
    // that minute.
    void Demarre(ITraitementBornes &Traitement, IEmissionBornes &Emission, quint16 PortEcoute, int SilenceMinutes);
    // Nothing more leaves: the answers in progress and the datagrams waiting
    // are dropped (the history lines their drivers wrote are kept), the
    // handler and the emission are let go, and the watch of silent kiosks
    // ends until the next start. The table stays.
    void Arrete();
    bool EstDemarre() const { return FDemarre; }

    // Told of every datagram, drop, kiosk heard or forgotten and answer
    // finished from now on; null for none. It must outlive the service.
    void Observe(IObservateurBornes *Observateur) { FObservateur = Observateur; }

    // One received datagram. `PortEmetteur`, when known, lets a datagram from
    // the controller's own listening socket be dropped: answering it would
    // answer itself forever.
    void ReceptionTrame(const QByteArray &Octets, const QString &Emetteur, quint16 PortEmetteur = 0);

    // Datagrams the server dropped before the service saw them, their
    // sender flooding the port (counted, told at most once a minute for all).
    void TramesEcartees(const QString &Emetteur, int Nombre);

    // The kiosks heard from, by address.
    std::vector<TResumeBorne> Bornes() const;
    // Whether an answer to this kiosk is still being paced or waits.
    bool ReponseEnCours(const QString &Adresse) const;
    // Kiosks told silent and not heard since.
    int NombreSilencieuses() const { return FSilencieuses; }

Q_SIGNALS:
    // A kiosk was heard from, answered, or fell silent.
    void BornesModifiees();

private:
    struct TEtatBorne {
        QString Adresse;
        // The idle schedule: every second empty datagram, the third after a
        // scan (see Traite).
        int CompteurPing = 0;
        TProgrammeReponse Reponse;
        bool ReponseEnCours = false;
        // Each with the steady clock of its arrival (the answer's time is
        // counted from it).
        struct TTrameRecue {
            QByteArray Octets;
            std::int64_t RecueNs = 0;
        };
        std::deque<TTrameRecue> Attente;
        std::int64_t RecueNs = 0;         // arrival of the datagram being answered
        std::int64_t DerniereTrameNs = 0; // its answer's last frame so far, 0 before one
        TSignalementLimite Perte;         // its oldest waiting datagrams dropped (one reason)
        QString DernierCode;
        QDateTime DerniereActivite;
        std::int64_t Silence = 0; // steady clock of its last datagram
        // A scan of it answered: ever (the observer follows it from then
        // on), and since the start (its silence is watched).
        bool Suivie = false;
        bool Surveillee = false;
        bool Silencieuse = false;
        int Reponses = 0;
        // Datagrams heard from it, counted up to 2: a sender heard only once
        // is the first whose answer a full table cuts short.
        int Trames = 0;
        std::unique_ptr<IMinuterie> Minuterie;
    };

    // The kiosk's state, a new one if need be (another forgotten when the
    // table is full).
    TEtatBorne &EtatBorne(const QString &Adresse);
    void Oublie(TEtatBorne &Borne);
    // Handles the datagram, then those that wait, as long as each answer is
    // complete at once.
    void Traite(TEtatBorne &Borne, QByteArray Octets, std::int64_t RecueNs);
    // Plays what is due of the kiosk's answer; true when it is complete.
    bool JoueReponse(TEtatBorne &Borne);
    void SuiteReponse(TEtatBorne &Borne);
    bool VientDuControleur(const QString &Emetteur, quint16 PortEmetteur);
    // Marks the kiosks silent for the delay, tells them (grouped, at most
    // one line a minute), then waits for the next one.
    void Veille();
    void SurveilleSilence(TEtatBorne &Borne);
    void SignaleSilences();
    void Signale(TSignalementLimite &Signalement, const QString &Raison, const QString &Texte);

    THistorique &FHistorique;
    ITraitementBornes *FTraitement = nullptr;
    IEmissionBornes *FEmission = nullptr;
    ISourceTemps &FTemps;
    IObservateurBornes *FObservateur = nullptr;
    bool FDemarre = false;
    quint16 FPortEcoute = 0;
    std::int64_t FDelaiSilence = 0; // ns, 0: never
    int FSilenceMinutes = 0;
    int FSilencieuses = 0;
    std::unique_ptr<IMinuterie> FVeille;
    // Kiosks found silent and not told yet, in the order they fell silent,
    // and when the last silence line was written (steady clock, ns).
    std::vector<QString> FSilencesNonDites;
    std::optional<std::int64_t> FSilencesDitesA;
    std::map<QString, std::unique_ptr<TEtatBorne>> FBornes;
    // Warnings at most once a minute: kiosks heard again after their silence
    // was told, and answers cut short by a full table (any address), each
    // one reason for all senders; own datagrams by sender (the machine's own
    // addresses only, so few).
    TSignalementLimite FSignalements;
    TSignalementLimite FTramesDuControleur;
    // Datagrams dropped by the server's per-sender queues (a flood, forged
    // addresses): the first told at once, the others of the minute counted
    // (addresses, datagrams, the first five addresses named) and told in
    // one line when the minute ends.
    struct TEcartees {
        std::optional<std::int64_t> DitesA; // steady clock, ns
        QSet<QString> Adresses;             // not told yet, 2,048 at most
        std::vector<QString> Nommees;       // the first of them
        qint64 AutresAdresses = 0;          // beyond the 2,048
        qint64 Trames = 0;
    } FEcartees;
    std::unique_ptr<IMinuterie> FEcarteesAChaqueMinute;
    void SignaleEcartees();
    TAdressesLocales FLitAdressesLocales;
    QList<QHostAddress> FAdressesLocales;
    std::int64_t FAdressesLuesA = 0;
    bool FAdressesLues = false;
};
