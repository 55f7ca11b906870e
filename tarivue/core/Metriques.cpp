#include "Metriques.h"

#include "Erreur.h"

#include <QHostAddress>

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Answers take from a few milliseconds (SCANTECH) to about 640 ms (a GEMPSY
// clear screen, 400 ms, then six lines 40 ms apart); past a few seconds a
// kiosk's customer has left.
const prometheus::Histogram::BucketBoundaries LimitesDuree{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 0.65, 0.8, 1, 1.5, 2.5, 5, 10};

// Stops the HTTP server. Its listening thread looks at its stop flag only
// between two waits of 2 s for a connection: connections made meanwhile wake
// it, so a stop or a reload takes milliseconds instead of seconds.
void Arrete(std::unique_ptr<prometheus::Exposer> &Exposeur, const TPointEcoute &Point)
{
    if (!Exposeur)
        return;
    std::atomic<bool> arrete{false};
    std::thread reveil([&arrete, Point] {
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons(Point.Port);
        ::inet_pton(AF_INET, Point.Adresse == QLatin1String("0.0.0.0") ? "127.0.0.1" : Point.Adresse.toLatin1().constData(), &adresse.sin_addr);
        while (!arrete) {
            if (const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); s >= 0) {
                ::connect(s, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse);
                ::close(s);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Exposeur.reset();
    arrete = true;
    reveil.join();
}
} // namespace

QString RaisonPortPris(quint16 Port)
{
    return QStringLiteral("le port %1 est déjà pris par un autre programme").arg(Port);
}

QString RaisonEcouteImpossible(const TPointEcoute &Point)
{
    const int sonde = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sonde < 0)
        return QStringLiteral("aucune socket disponible");
    const int oui = 1;
    ::setsockopt(sonde, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(Point.Port);
    ::inet_pton(AF_INET, Point.Adresse.toLatin1().constData(), &adresse.sin_addr);
    const bool lie = ::bind(sonde, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) == 0;
    const int erreur = errno;
    ::close(sonde);
    if (lie)
        return QString();
    switch (erreur) {
    case EADDRINUSE:
        return RaisonPortPris(Point.Port);
    case EADDRNOTAVAIL:
        return QStringLiteral("l'adresse %1 n'est pas une adresse de cette machine").arg(Point.Adresse);
    case EACCES:
        return QStringLiteral("le port %1 est réservé aux administrateurs").arg(Point.Port);
    default:
        return QString::fromLocal8Bit(::strerror(erreur));
    }
}

TPointEcoute AnalysePointEcoute(const QString &Texte, const QString &Origine)
{
    const qsizetype deuxPoints = Texte.lastIndexOf(QLatin1Char(':'));
    const QString adresse = Texte.left(deuxPoints).trimmed();
    const QString port = deuxPoints < 0 ? QString() : Texte.mid(deuxPoints + 1).trimmed();
    bool nombre = false;
    const uint valeur = port.toUInt(&nombre);
    QHostAddress hote;
    // Dotted quads only: QHostAddress would also read "1" or "0x7f.1".
    const bool pointee = adresse.count(QLatin1Char('.')) == 3 && hote.setAddress(adresse) && hote.protocol() == QAbstractSocket::IPv4Protocol;
    if (deuxPoints < 0 || !pointee || !nombre || valeur < 1 || valeur > 65535)
        throw EErreur(QStringLiteral("%1 vaut \"%2\" : l'adresse des métriques s'écrit ADRESSE:PORT, ADRESSE étant une adresse IPv4 "
                                     "de cette machine (127.0.0.1 pour elle seule, 0.0.0.0 pour toutes) et PORT un port TCP de 1 à 65535")
                          .arg(Origine, Texte));
    return {hote.toString(), static_cast<quint16>(valeur)};
}

namespace
{
// The silent kiosks' gauge, refreshed once a second.
constexpr std::int64_t IntervalleRafraichissementNs = 1000 * Minuterie::NsParMs;
} // namespace

TMetriques::TMetriques(ISourceTemps &Temps)
    : FRegistre(std::make_shared<prometheus::Registry>()), FTemps(Temps), FRafraichissement(Temps.CreeMinuterie([this] {
          RafraichitBornesSilencieuses();
          FRafraichissement->Arme(FTemps.MaintenantNs() + IntervalleRafraichissementNs);
      }))
{
    using namespace prometheus;
    Registry &r = *FRegistre;
    FTramesRecues = &BuildCounter().Name("tarivue_trames_recues_total").Help("Datagrammes reçus des bornes, rejetés compris").Register(r).Add({});
    auto &rejets = BuildCounter().Name("tarivue_trames_rejetees_total").Help("Datagrammes rejetés avant tout traitement, par raison").Register(r);
    FRejetees[static_cast<int>(TRaisonRejet::DuControleur)] = &rejets.Add({{"raison", "controleur"}});
    FRejetees[static_cast<int>(TRaisonRejet::AttentePleine)] = &rejets.Add({{"raison", "attente_pleine"}});
    FRejetees[static_cast<int>(TRaisonRejet::TropLong)] = &rejets.Add({{"raison", "trop_long"}});
    FReponses = &BuildCounter().Name("tarivue_reponses_total").Help("Réponses envoyées en entier aux bornes").Register(r).Add({});
    FCodesInconnus = &BuildCounter().Name("tarivue_codes_inconnus_total").Help("Codes scannés absents de la base des articles").Register(r).Add({});
    FErreursBase = &BuildCounter().Name("tarivue_erreurs_base_total").Help("Recherches d'article en échec sur une erreur de la base").Register(r).Add({});
    auto &rechargements = BuildCounter().Name("tarivue_rechargements_total").Help("Rechargements des paramètres (SIGHUP), par résultat").Register(r);
    FRechargementsReussis = &rechargements.Add({{"resultat", "reussi"}});
    FRechargementsEchoues = &rechargements.Add({{"resultat", "echoue"}});
    FActif = &BuildGauge().Name("tarivue_controleur_actif").Help("1 quand le contrôleur de prix écoute les bornes, 0 sinon").Register(r).Add({});
    FBornesConnues = &BuildGauge().Name("tarivue_bornes_connues").Help("Bornes suivies dont un scan a eu sa réponse (1024 au plus)").Register(r).Add({});
    FBornesSilencieuses = &BuildGauge().Name("tarivue_bornes_silencieuses").Help("Bornes qui ont scanné puis ne donnent plus signe de vie").Register(r).Add({});
    FDureeReponse = &BuildHistogram()
                         .Name("tarivue_duree_reponse_secondes")
                         .Help("Temps entre l'arrivée d'un datagramme et la dernière trame de sa réponse")
                         .Register(r)
                         .Add({}, LimitesDuree);
    FDernierSigne = &BuildGauge().Name("tarivue_borne_dernier_signe_secondes").Help("Heure du dernier datagramme de la borne (secondes depuis 1970, UTC)").Register(r);
    FReponsesBorne = &BuildCounter().Name("tarivue_borne_reponses_total").Help("Réponses envoyées en entier à la borne").Register(r);
}

TMetriques::~TMetriques()
{
    // The HTTP threads stop before the figures they read go.
    if (FPoint)
        Arrete(FExposeur, *FPoint);
}

void TMetriques::TrameRecue()
{
    FTramesRecues->Increment();
}

void TMetriques::TrameRejetee(TRaisonRejet Raison)
{
    FRejetees[static_cast<int>(Raison)]->Increment();
}

TMetriques::TSeriesBorne &TMetriques::Series(const QString &Adresse)
{
    const auto trouve = FBornes.find(Adresse);
    if (trouve != FBornes.end())
        return trouve.value();
    const prometheus::Labels etiquettes{{"borne", Adresse.toStdString()}};
    TSeriesBorne &series = FBornes[Adresse];
    series.DernierSigne = &FDernierSigne->Add(etiquettes);
    series.Reponses = &FReponsesBorne->Add(etiquettes);
    FBornesConnues->Set(static_cast<double>(FBornes.size()));
    return series;
}

void TMetriques::BorneEntendue(const QString &Adresse, std::int64_t MillisecondesEpoque)
{
    Series(Adresse).DernierSigne->Set(static_cast<double>(MillisecondesEpoque) / 1000.0);
}

void TMetriques::ReponseTerminee(const QString &Adresse, std::int64_t DureeNs)
{
    FReponses->Increment();
    // Only a kiosk whose scan was answered has series: a sender of pings or
    // of forged datagrams grows nothing in the monitoring server.
    if (const auto trouve = FBornes.find(Adresse); trouve != FBornes.end())
        trouve->Reponses->Increment();
    FDureeReponse->Observe(static_cast<double>(DureeNs) / 1e9);
}

void TMetriques::BorneOubliee(const QString &Adresse)
{
    const auto trouve = FBornes.find(Adresse);
    if (trouve == FBornes.end())
        return;
    FDernierSigne->Remove(trouve->DernierSigne);
    FReponsesBorne->Remove(trouve->Reponses);
    FBornes.erase(trouve);
    FBornesConnues->Set(static_cast<double>(FBornes.size()));
}

void TMetriques::CodeInconnu()
{
    FCodesInconnus->Increment();
}

void TMetriques::ErreurBase()
{
    FErreursBase->Increment();
}

void TMetriques::Rechargement(bool Reussi)
{
    (Reussi ? FRechargementsReussis : FRechargementsEchoues)->Increment();
}

void TMetriques::Actif(bool EstActif)
{
    FActif->Set(EstActif ? 1 : 0);
}

void TMetriques::LitBornesSilencieuses(std::function<std::size_t()> Compte)
{
    FCompteSilencieuses = std::move(Compte);
}

void TMetriques::RafraichitBornesSilencieuses()
{
    FBornesSilencieuses->Set(FCompteSilencieuses ? static_cast<double>(FCompteSilencieuses()) : 0.0);
}

void TMetriques::Ecoute(const std::optional<TPointEcoute> &Point)
{
    if (Point == FPoint)
        return;
    if (FPoint)
        Arrete(FExposeur, *FPoint);
    FRafraichissement->Arrete();
    FPoint.reset();
    if (!Point)
        return;
    const QString echec = QStringLiteral("Impossible de servir les métriques sur %1 : ").arg(Point->Texte());
    if (const QString raison = RaisonEcouteImpossible(*Point); !raison.isEmpty())
        throw EErreur(echec + raison);
    try {
        // Threads of their own: a scrape is served while the controller
        // answers. Each of the HTTP server's threads serves one connection
        // at a time and waits for its request until the time-out: with
        // ConnexionsMax threads, that many idle or slow clients still leave
        // one free for the monitoring server, and a client that has not sent
        // its request within 2 s is dropped. Past them, connections wait in
        // a bounded queue (then in the system's backlog) for a thread freed
        // within those 2 s. One request per connection (no keep-alive), so an
        // idle scraper holds no thread between scrapes.
        FExposeur = std::make_unique<prometheus::Exposer>(std::vector<std::string>{
            "listening_ports", Point->Texte().toStdString(), "num_threads", std::to_string(ConnexionsMax), "request_timeout_ms", "2000",
            "enable_keep_alive", "no", "connection_queue", std::to_string(ConnexionsMax), "listen_backlog", std::to_string(ConnexionsMax)});
    } catch (const std::exception &) {
        // The library's reason is a generic English sentence.
        throw EErreur(echec + QStringLiteral("le serveur HTTP n'a pas pu démarrer"));
    }
    FExposeur->RegisterCollectable(FRegistre);
    FPoint = Point;
    RafraichitBornesSilencieuses();
    FRafraichissement->Arme(FTemps.MaintenantNs() + IntervalleRafraichissementNs);
}

std::string TMetriques::Page() const
{
    return prometheus::TextSerializer().Serialize(FRegistre->Collect());
}
