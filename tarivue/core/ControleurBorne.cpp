#include "ControleurBorne.h"

#include "Erreur.h"
#include "FichierIni.h"
#include "Messages.h"
#include "PortReseau.h"
#include "UDataModule.h"
#include "Version.h"

#include <QDir>

namespace
{
const QString MessageDemarrage = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ");
const QString MessageArret = QStringLiteral("Une exception est survenue lors de l'arrêt du contrôleur de prix -> ");
const QString MessageRechargement = QStringLiteral("Une exception est survenue lors du rechargement des paramètres -> ");

// How long the same database error stays out of the history after it was
// written there.
constexpr qint64 SecondesEntreSignalements = 60;

QString Radicaux(const std::array<QString, 9> &Liste)
{
    QStringList actifs;
    for (const QString &radical : Liste)
        if (!radical.isEmpty())
            actifs << radical;
    return actifs.isEmpty() ? QStringLiteral("aucun") : actifs.join(QLatin1Char(' '));
}
} // namespace

TControleurBorne::TElements TControleurBorne::Elements(const TConfigurationTarivue &Configuration, TDM &Dm, const TBorne *Borne,
                                                       quint16 Port, const std::optional<TPointEcoute> &Metriques)
{
    const TModeleBorne *modele = ModeleDeValeur(Configuration.Modeles, Configuration.TypeDeBorne);
    std::optional<qint64> articles;
    if (Dm.F_Article && Dm.F_Article->EstOuvert())
        articles = Dm.F_Article->NombreArticles();
    const TPreferences &p = Configuration.Preferences;
    return {
        {QStringLiteral("dossier"), Configuration.CodeDossier},
        {QStringLiteral("modèle"), modele ? modele->Nom : QStringLiteral("aucun")},
        {QStringLiteral("recherche"), QString::number(Configuration.TypeDeRecherche)},
        {QStringLiteral("port d'écoute"), QString::number(Port)},
        {QStringLiteral("port des bornes"), Borne ? QString::number(Borne->PortEmission) : QStringLiteral("aucun")},
        {QStringLiteral("base"), QDir::toNativeSeparators(QDir(Dm.Chemin_Fichiers).filePath(QString::fromLatin1(TDM::FichierBase)))},
        {QStringLiteral("articles"), articles ? QString::number(*articles) : QStringLiteral("?")},
        {QStringLiteral("métriques"), Metriques ? Metriques->Texte() : QStringLiteral("non servies")},
        {QStringLiteral("silence signalé après"), QStringLiteral("%1 min").arg(Configuration.SilenceBorneMinutes)},
        {QStringLiteral("EAN13"), p.Pref_Norme_EAN13 ? QStringLiteral("oui") : QStringLiteral("non")},
        {QStringLiteral("EAN8"), p.Pref_Norme_EAN8 ? QStringLiteral("oui") : QStringLiteral("non")},
        {QStringLiteral("radicaux prix"), Radicaux(p.Pref_Radicaux_Code_Prix)},
        {QStringLiteral("radicaux poids"), Radicaux(p.Pref_Radicaux_Code_Poids)},
    };
}

QString TControleurBorne::Resume(const TElements &Elements)
{
    QStringList parties;
    for (const auto &[nom, valeur] : Elements)
        parties << nom + QLatin1Char(' ') + valeur;
    return parties.join(QStringLiteral(", "));
}

QString TControleurBorne::Changements(const TElements &Avant, const TElements &Apres)
{
    QStringList parties;
    for (std::size_t i = 0; i < Apres.size(); ++i)
        if (i >= Avant.size() || Avant[i].second != Apres[i].second)
            parties << QStringLiteral("%1 %2 -> %3").arg(Apres[i].first, i < Avant.size() ? Avant[i].second : QString(), Apres[i].second);
    return parties.isEmpty() ? QStringLiteral("rien n'a changé") : parties.join(QStringLiteral(", "));
}

