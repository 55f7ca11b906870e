#include "ServiceBornes.h"

#include "DateHeure.h"

#include <algorithm>
#include <limits>

namespace
{
using Minuterie::NsParMs;

// Own-datagram warnings tracked at most (one per sender address).
constexpr qsizetype TramesDuControleurMax = 64;

// How long the machine's addresses are trusted before they are read again
// (an address may come or go while the controller runs).
constexpr std::int64_t RelectureAdressesNs = 10000 * NsParMs;

// Silence lines at most one a minute; one names this many kiosks at most.
constexpr std::int64_t IntervalleSilencesNs = 60 * 1000 * NsParMs;
constexpr std::size_t SilencesNommees = 5;
// Senders of dropped datagrams told apart within a minute; beyond, counted.
constexpr qsizetype EcarteesSuiviesMax = 2048;

// The longest silence delay: a week, far beyond any shop's need, and the
// instants it gives stay within the clock's range.
constexpr int SilenceMinutesMax = 7 * 24 * 60;
} // namespace

TServiceBornes::TServiceBornes(THistorique &Historique, ISourceTemps &Temps, TAdressesLocales AdressesLocales)
    : FHistorique(Historique), FTemps(Temps),
      FVeille(Temps.CreeMinuterie([this] { Veille(); })),
      FEcarteesAChaqueMinute(Temps.CreeMinuterie([this] { SignaleEcartees(); }))
{
    FLitAdressesLocales = std::move(AdressesLocales);
}

TServiceBornes::~TServiceBornes()
{
    // The kiosks' timers go before the rest they use.
    FBornes.clear();
}

void TServiceBornes::Demarre(ITraitementBornes &Traitement, IEmissionBornes &Emission, quint16 PortEcoute, int SilenceMinutes)
{
    FDemarre = true;
    FTraitement = &Traitement;
    FEmission = &Emission;
    FPortEcoute = PortEcoute;
    FSilencesDitesA.reset();
    FAdressesLues = false;
    FSilenceMinutes = std::clamp(SilenceMinutes, 0, SilenceMinutesMax);
    FDelaiSilence = static_cast<std::int64_t>(FSilenceMinutes) * 60 * 1000 * NsParMs;
}

void TServiceBornes::Arrete()
{
    FDemarre = false;
    FVeille->Arrete();
    FTraitement = nullptr;
    FEmission = nullptr;
    for (auto &[adresse, borne] : FBornes) {
        Oublie(*borne);
        borne->Surveillee = false;
        borne->Silencieuse = false;
    }
    FSilencieuses = 0;
    FSilencesNonDites.clear();
}

