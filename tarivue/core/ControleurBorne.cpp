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
const QString MessageRechargement = QStringLiteral("Une exception est survenue lors du rechargement des paramètres -> ");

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

TControleurBorne::TControleurBorne(TDM &DataModule, TFabriqueBorne Fabrique)
    : FDM(DataModule), FFabrique(std::move(Fabrique))
{
    connect(&FServeur, &TServeurUDP::DatagrammeRecu, this,
            [this](const QByteArray &Octets, const QString &Emetteur, quint16 Port) { ReceptionTrame(Octets, Emetteur, Port); });
    FReessai.setSingleShot(true);
    connect(&FReessai, &QTimer::timeout, this, [this] {
        if (FRechargementEnAttente)
            Recharge();
        else
            DemarrageAutomatique();
    });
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
    quint16 port = PortEcoute;
    std::unique_ptr<TBorne> borne = PreparePilote(*this, FDM.FichierParametresBorne(), FDM.F_Article.get(), port);
    FServeur.Active(port);
    MetEnService(std::move(borne), port);
}

std::unique_ptr<TBorne> TControleurBorne::PreparePilote(const TConfigurationTarivue &Configuration, const QString &FichierParametres,
                                                        IMagasinArticles *Article, quint16 &Port)
{
    Configuration.Verifie(FichierParametres);
    if (Article == nullptr)
        throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
    Article->Ouvre();
    return CreePilote(Configuration.TypeDeBorne, FichierParametres, Port);
}

std::unique_ptr<TBorne> TControleurBorne::CreePilote(std::uint8_t Type, const QString &FichierParametres, quint16 &Port)
{
    // The driver reads its settings from the same file: one that cannot be
    // read must not give it the defaults.
    TFichierIni(FichierParametres).VerifieLisible();
    std::unique_ptr<TBorne> borne = FFabrique ? FFabrique(Type) : nullptr;
    if (borne) {
        if (!borne->InitialisationOK(this, FichierParametres))
            throw EErreur(QStringLiteral("Les paramètres de la borne n'ont pas pu être lus (voir l'historique)"));
        // Ports of the settings file: never cut to 16 bits, never 0.
        if (!borne->ClePortEcoute().isEmpty())
            Ports::PortParametre(borne->ClePortEcoute(), borne->PortEcoute, FichierParametres);
        if (!borne->ClePortEmission().isEmpty())
            Ports::PortParametre(borne->ClePortEmission(), borne->PortEmission, FichierParametres);
        Port = static_cast<quint16>(borne->PortEcoute);
    }
    return borne;
}

void TControleurBorne::MetEnService(std::unique_ptr<TBorne> Borne, quint16 Port)
{
    FBorne = std::move(Borne);
    PortEcoute = Port;
    FAdressesLuesA = 0;
    // Counted beside the article base, which this controller only reads.
    FCodesInconnus = std::make_unique<TCodesInconnus>(CheminCodesInconnus(QDir(FDM.Chemin_Fichiers).filePath(QString::fromLatin1(TDM::FichierBase))),
                                                      [this](const QString &Texte) { AlimenteHistorique(Texte); });
    AlimenteHistorique(QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(FServeur.PortLocal()));
    Q_EMIT EtatModifie();
}

