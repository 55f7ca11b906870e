#include "ControleurBorne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FichierIni.h"
#include "Messages.h"
#include "PortReseau.h"
#include "UDataModule.h"

#include <QDir>
#include <QNetworkInterface>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace
{
const QString MessageDemarrage = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ");
const QString MessageArret = QStringLiteral("Une exception est survenue lors de l'arrêt du contrôleur de prix -> ");

// How long the same database error stays out of the history after it was
// written there.
constexpr qint64 SecondesEntreSignalements = 60;

constexpr std::int64_t NsParMs = 1000000;

// Own-datagram warnings tracked at most (one per sender address).
constexpr qsizetype TramesDuControleurMax = 64;

std::int64_t MaintenantNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

TControleurBorne::TControleurBorne(TDM &DataModule, TModelesBornes LModeles)
    : FDM(DataModule)
{
    Modeles = std::move(LModeles);
    connect(&FServeur, &TServeurUDP::DatagrammeRecu, this,
            [this](const QByteArray &Octets, const QString &Emetteur, quint16 Port) { ReceptionTrame(Octets, Emetteur, Port); });
    FReessai.setSingleShot(true);
    connect(&FReessai, &QTimer::timeout, this, &TControleurBorne::DemarrageAutomatique);
}

TControleurBorne::~TControleurBorne()
{
    // The kiosks' timers go before the server and the history they use.
    FBornes.clear();
}

bool TControleurBorne::InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme)
{
    if (!LitLigneDeCommande(Arguments)) {
        Boites::Avertissement(QStringLiteral("Veuillez renseigner le code du dossier -> -DCODE_DOSSIER"));
        return false;
    }
    FDossierProgramme = DossierProgramme;
    LitDossiers(FDM, FDossierProgramme);
    ChargeConfiguration();
    LitPreferences(FDM.Chemin_Fichiers);
    AdresseIPEmetteur.clear();
    FDM.OuvreBase();
    return true;
}

void TControleurBorne::ChargeConfiguration()
{
    LitParametres(FDM.FichierParametresBorne());
}

void TControleurBorne::SauveConfiguration()
{
    EcritParametres(FDM.FichierParametresBorne());
}

void TControleurBorne::DemarrerControleur()
{
    Verifie(FDM.FichierParametresBorne());
    if (!FDM.F_Article)
        throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
    FDM.F_Article->Ouvre();

    // The driver reads its settings from the same file: one that cannot be
    // read must not give it the defaults.
    TFichierIni(FDM.FichierParametresBorne()).VerifieLisible();
    FModele = ModeleDeValeur(Modeles, TypeDeBorne);
    FBorne = FModele != nullptr && FModele->CreeBorne ? FModele->CreeBorne() : nullptr;
    if (FBorne) {
        QStringList lignes;
        const bool lu = FBorne->InitialisationOK(FDM.FichierParametresBorne(), lignes);
        for (const QString &ligne : lignes)
            AlimenteHistorique(ligne);
        if (!lu)
            throw EErreur(QStringLiteral("Les paramètres de la borne n'ont pas pu être lus (voir l'historique)"));
        // Ports of the settings file: never cut to 16 bits, never 0.
        const QString fichier = FDM.FichierParametresBorne();
        if (!FBorne->ClePortEcoute().isEmpty())
            Ports::PortParametre(FBorne->ClePortEcoute(), FBorne->PortEcoute, fichier);
        if (!FBorne->ClePortEmission().isEmpty())
            Ports::PortParametre(FBorne->ClePortEmission(), FBorne->PortEmission, fichier);
        PortEcoute = static_cast<quint16>(FBorne->PortEcoute);
    }
    FServeur.Active(PortEcoute);
    FAdressesLuesA = 0;
    // Counted beside the article base, which this controller only reads.
    FCodesInconnus = std::make_unique<TCodesInconnus>(CheminCodesInconnus(QDir(FDM.Chemin_Fichiers).filePath(QString::fromLatin1(TDM::FichierBase))),
                                                      [this](const QString &Texte) { AlimenteHistorique(Texte); });
    AlimenteHistorique(QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(FServeur.PortLocal()));
    Q_EMIT EtatModifie();
}

