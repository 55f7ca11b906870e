#pragma once

#include "Minuterie.h"
#include "ObservateurBornes.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prometheus
{
class Counter;
class Exposer;
class Gauge;
class Histogram;
class Registry;
template <typename T>
class Family;
} // namespace prometheus

// Where the figures are served: an IPv4 address of this machine (0.0.0.0 for
// every address) and a TCP port.
struct TPointEcoute {
    QString Adresse;
    quint16 Port = 0;
    QString Texte() const { return Adresse + QLatin1Char(':') + QString::number(Port); }
    bool operator==(const TPointEcoute &) const = default;
};

// "ADRESSE:PORT", as the command line and the settings file give it. Throws
// EErreur naming `Origine` (where the text was read) when it is not an IPv4
// address followed by a port from 1 to 65535.
TPointEcoute AnalysePointEcoute(const QString &Texte, const QString &Origine);

// Why the address cannot be listened on, asked of the system with a socket
// bound as the HTTP server binds its own; empty when it can. RaisonPortPris
// is the reason when another socket holds the port.
QString RaisonEcouteImpossible(const TPointEcoute &Point);
QString RaisonPortPris(quint16 Port);

// The controller's figures for a monitoring server, served over HTTP at
// /metrics in the Prometheus text format once Ecoute is given an address.
// The kiosk service (as its observer) and the controller report their events
// through the one-line calls below, on the controller's thread; each is a few
// atomic operations (a new kiosk also takes a lock the scrape shares), so
// counting never waits for a scrape. The page is written by the library's
// HTTP threads from those atomic values, so a scrape never delays an answer
// either.
class TMetriques final : public IObservateurBornes
{
public:
    // Connections the figures' server serves at once, each for at most 2 s
    // before its request is read.
    static constexpr int ConnexionsMax = 128;

    // `Temps` gives the timer of the silent kiosks' gauge, refreshed every
    // second while the figures are served.
    explicit TMetriques(ISourceTemps &Temps = Minuterie::Systeme());
    ~TMetriques() override;
    TMetriques(const TMetriques &) = delete;
    TMetriques &operator=(const TMetriques &) = delete;

    // IObservateurBornes
    void TrameRecue() override;
    void TrameRejetee(TRaisonRejet Raison) override;
    void BorneEntendue(const QString &Adresse, std::int64_t MillisecondesEpoque) override;
    void ReponseTerminee(const QString &Adresse, std::int64_t DureeNs) override;
    // Its series go.
    void BorneOubliee(const QString &Adresse) override;

    void CodeInconnu();
    void ErreurBase();
    void Rechargement(bool Reussi);
    void Actif(bool EstActif);

    // How many of the kiosks tracked are silent, asked on the controller's
    // thread once a second while the figures are served (and at each
    // Ecoute). Without it, none are.
    void LitBornesSilencieuses(std::function<std::size_t()> Compte);
    void RafraichitBornesSilencieuses();

    // Serves the figures at this address, or stops serving them. Nothing is
    // done when it is already the address served. Throws EErreur, in French,
    // when the address cannot be listened on (port taken, address not of
    // this machine); the address served before is then no longer served.
    void Ecoute(const std::optional<TPointEcoute> &Point);
    std::optional<TPointEcoute> PointEcoute() const { return FPoint; }

    // The page a scrape gets, written here (the benchmark's measure of a
    // scrape without the network).
    std::string Page() const;

private:
    struct TSeriesBorne {
        prometheus::Gauge *DernierSigne = nullptr;
        prometheus::Counter *Reponses = nullptr;
    };
    TSeriesBorne &Series(const QString &Adresse);

    std::shared_ptr<prometheus::Registry> FRegistre;
    prometheus::Counter *FTramesRecues;
    prometheus::Counter *FRejetees[3];
    prometheus::Counter *FReponses;
    prometheus::Counter *FCodesInconnus;
    prometheus::Counter *FErreursBase;
    prometheus::Counter *FRechargementsReussis;
    prometheus::Counter *FRechargementsEchoues;
    prometheus::Gauge *FActif;
    prometheus::Gauge *FBornesConnues;
    prometheus::Gauge *FBornesSilencieuses;
    prometheus::Histogram *FDureeReponse;
    prometheus::Family<prometheus::Gauge> *FDernierSigne;
    prometheus::Family<prometheus::Counter> *FReponsesBorne;
    // The controller's kiosks, each with its series (its thread only).
    QHash<QString, TSeriesBorne> FBornes;
    std::function<std::size_t()> FCompteSilencieuses;
    ISourceTemps &FTemps;
    std::unique_ptr<IMinuterie> FRafraichissement;
    std::unique_ptr<prometheus::Exposer> FExposeur;
    std::optional<TPointEcoute> FPoint;
};