TControleurBorne::TControleurBorne(TDM &DataModule, TModelesBornes LModeles, ISourceTemps &Temps)
    : FDM(DataModule), FTemps(Temps), FReessai(Temps.CreeMinuterie([this] {
          if (FRechargementEnAttente)
              Recharge();
          else
              DemarrageAutomatique();
      })),
      FService(FHistorique, Temps)
{
    Modeles = std::move(LModeles);
    connect(&FServeur, &TServeurUDP::DatagrammeRecu, &FService, &TServiceBornes::ReceptionTrame);
    connect(this, &TControleurBorne::ChampsVisuModifies, this, [this](const TChampsVisu &Champs) { FChampsAffiches.Applique(Champs); });
    connect(&FService, &TServiceBornes::BornesModifiees, this, &TControleurBorne::BornesModifiees);
    // Dropped unread by the server, so never seen by the service.
    connect(&FServeur, &TServeurUDP::DatagrammeTropLong, this, [this] {
        FMetriques.TrameRecue();
        FMetriques.TrameRejetee(TRaisonRejet::TropLong);
    });
    connect(&FServeur, &TServeurUDP::DatagrammesEcartes, this, [this](const QString &Emetteur, int Nombre) { FService.TramesEcartees(Emetteur, Nombre); });
    FService.Observe(&FMetriques);
    FMetriques.LitBornesSilencieuses([this] { return static_cast<std::size_t>(FService.NombreSilencieuses()); });
}

TControleurBorne::~TControleurBorne() = default;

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
    FMetriques.Ecoute(PointEcouteMetriques(FDM.FichierParametresBorne()));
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
    const TModeleBorne *modele = ModeleDeValeur(Modeles, Type);
    std::unique_ptr<TBorne> borne = modele != nullptr && modele->CreeBorne ? modele->CreeBorne() : nullptr;
    if (borne) {
        QStringList lignes;
        const bool lu = borne->InitialisationOK(FichierParametres, lignes);
        // The failure's own line (the last) goes into the refusal's message.
        const QString echec = !lu && !lignes.isEmpty() ? lignes.takeLast() : QString();
        for (const QString &ligne : lignes)
            AlimenteHistorique(ligne);
        if (!lu)
            throw EErreur(QStringLiteral("Les paramètres de la borne n'ont pas pu être lus -> ")
                          + (echec.isEmpty() ? QStringLiteral("voir l'historique") : echec));
        // Ports of the settings file: never cut to 16 bits, never 0.
        if (!borne->ClePortEcoute().isEmpty())
            Ports::PortParametre(borne->ClePortEcoute(), borne->PortEcoute, FichierParametres);
        if (!borne->ClePortEmission().isEmpty())
            Ports::PortParametre(borne->ClePortEmission(), borne->PortEmission, FichierParametres);
        Port = static_cast<quint16>(borne->PortEcoute);
    }
    return borne;
}

void TControleurBorne::MetEnService(std::unique_ptr<TBorne> Borne, quint16 Port, bool Rechargement)
{
    const TModeleBorne *modele = ModeleDeValeur(Modeles, TypeDeBorne);
    PortEcoute = Port;
    FEmission = std::make_unique<TEmissionUDP>(FServeur, FHistorique, Borne ? std::optional<quint16>(static_cast<quint16>(Borne->PortEmission)) : std::nullopt,
                                               ModeDebug);
    // Counted beside the article base, which this controller only reads.
    auto codesInconnus = std::make_unique<TCodesInconnus>(CheminCodesInconnus(QDir(FDM.Chemin_Fichiers).filePath(QString::fromLatin1(TDM::FichierBase))),
                                                          [this](const QString &Texte) { AlimenteHistorique(Texte); });
    FTraitement = std::make_unique<TTraitementBorne>(std::move(Borne), modele != nullptr && modele->InviteAuRepos, ModeDebug, FHistorique,
                                                     TRechercheBorne(FDM, *this, FHistorique, FMetriques, std::move(codesInconnus)));
    connect(FTraitement.get(), &TTraitementBorne::ChampsVisuModifies, this, &TControleurBorne::ChampsVisuModifies);
    FService.Demarre(*FTraitement, *FEmission, FServeur.PortLocal(), SilenceBorneMinutes);
    FElementsEnService = Elements(*this, FDM, FTraitement->Borne(), FServeur.PortLocal(), FMetriques.PointEcoute());
    // A reload tells what changed instead.
    if (!Rechargement)
        AlimenteHistorique(QStringLiteral("Démarrage du contrôleur de prix : Quillon %1, %2").arg(QLatin1String(VersionQuillon), Resume(FElementsEnService)));
    for (const QString &avertissement : AvertissementsParametres + Preferences.Avertissements)
        AlimenteHistorique(avertissement);
    AlimenteHistorique(QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(FServeur.PortLocal()));
    FMetriques.Actif(true);
    Q_EMIT EtatModifie();
}