void TControleurBorne::ArreterControleur()
{
    FReessai.stop();
    if (FServeur.EstActif()) {
        // Nothing more leaves: the answers in progress and the datagrams
        // waiting are dropped, the history lines their drivers wrote are kept.
        for (auto &[adresse, borne] : FBornes)
            Oublie(*borne);
        FServeur.Desactive();
        FCodesInconnus.reset(); // writes what it still holds
        if (FDM.F_Article)
            FDM.F_Article->Ferme();
        FBorne.reset();
    }
    Q_EMIT EtatModifie();
}

void TControleurBorne::BasculeControleur()
{
    // A failed stop is told as a stop, a failed start as a start.
    const bool arret = FServeur.EstActif();
    FReessai.stop();
    try {
        if (arret)
            ArreterControleur();
        else
            DemarrerControleur();
    } catch (const std::exception &e) {
        Boites::Avertissement((arret ? MessageArret : MessageDemarrage) + MessageDe(e));
    }
    Q_EMIT EtatModifie();
}

void TControleurBorne::DemarrageAutomatique()
{
    FReessai.stop();
    if (FServeur.EstActif())
        return;
    try {
        DemarrerControleur();
        FDernierSignalVerrou = QDateTime();
    } catch (const EBaseVerrouillee &e) {
        const QDateTime maintenant = Horloge::Maintenant();
        if (!FDernierSignalVerrou.isValid() || FDernierSignalVerrou.secsTo(maintenant) >= SecondesEntreSignalements) {
            FDernierSignalVerrou = maintenant;
            AlimenteHistorique(MessageDemarrage + e.Message
                               + QStringLiteral(" (nouvel essai toutes les %1 secondes)").arg(DelaiReessaiMs / 1000));
        }
        FReessai.start(DelaiReessaiMs);
    } catch (const std::exception &e) {
        Boites::Avertissement(MessageDemarrage + MessageDe(e));
    }
    Q_EMIT EtatModifie();
}

void TControleurBorne::Quitte()
{
    FReessai.stop();
    if (!FServeur.EstActif())
        return;
    try {
        ArreterControleur();
    } catch (const std::exception &e) {
        Boites::Avertissement(MessageArret + MessageDe(e));
    }
}

bool TControleurBorne::RechargeParametres()
{
    const bool actif = FServeur.EstActif();
    AlimenteHistorique(QStringLiteral("Rechargement des paramètres"));
    bool reussi = true;
    try {
        if (actif)
            ArreterControleur();
        LitDossiers(FDM, FDossierProgramme);
        ChargeConfiguration();
        LitPreferences(FDM.Chemin_Fichiers);
        FDM.OuvreBase();
        if (actif || DemarrerBornePrixAuto)
            DemarrerControleur();
    } catch (const std::exception &e) {
        AlimenteHistorique(QStringLiteral("Une exception est survenue lors du rechargement des paramètres -> ") + MessageDe(e));
        reussi = false;
    }
    Q_EMIT ParametresRecharges();
    Q_EMIT EtatModifie();
    return reussi;
}

void TControleurBorne::Appliquer(std::uint8_t TypeBorneChoisi, std::uint8_t TypeRechercheChoisi)
{
    TypeDeBorne = TypeBorneChoisi;
    TypeDeRecherche = TypeRechercheChoisi;
    SauveConfiguration();
}