void TControleurBorne::ArreterControleur()
{
    AnnuleReessai();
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

void TControleurBorne::AnnuleReessai()
{
    FReessai.stop();
    FRechargementEnAttente = false;
}

void TControleurBorne::BasculeControleur()
{
    // A failed stop is told as a stop, a failed start as a start.
    const bool arret = FServeur.EstActif();
    AnnuleReessai();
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
    AnnuleReessai();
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
    AnnuleReessai();
    if (!FServeur.EstActif())
        return;
    try {
        ArreterControleur();
    } catch (const std::exception &e) {
        Boites::Avertissement(MessageArret + MessageDe(e));
    }
}

void TControleurBorne::PrepareRechargement(TConfigurationTarivue &Configuration, TDM &Dm, bool Demarrage, std::unique_ptr<TBorne> &Borne,
                                           quint16 &Port)
{
    Configuration.LitDossiers(Dm, FDossierProgramme);
    Configuration.LitParametres(Dm.FichierParametresBorne());
    Configuration.LitPreferences(Dm.Chemin_Fichiers);
    Dm.OuvreBase();
    // The event loop serves the settings in force meanwhile: a locked base
    // is not waited for but tried again later.
    if (FServeur.EstActif())
        Dm.F_Article->AttenteVerrouOuverture(0);
    if (Demarrage)
        Borne = PreparePilote(Configuration, Dm.FichierParametresBorne(), Dm.F_Article.get(), Port);
}

bool TControleurBorne::RechargeParametres()
{
    AlimenteHistorique(QStringLiteral("Rechargement des paramètres"));
    FDernierSignalVerrou = QDateTime();
    return Recharge();
}

bool TControleurBorne::Recharge()
{
    const bool actif = FServeur.EstActif();
    const bool demarrage = actif || DemarrerBornePrixAuto;
    const bool reessaiDeRechargement = FRechargementEnAttente;
    FRechargementEnAttente = false;
    // Read and checked aside: what runs is not touched until all of it is
    // taken.
    TConfigurationTarivue configuration = *this;
    TDM dm;
    std::unique_ptr<TBorne> borne;
    quint16 port = PortEcoute;
    try {
        PrepareRechargement(configuration, dm, demarrage, borne, port);
        if (demarrage)
            FServeur.Active(port); // the old port, if another, goes once this one is held
    } catch (const EBaseVerrouillee &e) {
        const QDateTime maintenant = Horloge::Maintenant();
        if (!FDernierSignalVerrou.isValid() || FDernierSignalVerrou.secsTo(maintenant) >= SecondesEntreSignalements) {
            FDernierSignalVerrou = maintenant;
            AlimenteHistorique(MessageRechargement + e.Message
                               + QStringLiteral(" (%1 ; nouvel essai toutes les %2 secondes)")
                                     .arg(actif ? QStringLiteral("les paramètres en service sont gardés d'ici là") : QStringLiteral("le contrôleur démarrera ensuite"))
                                     .arg(DelaiReessaiMs / 1000));
        }
        FRechargementEnAttente = true;
        FReessai.start(DelaiReessaiMs);
        return true;
    } catch (const std::exception &e) {
        AlimenteHistorique(MessageRechargement + MessageDe(e) + QStringLiteral(" (les paramètres en service sont gardés)"));
        // A reload that waited for the base is given up; a start that waited
        // for it goes on waiting, on the settings in force.
        if (reessaiDeRechargement && actif)
            FReessai.stop();
        return false;
    }

    FReessai.stop();
    FDernierSignalVerrou = QDateTime();
    if (actif) {
        // The answers of the old driver in progress are dropped, as at a stop.
        for (auto &[adresse, etat] : FBornes)
            Oublie(*etat);
        FCodesInconnus.reset(); // writes what it still holds
        FBorne.reset();
        try {
            if (FDM.F_Article)
                FDM.F_Article->Ferme();
        } catch (const std::exception &e) {
            AlimenteHistorique(MessageArret + MessageDe(e));
        }
    }
    static_cast<TConfigurationTarivue &>(*this) = configuration;
    FDM.Chemin_Application = dm.Chemin_Application;
    FDM.Chemin_Fichiers = dm.Chemin_Fichiers;
    FDM.F_Article = std::move(dm.F_Article);
    if (demarrage)
        MetEnService(std::move(borne), port);
    Q_EMIT ParametresRecharges();
    Q_EMIT EtatModifie();
    return true;
}

std::optional<QString> TControleurBorne::ControleRechargement()
{
    TConfigurationTarivue configuration = *this;
    TDM dm;
    std::unique_ptr<TBorne> borne;
    quint16 port = PortEcoute;
    try {
        PrepareRechargement(configuration, dm, true, borne, port);
    } catch (const EBaseVerrouillee &) {
        return std::nullopt;
    } catch (const std::exception &e) {
        return MessageDe(e);
    }
    return std::nullopt;
}

void TControleurBorne::Appliquer(std::uint8_t TypeBorneChoisi, std::uint8_t TypeRechercheChoisi)
{
    TConfigurationTarivue configuration = *this;
    configuration.TypeDeBorne = TypeBorneChoisi;
    configuration.TypeDeRecherche = TypeRechercheChoisi;
    const QString fichier = FDM.FichierParametresBorne();
    try {
        // What the next start will need of the settings file, checked now
        // (the database and the port bound are the start's business).
        configuration.Verifie(fichier);
        quint16 port = PortEcoute;
        CreePilote(TypeBorneChoisi, fichier, port);
        configuration.EcritParametres(fichier);
    } catch (const std::exception &e) {
        throw EErreur(QStringLiteral("Les choix ne sont pas appliqués, ceux en service sont gardés -> ") + MessageDe(e));
    }
    TypeDeBorne = TypeBorneChoisi;
    TypeDeRecherche = TypeRechercheChoisi;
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
        const QString texte = CodePage::DepuisOctetsBruts(Octets);
        AdresseIPEmetteur = Borne.Adresse;
        if (!texte.isEmpty()) {
            Borne.CompteurPing = -1;
            if (ModeDebug)
                AlimenteHistorique(QStringLiteral("Trame recu -> ") + TexteLisible(texte));
            // A failure the driver did not catch (a database error, which
            // RechercheArticle has told the history) is dropped: the kiosk
            // gets no more of this answer and its next datagram is handled.
            FBorneCourante = &Borne;
            try {
                if (FBorne)
                    FBorne->AnalyseTrame(texte);
            } catch (...) {
            }
            FBorneCourante = nullptr;
        } else if (Borne.CompteurPing <= 0) {
            ++Borne.CompteurPing;
        } else {
            FBorneCourante = &Borne;
            try {
                if (TypeDeBorne == BorneGEMPSY && FBorne)
                    FBorne->AfficheInvite();
            } catch (...) {
            }
            FBorneCourante = nullptr;
            Borne.CompteurPing = 0;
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

bool TControleurBorne::RechercheArticle(const QString &Code)
{
    if (!FDM.F_Article)
        throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
    // The kiosk gets what a failed lookup gives it; the history gets the
    // reason.
    if (FBorneCourante != nullptr)
        FBorneCourante->DernierCode = Code;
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
    if (FBorneCourante != nullptr)
        FBorneCourante->Reponse.AjouteTrame(Chaine);
    else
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
    // A driver's line keeps its place among the frames of its answer.
    if (FBorneCourante != nullptr)
        FBorneCourante->Reponse.AjouteLigne(Chaine);
    else
        FHistorique.Ajoute(Chaine);
}

void TControleurBorne::EffaceChampsVisu()
{
    ECodeProduit.clear();
    ELibelleProduit.clear();
    EPrixProduit.clear();
    EPrixPromo.clear();
    Q_EMIT ChampsVisuModifies();
}

void TControleurBorne::EanCalculeDernierDigit(QString &Code) const
{
    ::EanCalculeDernierDigit(Code, Preferences);
}

void TControleurBorne::Pause(int Millisecondes)
{
    if (FBorneCourante != nullptr)
        FBorneCourante->Reponse.AjoutePause(Millisecondes);
}