void TControleurBorne::ArreterControleur()
{
    AnnuleReessai();
    if (FServeur.EstActif()) {
        // Nothing more leaves.
        FService.Arrete();
        FServeur.Desactive();
        FTraitement.reset(); // the unknown codes write what they still hold
        FEmission.reset();
        if (FDM.F_Article)
            FDM.F_Article->Ferme();
    }
    FMetriques.Actif(false);
    Q_EMIT EtatModifie();
}

void TControleurBorne::AnnuleReessai()
{
    FReessai->Arrete();
    FRechargementEnAttente = false;
}

void TControleurBorne::BasculeControleur()
{
    // A failed stop is told as a stop, a failed start as a start.
    const bool arret = FServeur.EstActif();
    AnnuleReessai();
    try {
        if (arret) {
            AlimenteHistorique(QStringLiteral("Arrêt du contrôleur de prix : bouton de la fenêtre"));
            ArreterControleur();
        } else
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
    // What another program holds for a while (the base locked by an import,
    // the port by a program that ends) is waited for.
    const auto reessaie = [this](const EErreur &e) {
        const QDateTime maintenant = Horloge::Maintenant();
        if (!FDernierSignalVerrou.isValid() || FDernierSignalVerrou.secsTo(maintenant) >= SecondesEntreSignalements) {
            FDernierSignalVerrou = maintenant;
            AlimenteHistorique(MessageDemarrage + e.Message
                               + QStringLiteral(" (nouvel essai toutes les %1 secondes)").arg(DelaiReessaiMs / 1000));
        }
        FReessai->Arme(FTemps.MaintenantNs() + DelaiReessaiMs * Minuterie::NsParMs);
    };
    try {
        DemarrerControleur();
        FDernierSignalVerrou = QDateTime();
    } catch (const EBaseVerrouillee &e) {
        reessaie(e);
    } catch (const EPortOccupe &e) {
        reessaie(e);
    } catch (const std::exception &e) {
        Boites::Avertissement(MessageDemarrage + MessageDe(e));
    }
    Q_EMIT EtatModifie();
}

void TControleurBorne::Quitte(const QString &Cause)
{
    AnnuleReessai();
    if (!FFinAnnoncee) {
        FFinAnnoncee = true;
        AlimenteHistorique(QStringLiteral("Arrêt du programme : %1%2")
                               .arg(Cause, FServeur.EstActif() ? QString() : QStringLiteral(" (le contrôleur était arrêté)")));
    }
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
    // The event loop serves the settings in force meanwhile: a locked base
    // is not waited for but tried again later.
    Dm.AttenteVerrouMs = FServeur.EstActif() ? 0 : FDM.AttenteVerrouMs;
    Dm.OuvreBase();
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
        if (demarrage) {
            FMetriques.Ecoute(configuration.PointEcouteMetriques(dm.FichierParametresBorne()));
            FServeur.Active(port); // the old port, if another, goes once this one is held
        }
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
        FReessai->Arme(FTemps.MaintenantNs() + DelaiReessaiMs * Minuterie::NsParMs);
        return true;
    } catch (const std::exception &e) {
        AlimenteHistorique(MessageRechargement + MessageDe(e) + QStringLiteral(" (les paramètres en service sont gardés)"));
        // A reload that waited for the base is given up; a start that waited
        // for it goes on waiting, on the settings in force.
        if (reessaiDeRechargement && actif)
            FReessai->Arrete();
        FMetriques.Rechargement(false);
        return false;
    }

    FReessai->Arrete();
    FDernierSignalVerrou = QDateTime();
    if (actif) {
        // The answers of the old driver in progress are dropped, as at a stop;
        // the kiosk table stays.
        FService.Arrete();
        FTraitement.reset(); // the unknown codes write what they still hold
        FEmission.reset();
        try {
            if (FDM.F_Article)
                FDM.F_Article->Ferme();
        } catch (const std::exception &e) {
            AlimenteHistorique(MessageArret + MessageDe(e));
        }
    }
    const TElements avant = FElementsEnService;
    static_cast<TConfigurationTarivue &>(*this) = configuration;
    FDM.Chemin_Application = dm.Chemin_Application;
    FDM.Chemin_Fichiers = dm.Chemin_Fichiers;
    FDM.F_Article = std::move(dm.F_Article);
    if (demarrage) {
        MetEnService(std::move(borne), port, true);
    } else {
        FElementsEnService = Elements(*this, FDM, nullptr, PortEcoute, FMetriques.PointEcoute());
        for (const QString &avertissement : AvertissementsParametres + Preferences.Avertissements)
            AlimenteHistorique(avertissement);
    }
    AlimenteHistorique(QStringLiteral("Paramètres rechargés : ") + Changements(avant, FElementsEnService));
    FMetriques.Rechargement(true);
    Q_EMIT ParametresRecharges();
    Q_EMIT EtatModifie();
    return true;
}