void TControleurBorne::ReceptionTrame(const QByteArray &Octets, const QString &Emetteur, quint16 PortEmetteur)
{
    if (VientDuControleur(Emetteur, PortEmetteur)) {
        const QDateTime maintenant = Horloge::Maintenant();
        // Bounded even if the machine's addresses change often.
        if (FTramesDuControleur.size() >= TramesDuControleurMax)
            for (auto i = FTramesDuControleur.begin(); i != FTramesDuControleur.end();)
                i = i.value().Oubliable(maintenant) ? FTramesDuControleur.erase(i) : std::next(i);
        if (FTramesDuControleur.size() < TramesDuControleurMax || FTramesDuControleur.contains(Emetteur))
            Signale(FTramesDuControleur[Emetteur],
                    QStringLiteral("Trame ignorée : elle vient du contrôleur lui-même (%1, port %2)").arg(Emetteur).arg(PortEmetteur));
        return;
    }
    TEtatBorne *etat = EtatBorne(Emetteur);
    if (etat == nullptr) {
        Signale(FTablePleine, QStringLiteral("Trame ignorée : les %1 bornes suivies attendent toutes la fin de leur réponse (nouvel émetteur %2)").arg(BornesMax).arg(Emetteur));
        return;
    }
    TEtatBorne &borne = *etat;
    borne.DerniereActivite = Horloge::Maintenant();
    borne.Silence = MaintenantNs();
    if (borne.ReponseEnCours || !borne.Attente.empty()) {
        // Handled once the answer in progress is complete, as a kiosk that
        // waited in the socket would be.
        if (borne.Attente.size() >= AttenteMax) {
            borne.Attente.pop_front();
            Signale(borne.Perte, QStringLiteral("La borne %1 envoie plus vite qu'elle n'est servie : ses trames les plus "
                                                "anciennes en attente sont ignorées (%2 au plus)")
                                     .arg(borne.Adresse)
                                     .arg(AttenteMax));
        }
        borne.Attente.push_back(Octets);
    } else {
        Traite(borne, Octets);
    }
    Q_EMIT BornesModifiees();
}

bool TControleurBorne::VientDuControleur(const QString &Emetteur, quint16 PortEmetteur)
{
    if (PortEmetteur == 0 || PortEmetteur != FServeur.PortLocal())
        return false;
    // The machine's addresses, read again now and then (an address may come
    // or go while the controller runs).
    const std::int64_t maintenant = MaintenantNs();
    if (FAdressesLuesA == 0 || maintenant - FAdressesLuesA > 10000 * NsParMs) {
        FAdressesLocales = QNetworkInterface::allAddresses();
        FAdressesLuesA = maintenant;
    }
    const QHostAddress emetteur(Emetteur);
    return emetteur == QHostAddress(QHostAddress::LocalHost) || emetteur == QHostAddress(QHostAddress::LocalHostIPv6)
        || std::find(FAdressesLocales.begin(), FAdressesLocales.end(), emetteur) != FAdressesLocales.end();
}

TControleurBorne::TEtatBorne *TControleurBorne::EtatBorne(const QString &Adresse)
{
    const auto trouve = FBornes.find(Adresse);
    if (trouve != FBornes.end())
        return trouve->second.get();
    if (FBornes.size() >= BornesMax) {
        // Only an idle kiosk is forgotten: cutting an answer short would leave
        // a real kiosk with part of its screen.
        auto plusAncienne = FBornes.end();
        for (auto it = FBornes.begin(); it != FBornes.end(); ++it) {
            const TEtatBorne &b = *it->second;
            if (!b.ReponseEnCours && b.Attente.empty() && (plusAncienne == FBornes.end() || b.Silence < plusAncienne->second->Silence))
                plusAncienne = it;
        }
        if (plusAncienne == FBornes.end())
            return nullptr;
        Oublie(*plusAncienne->second);
        FBornes.erase(plusAncienne);
    }
    auto borne = std::make_unique<TEtatBorne>();
    borne->Adresse = Adresse;
    borne->Minuterie = std::make_unique<QTimer>();
    borne->Minuterie->setSingleShot(true);
    borne->Minuterie->setTimerType(Qt::PreciseTimer);
    TEtatBorne *etat = borne.get();
    connect(borne->Minuterie.get(), &QTimer::timeout, this, [this, etat] { SuiteReponse(*etat); });
    return FBornes.emplace(Adresse, std::move(borne)).first->second.get();
}