void TServiceBornes::ReceptionTrame(const QByteArray &Octets, const QString &Emetteur, quint16 PortEmetteur)
{
    if (FObservateur)
        FObservateur->TrameRecue();
    if (VientDuControleur(Emetteur, PortEmetteur)) {
        if (FObservateur)
            FObservateur->TrameRejetee(TRaisonRejet::DuControleur);
        // Bounded even if the machine's addresses change often.
        if (FTramesDuControleur.Taille() >= TramesDuControleurMax)
            FTramesDuControleur.Elague(FTemps.MaintenantNs());
        if (FTramesDuControleur.Taille() < TramesDuControleurMax || FTramesDuControleur.Contient(Emetteur))
            Signale(FTramesDuControleur, Emetteur,
                    QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même (%1, port %2)").arg(Emetteur).arg(PortEmetteur));
        return;
    }
    TEtatBorne &borne = EtatBorne(Emetteur);
    if (borne.Trames < 2)
        ++borne.Trames;
    borne.DerniereActivite = Horloge::Maintenant();
    borne.Silence = FTemps.MaintenantNs();
    if (FObservateur && borne.Suivie)
        FObservateur->BorneEntendue(borne.Adresse, borne.DerniereActivite.toMSecsSinceEpoch());
    if (borne.Silencieuse) {
        borne.Silencieuse = false;
        --FSilencieuses;
        const auto nonDite = std::find(FSilencesNonDites.begin(), FSilencesNonDites.end(), borne.Adresse);
        if (nonDite != FSilencesNonDites.end())
            FSilencesNonDites.erase(nonDite);
        else if (const std::optional<QString> ligne = FSignalements.Signale(QStringLiteral("retour"), QStringLiteral("La borne %1 donne de nouveau signe de vie").arg(borne.Adresse), FTemps.MaintenantNs()))
            FHistorique.Ajoute(*ligne, TPriorite::Notice);
    }
    SurveilleSilence(borne);

    if (borne.ReponseEnCours || !borne.Attente.empty()) {
        // Handled once the answer in progress is complete, as a kiosk that
        // waited in the socket would be.
        if (borne.Attente.size() >= AttenteMax) {
            borne.Attente.pop_front();
            if (FObservateur)
                FObservateur->TrameRejetee(TRaisonRejet::AttentePleine);
            Signale(borne.Perte, QStringLiteral("perte"), QStringLiteral("La borne %1 envoie plus vite qu'elle n'est servie : ses trames les plus "
                                                                         "anciennes en attente sont ignorées (%2 au plus)")
                                                              .arg(borne.Adresse)
                                                              .arg(AttenteMax));
        }
        borne.Attente.push_back({Octets, borne.Silence});
    } else {
        Traite(borne, Octets, borne.Silence);
    }
    Q_EMIT BornesModifiees();
}

void TServiceBornes::TramesEcartees(const QString &Emetteur, int Nombre)
{
    for (int i = 0; FObservateur && i < Nombre; ++i) {
        FObservateur->TrameRecue();
        FObservateur->TrameRejetee(TRaisonRejet::AttentePleine);
    }
    const QString emetteur = Emetteur.isEmpty() ? QStringLiteral("un émetteur parmi des milliers") : Emetteur;
    const std::int64_t maintenant = FTemps.MaintenantNs();
    if (!FEcartees.DitesA || (maintenant - *FEcartees.DitesA >= IntervalleSilencesNs && FEcartees.Trames == 0)) {
        FEcartees.DitesA = maintenant;
        FHistorique.Ajoute(QStringLiteral("Trame ignorée : %1 envoie plus vite que le contrôleur ne sert chaque adresse à son tour "
                                          "(ses trames les plus anciennes en attente sont ignorées)")
                               .arg(emetteur));
        return;
    }
    FEcartees.Trames += Nombre;
    if (!FEcartees.Adresses.contains(emetteur)) {
        if (FEcartees.Adresses.size() >= EcarteesSuiviesMax) {
            ++FEcartees.AutresAdresses;
        } else {
            FEcartees.Adresses.insert(emetteur);
            if (FEcartees.Nommees.size() < SilencesNommees)
                FEcartees.Nommees.push_back(emetteur);
        }
    }
    if (!FEcarteesAChaqueMinute->EstArmee())
        FEcarteesAChaqueMinute->Arme(*FEcartees.DitesA + IntervalleSilencesNs);
}

void TServiceBornes::SignaleEcartees()
{
    if (FEcartees.Trames == 0)
        return;
    const qint64 adresses = FEcartees.Adresses.size() + FEcartees.AutresAdresses;
    QStringList nommees;
    for (const QString &adresse : FEcartees.Nommees)
        nommees << adresse;
    FHistorique.Ajoute(QStringLiteral("Trames ignorées en 1 min : %1 adresse(s) envoient plus vite que le contrôleur ne sert chaque adresse à "
                                      "son tour, %2 trame(s) parmi les plus anciennes en attente ignorées ; %3 %4")
                           .arg(adresses)
                           .arg(FEcartees.Trames)
                           .arg(adresses > static_cast<qint64>(nommees.size()) ? QStringLiteral("dont") : QStringLiteral("adresses :"),
                                nommees.join(QStringLiteral(", "))));
    FEcartees.DitesA = FTemps.MaintenantNs();
    FEcartees.Adresses.clear();
    FEcartees.Nommees.clear();
    FEcartees.AutresAdresses = 0;
    FEcartees.Trames = 0;
}

bool TServiceBornes::VientDuControleur(const QString &Emetteur, quint16 PortEmetteur)
{
    if (PortEmetteur == 0 || PortEmetteur != FPortEcoute)
        return false;
    const std::int64_t maintenant = FTemps.MaintenantNs();
    if (!FAdressesLues || maintenant - FAdressesLuesA > RelectureAdressesNs) {
        FAdressesLocales = FLitAdressesLocales ? FLitAdressesLocales() : QList<QHostAddress>();
        FAdressesLuesA = maintenant;
        FAdressesLues = true;
    }
    const QHostAddress emetteur(Emetteur);
    return emetteur == QHostAddress(QHostAddress::LocalHost) || emetteur == QHostAddress(QHostAddress::LocalHostIPv6)
        || std::find(FAdressesLocales.begin(), FAdressesLocales.end(), emetteur) != FAdressesLocales.end();
}

TServiceBornes::TEtatBorne &TServiceBornes::EtatBorne(const QString &Adresse)
{
    const auto trouve = FBornes.find(Adresse);
    if (trouve != FBornes.end())
        return *trouve->second;
    if (FBornes.size() >= BornesMax) {
        // The least useful entry is forgotten: a sender heard only once (a
        // one-shot sender, the forged addresses of a flood) before a kiosk
        // heard again, so a kiosk that scans repeatedly keeps its place;
        // within each, an idle one before one mid-answer (whose answer is
        // cut short), then the longest silent (for one heard once, the one
        // whose answer began longest ago). A new sender is never refused: a
        // new kiosk is always answered.
        const auto moinsUtile = [](const TEtatBorne &A, const TEtatBorne &B) {
            const auto rang = [](const TEtatBorne &b) {
                return std::pair{(b.Trames > 1 ? 2 : 0) + (b.ReponseEnCours || !b.Attente.empty() ? 1 : 0), b.Silence};
            };
            return rang(A) < rang(B);
        };
        auto oubliee = FBornes.begin();
        for (auto it = std::next(FBornes.begin()); it != FBornes.end(); ++it)
            if (moinsUtile(*it->second, *oubliee->second))
                oubliee = it;
        if (oubliee->second->ReponseEnCours || !oubliee->second->Attente.empty())
            Signale(FSignalements, QStringLiteral("table pleine"),
                    QStringLiteral("Table des bornes pleine (%1 bornes suivies) : la réponse en cours à %2 est interrompue pour servir le nouvel émetteur %3")
                        .arg(BornesMax)
                        .arg(oubliee->first, Adresse));
        Oublie(*oubliee->second);
        if (oubliee->second->Silencieuse) {
            --FSilencieuses;
            std::erase(FSilencesNonDites, oubliee->first);
        }
        if (FObservateur)
            FObservateur->BorneOubliee(oubliee->first);
        FBornes.erase(oubliee);
    }
    auto borne = std::make_unique<TEtatBorne>();
    borne->Adresse = Adresse;
    TEtatBorne *etat = borne.get();
    borne->Minuterie = FTemps.CreeMinuterie([this, etat] { SuiteReponse(*etat); });
    return *FBornes.emplace(Adresse, std::move(borne)).first->second;
}

void TServiceBornes::Oublie(TEtatBorne &Borne)
{
    Borne.Minuterie->Arrete();
    for (const QString &ligne : Borne.Reponse.Abandonne())
        FHistorique.Ajoute(ligne);
    Borne.ReponseEnCours = false;
    Borne.Attente.clear();
}

void TServiceBornes::Traite(TEtatBorne &Borne, QByteArray Octets, std::int64_t RecueNs)
{
    for (;;) {
        Borne.RecueNs = RecueNs;
        Borne.DerniereTrameNs = 0;
        // The previous answer is complete: a new schedule for this one.
        Borne.Reponse = TProgrammeReponse();
        bool traitee = true;
        if (!Octets.isEmpty())
            Borne.CompteurPing = -1;
        else if (Borne.CompteurPing <= 0) {
            ++Borne.CompteurPing;
            traitee = false;
        } else {
            Borne.CompteurPing = 0;
        }
        if (traitee) {
            if (FTraitement)
                FTraitement->Traite(Borne.Adresse, Octets, Borne.Reponse);
            if (Borne.Reponse.CodeRecherche)
                Borne.DernierCode = *Borne.Reponse.CodeRecherche;
            const auto &etapes = Borne.Reponse.Etapes();
            const bool trame =
                std::any_of(etapes.begin(), etapes.end(), [](const TProgrammeReponse::TEtape &e) { return e.Genre == TProgrammeReponse::TEtape::Trame; });
            if (trame)
                ++Borne.Reponses;
            // A scan looked up or answered: a kiosk, not a stray sender nor
            // a forged ping, whose figures and silence are followed.
            if (!Octets.isEmpty() && (trame || Borne.Reponse.CodeRecherche)) {
                if (!Borne.Suivie && FObservateur)
                    FObservateur->BorneEntendue(Borne.Adresse, Borne.DerniereActivite.toMSecsSinceEpoch());
                Borne.Suivie = true;
                Borne.Surveillee = true;
                SurveilleSilence(Borne);
            }
        }
        Borne.ReponseEnCours = true;
        if (!JoueReponse(Borne) || Borne.Attente.empty())
            return;
        Octets = std::move(Borne.Attente.front().Octets);
        RecueNs = Borne.Attente.front().RecueNs;
        Borne.Attente.pop_front();
    }
}

bool TServiceBornes::JoueReponse(TEtatBorne &Borne)
{
    const auto horloge = [this] { return FTemps.MaintenantNs(); };
    const std::int64_t echeance = Borne.Reponse.Joue(
        FTemps.MaintenantNs(), [&](const TProgrammeReponse::TEtape &Etape) {
            if (Etape.Genre == TProgrammeReponse::TEtape::Trame) {
                if (FEmission)
                    FEmission->Emet(Borne.Adresse, Etape.Texte);
                Borne.DerniereTrameNs = FTemps.MaintenantNs();
            } else {
                FHistorique.Ajoute(Etape.Texte);
            }
        },
        horloge);
    if (echeance < 0) {
        Borne.ReponseEnCours = false;
        if (FObservateur && Borne.DerniereTrameNs != 0)
            FObservateur->ReponseTerminee(Borne.Adresse, Borne.DerniereTrameNs - Borne.RecueNs);
        return true;
    }
    Borne.Minuterie->Arme(echeance);
    return false;
}

void TServiceBornes::SuiteReponse(TEtatBorne &Borne)
{
    if (!FDemarre)
        return;
    if (!JoueReponse(Borne))
        return;
    Q_EMIT BornesModifiees();
    if (Borne.Attente.empty())
        return;
    TEtatBorne::TTrameRecue suivante = std::move(Borne.Attente.front());
    Borne.Attente.pop_front();
    Traite(Borne, std::move(suivante.Octets), suivante.RecueNs);
}

void TServiceBornes::SurveilleSilence(TEtatBorne &Borne)
{
    // The watch armed already waits for an earlier instant: a silence ends
    // later than those of the kiosks heard before, and the next silence line
    // is due within the minute, never beyond the delay (a minute or more).
    if (FDemarre && FDelaiSilence > 0 && Borne.Surveillee && !Borne.Silencieuse && !FVeille->EstArmee())
        FVeille->Arme(Borne.Silence + FDelaiSilence);
}

void TServiceBornes::Veille()
{
    if (!FDemarre || FDelaiSilence <= 0)
        return;
    const std::int64_t maintenant = FTemps.MaintenantNs();
    std::int64_t prochaine = std::numeric_limits<std::int64_t>::max();
    bool changement = false;
    for (auto &[adresse, borne] : FBornes) {
        if (!borne->Surveillee || borne->Silencieuse)
            continue;
        const std::int64_t echeance = borne->Silence + FDelaiSilence;
        if (echeance > maintenant) {
            prochaine = std::min(prochaine, echeance);
            continue;
        }
        borne->Silencieuse = true;
        ++FSilencieuses;
        changement = true;
        FSilencesNonDites.push_back(adresse);
    }
    if (!FSilencesNonDites.empty()) {
        if (!FSilencesDitesA || maintenant - *FSilencesDitesA >= IntervalleSilencesNs)
            SignaleSilences();
        else
            prochaine = std::min(prochaine, *FSilencesDitesA + IntervalleSilencesNs);
    }
    if (prochaine != std::numeric_limits<std::int64_t>::max())
        FVeille->Arme(prochaine);
    if (changement)
        Q_EMIT BornesModifiees();
}

void TServiceBornes::SignaleSilences()
{
    FSilencesDitesA = FTemps.MaintenantNs();
    const QString minutes = QString::number(FSilenceMinutes);
    if (FSilencesNonDites.size() == 1) {
        const QString &adresse = FSilencesNonDites.front();
        FHistorique.Ajoute(QStringLiteral("La borne %1 ne donne plus signe de vie depuis %2 min (dernier code : %3)")
                               .arg(adresse, minutes, TexteLisible(FBornes.at(adresse)->DernierCode)),
                           TPriorite::Avertissement);
    } else {
        QStringList premieres;
        for (std::size_t i = 0; i < FSilencesNonDites.size() && i < SilencesNommees; ++i)
            premieres << FSilencesNonDites[i];
        const bool toutes = FSilencesNonDites.size() <= SilencesNommees;
        FHistorique.Ajoute(QStringLiteral("%1 bornes ne donnent plus signe de vie depuis %2 min%3 %4")
                               .arg(QString::number(FSilencesNonDites.size()), minutes, toutes ? QStringLiteral(" :") : QStringLiteral(", dont"),
                                    premieres.join(QStringLiteral(", "))),
                           TPriorite::Avertissement);
    }
    FSilencesNonDites.clear();
}

std::vector<TResumeBorne> TServiceBornes::Bornes() const
{
    std::vector<TResumeBorne> bornes;
    bornes.reserve(FBornes.size());
    for (const auto &[adresse, borne] : FBornes)
        bornes.push_back({adresse, borne->DernierCode, borne->DerniereActivite, borne->Reponses, borne->Silencieuse});
    return bornes;
}

bool TServiceBornes::ReponseEnCours(const QString &Adresse) const
{
    const auto trouve = FBornes.find(Adresse);
    return trouve != FBornes.end() && (trouve->second->ReponseEnCours || !trouve->second->Attente.empty());
}

void TServiceBornes::Signale(TSignalementLimite &Signalement, const QString &Raison, const QString &Texte)
{
    if (const std::optional<QString> ligne = Signalement.Signale(Raison, Texte, FTemps.MaintenantNs()))
        FHistorique.Ajoute(*ligne);
}