std::optional<QString> TControleurBorne::ControleRechargement(QString *Resume, QStringList *Avertissements)
{
    TConfigurationTarivue configuration = *this;
    TDM dm;
    std::unique_ptr<TBorne> borne;
    quint16 port = PortEcoute;
    try {
        PrepareRechargement(configuration, dm, true, borne, port);
        if (Avertissements != nullptr)
            *Avertissements = configuration.AvertissementsParametres + configuration.Preferences.Avertissements;
        // The figures' address as the start takes it; a port held is not
        // refused here, since the running controller holds its own.
        const std::optional<TPointEcoute> metriques = configuration.PointEcouteMetriques(dm.FichierParametresBorne());
        if (metriques) {
            const QString raison = RaisonEcouteImpossible(*metriques);
            if (!raison.isEmpty() && raison != RaisonPortPris(metriques->Port))
                throw EErreur(QStringLiteral("Impossible de servir les métriques sur %1 : %2").arg(metriques->Texte(), raison));
        }
        if (Resume != nullptr)
            *Resume = TControleurBorne::Resume(Elements(configuration, dm, borne.get(), port, metriques));
    } catch (const EBaseVerrouillee &e) {
        if (Resume != nullptr)
            *Resume = e.Message + QStringLiteral(" (un rechargement l'attendra)");
        return std::nullopt;
    } catch (const std::exception &e) {
        return MessageDe(e);
    }
    return std::nullopt;
}

void TControleurBorne::Appliquer(std::uint8_t TypeBorneChoisi, std::uint8_t TypeRechercheChoisi)
{
    TConfigurationTarivue configuration = *this;
    configuration.Choisit(TypeBorneChoisi, TypeRechercheChoisi);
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
    Choisit(TypeBorneChoisi, TypeRechercheChoisi);
}

void TControleurBorne::AlimenteHistorique(const QString &Chaine)
{
    FHistorique.Ajoute(Chaine);
}