void TControleurBorne::Oublie(TEtatBorne &Borne)
{
    Borne.Minuterie->stop();
    for (const QString &ligne : Borne.Reponse.Abandonne())
        FHistorique.Ajoute(ligne);
    Borne.ReponseEnCours = false;
    Borne.Attente.clear();
}

void TControleurBorne::Traite(TEtatBorne &Borne, QByteArray Octets)
{
    for (;;) {
        AdresseIPEmetteur = Borne.Adresse;
        if (!Octets.isEmpty()) {
            Borne.CompteurPing = -1;
            Repond(Borne.Adresse, Octets, Borne.Reponse);
        } else if (Borne.CompteurPing <= 0) {
            ++Borne.CompteurPing;
        } else {
            Repond(Borne.Adresse, Octets, Borne.Reponse);
            Borne.CompteurPing = 0;
        }
        if (Borne.Reponse.CodeRecherche) {
            Borne.DernierCode = *Borne.Reponse.CodeRecherche;
            Borne.Reponse.CodeRecherche.reset();
        }
        Q_EMIT ChampsVisuModifies();
        const bool repond = std::any_of(Borne.Reponse.Etapes().begin(), Borne.Reponse.Etapes().end(),
                                        [](const TProgrammeReponse::TEtape &e) { return e.Genre == TProgrammeReponse::TEtape::Trame; });
        if (repond)
            ++Borne.Reponses;
        Borne.ReponseEnCours = true;
        if (!JoueReponse(Borne) || Borne.Attente.empty())
            return;
        Octets = std::move(Borne.Attente.front());
        Borne.Attente.pop_front();
    }
}

bool TControleurBorne::JoueReponse(TEtatBorne &Borne)
{
    const std::int64_t echeance = Borne.Reponse.Joue(
        MaintenantNs(), [&](const TProgrammeReponse::TEtape &Etape) {
            if (Etape.Genre == TProgrammeReponse::TEtape::Trame)
                EmetTrame(Borne.Adresse, Etape.Texte);
            else
                FHistorique.Ajoute(Etape.Texte);
        },
        MaintenantNs);
    if (echeance < 0) {
        Borne.ReponseEnCours = false;
        return true;
    }
    // Whole milliseconds, rounded up. A timer that still fires a little early
    // plays nothing and is armed again for the rest.
    const std::int64_t reste = echeance - MaintenantNs();
    Borne.Minuterie->start(static_cast<int>(std::max<std::int64_t>(0, (reste + NsParMs - 1) / NsParMs)));
    return false;
}

void TControleurBorne::SuiteReponse(TEtatBorne &Borne)
{
    if (!FServeur.EstActif())
        return;
    if (!JoueReponse(Borne))
        return;
    Q_EMIT BornesModifiees();
    if (Borne.Attente.empty())
        return;
    QByteArray suivant = std::move(Borne.Attente.front());
    Borne.Attente.pop_front();
    Traite(Borne, std::move(suivant));
}

std::vector<TResumeBorne> TControleurBorne::Bornes() const
{
    std::vector<TResumeBorne> bornes;
    bornes.reserve(FBornes.size());
    for (const auto &[adresse, borne] : FBornes)
        bornes.push_back({adresse, borne->DernierCode, borne->DerniereActivite, borne->Reponses});
    return bornes;
}

bool TControleurBorne::ReponseEnCours(const QString &Adresse) const
{
    const auto trouve = FBornes.find(Adresse);
    return trouve != FBornes.end() && (trouve->second->ReponseEnCours || !trouve->second->Attente.empty());
}

void TControleurBorne::Repond(const QString &Adresse, const QByteArray &Octets, TProgrammeReponse &Reponse)
{
    AdresseIPEmetteur = Adresse;
    try {
        if (Octets.isEmpty()) {
            if (FBorne && FModele != nullptr && FModele->InviteAuRepos)
                FBorne->AfficheInvite(Reponse);
            return;
        }
        const QString texte = CodePage::DepuisOctetsBruts(Octets);
        if (ModeDebug)
            AlimenteHistorique(QStringLiteral("Trame recu -> ") + TexteLisible(texte));
        if (FBorne)
            FBorne->AnalyseTrame(texte, *this, Reponse);
    } catch (...) {
    }
}

bool TControleurBorne::RechercheArticle(const QString &Code)
{
    if (!FDM.F_Article)
        throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
    // The kiosk gets what a failed lookup gives it; the history gets the
    // reason.
    try {
        if (FDM.F_Article->Actualise())
            AlimenteHistorique(QStringLiteral("La base des articles a été remplacée : elle est rouverte"));
        const bool trouve = ::RechercheArticle(*this, *FDM.F_Article, TypeDeRecherche, Preferences, Code);
        FDisparitionSignalee = false;
        // Counted under the code it is filed under, so that a price or
        // weight barcode is one code whatever its price.
        if (!trouve && FCodesInconnus)
            FCodesInconnus->Enregistre(Article_Code_Barre_Normalise.isEmpty() ? Code : Article_Code_Barre_Normalise);
        return trouve;
    } catch (const std::exception &e) {
        SignaleErreurBase(e);
        throw;
    }
}

void TControleurBorne::SignaleErreurBase(const std::exception &Erreur)
{
    const QString raison = MessageDe(Erreur);
    if (dynamic_cast<const EBaseDisparue *>(&Erreur) != nullptr) {
        if (!FDisparitionSignalee)
            AlimenteHistorique(QStringLiteral("Une exception est survenue lors de la recherche de l'article -> ") + raison);
        FDisparitionSignalee = true;
        return;
    }
    const QDateTime maintenant = Horloge::Maintenant();
    // Reasons older than a minute are forgotten, so the table stays small.
    for (auto i = FErreursSignalees.begin(); i != FErreursSignalees.end();)
        i = i.value().secsTo(maintenant) >= SecondesEntreSignalements ? FErreursSignalees.erase(i) : std::next(i);
    if (FErreursSignalees.contains(raison))
        return;
    FErreursSignalees.insert(raison, maintenant);
    AlimenteHistorique(QStringLiteral("Une exception est survenue lors de la recherche de l'article -> ") + raison);
}

void TControleurBorne::Signale(TSignalementLimite &Signalement, const QString &Texte)
{
    if (const std::optional<QString> ligne = Signalement.Signale(Texte, Horloge::Maintenant()))
        FHistorique.Ajoute(*ligne);
}

void TControleurBorne::EnvoyerTrame(const QString &Chaine)
{
    EmetTrame(AdresseIPEmetteur, Chaine);
}

void TControleurBorne::EmetTrame(const QString &Adresse, const QString &Chaine)
{
    try {
        if (!FBorne)
            throw EErreur(QStringLiteral("Aucun pilote de borne actif"));
        FServeur.Envoie(CodePage::VersAscii7(Chaine), Adresse, static_cast<quint16>(FBorne->PortEmission));
        if (ModeDebug)
            FHistorique.Ajoute(QStringLiteral("Emission trame à la borne de prix -> ") + TexteLisible(Chaine));
    } catch (const std::exception &e) {
        FHistorique.Ajoute(QStringLiteral("Une exception lors emission trame à la borne de prix -> ") + MessageDe(e));
    }
}

void TControleurBorne::AlimenteHistorique(const QString &Chaine)
{
    FHistorique.Ajoute(Chaine);
}

void TControleurBorne::EanCalculeDernierDigit(QString &Code) const
{
    ::EanCalculeDernierDigit(Code, Preferences);
}
