#include "ControleurBorne.h"

#include "Erreur.h"
#include "Messages.h"
#include "Version.h"

#include <QNetworkInterface>

namespace
{
using namespace MessagesControleur;

// The one reason of FSignalVerrou.
const QString RaisonVerrou = QStringLiteral("verrou");
} // namespace

TControleurBorne::TControleurBorne(TDM &DataModule, TModelesBornes LModeles, ISourceTemps &Temps)
    : FDM(DataModule), FMetriques(Temps), FTemps(Temps), FReessai(Temps.CreeMinuterie([this] {
          if (FRechargementEnAttente)
              Recharge();
          else
              DemarrageAutomatique();
      })),
      FService(FHistorique, Temps, [] { return QNetworkInterface::allAddresses(); })
{
    FConfiguration.Modeles = std::move(LModeles);
    connect(&FServeur, &TServeurUDP::DatagrammeRecu, &FService, &TServiceBornes::ReceptionTrame);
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
    if (!FConfiguration.LitLigneDeCommande(Arguments)) {
        Boites::Avertissement(CodeDossierManquant);
        return false;
    }
    FDossierProgramme = DossierProgramme;
    FConfiguration.LitDossiers(FDM, FDossierProgramme);
    FConfiguration.LitParametres(FDM.FichierParametresBorne());
    FConfiguration.LitPreferences(FDM.Chemin_Fichiers);
    FDM.OuvreBase();
    return true;
}

void TControleurBorne::DemarrerControleur()
{
    const QString fichier = FDM.FichierParametresBorne();
    TPreparationService preparation = PrepareService(FConfiguration, fichier, FDM.Magasin(), FPortEcoute, FHistorique);
    FMetriques.Ecoute(preparation.Configuration.PointEcouteMetriques(fichier));
    FServeur.Active(preparation.Port);
    MetEnService(std::move(preparation));
}

void TControleurBorne::MetEnService(TPreparationService Preparation, bool Rechargement)
{
    FConfiguration = std::move(Preparation.Configuration);
    FPortEcoute = Preparation.Port;
    const std::optional<quint16> portBornes =
        Preparation.Borne ? std::optional<quint16>(static_cast<quint16>(Preparation.Borne->PortEmission)) : std::nullopt;
    FEmission = std::make_unique<TEmissionUDP>(FServeur, FHistorique, portBornes, FConfiguration.ModeDebug);
    FTraitement = CreeTraitement(std::move(Preparation.Borne), FConfiguration, FDM, FHistorique, FMetriques, FErreursSignalees, FTemps);
    connect(FTraitement.get(), &TTraitementBorne::ChampsVisuModifies, this, &TControleurBorne::ChampsVisuModifies);
    FService.Demarre(*FTraitement, *FEmission, FServeur.PortLocal(), FConfiguration.SilenceBorneMinutes);
    FElementsEnService = ElementsEnService(FConfiguration, FDM, FTraitement->Borne(), FServeur.PortLocal(), FMetriques.PointEcoute());
    // A reload tells what changed instead.
    if (!Rechargement)
        AlimenteHistorique(QStringLiteral("Démarrage du contrôleur de prix : Quillon %1, %2").arg(QLatin1String(VersionQuillon), ResumeElements(FElementsEnService)));
    for (const QString &avertissement : FConfiguration.Avertissements())
        AlimenteHistorique(avertissement);
    AlimenteHistorique(QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(FServeur.PortLocal()));
    FMetriques.Actif(true);
    Q_EMIT EtatModifie();
}

void TControleurBorne::RetireDuService()
{
    // Nothing more leaves.
    FService.Arrete();
    FTraitement.reset(); // the unknown codes write what they still hold
    FEmission.reset();
}

void TControleurBorne::ArreterControleur()
{
    AnnuleReessai();
    if (FServeur.EstActif()) {
        RetireDuService();
        FServeur.Desactive();
        if (FDM.Magasin())
            FDM.Magasin()->Ferme();
    }
    FMetriques.Actif(false);
    Q_EMIT EtatModifie();
}

void TControleurBorne::AnnuleReessai()
{
    FReessai->Arrete();
    FRechargementEnAttente = false;
}

void TControleurBorne::SignaleVerrou(const QString &Ligne)
{
    if (FSignalVerrou.Autorise(RaisonVerrou, FTemps.MaintenantNs()))
        AlimenteHistorique(Ligne);
    FReessai->Arme(FTemps.MaintenantNs() + DelaiReessaiMs * Minuterie::NsParMs);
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
        SignaleVerrou(MessageDemarrage + e.Message + QStringLiteral(" (nouvel essai toutes les %1 secondes)").arg(DelaiReessaiMs / 1000));
    };
    try {
        DemarrerControleur();
        FSignalVerrou.Oublie(RaisonVerrou);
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

TPreparationService TControleurBorne::PrepareRechargement(TDM &Dm, bool Demarrage)
{
    TConfigurationTarivue configuration = FConfiguration;
    configuration.LitDossiers(Dm, FDossierProgramme);
    configuration.LitParametres(Dm.FichierParametresBorne());
    configuration.LitPreferences(Dm.Chemin_Fichiers);
    // The event loop serves the settings in force meanwhile: a locked base
    // is not waited for but tried again later. The store keeps the wait it
    // was given; the data module, the program's for its next opening.
    Dm.AttenteVerrouMs = FServeur.EstActif() ? 0 : FDM.AttenteVerrouMs;
    Dm.OuvreBase();
    Dm.AttenteVerrouMs = FDM.AttenteVerrouMs;
    if (!Demarrage)
        return {std::move(configuration), nullptr, FPortEcoute};
    return PrepareService(std::move(configuration), Dm.FichierParametresBorne(), Dm.Magasin(), FPortEcoute, FHistorique);
}

bool TControleurBorne::RechargeParametres()
{
    AlimenteHistorique(QStringLiteral("Rechargement des paramètres"));
    FSignalVerrou.Oublie(RaisonVerrou);
    return Recharge();
}

bool TControleurBorne::Recharge()
{
    const bool actif = FServeur.EstActif();
    const bool demarrage = actif || FConfiguration.DemarrerBornePrixAuto;
    const bool reessaiDeRechargement = FRechargementEnAttente;
    FRechargementEnAttente = false;
    // Read and checked aside: what runs is not touched until all of it is
    // taken.
    TDM dm;
    TPreparationService preparation;
    try {
        preparation = PrepareRechargement(dm, demarrage);
        if (demarrage) {
            FMetriques.Ecoute(preparation.Configuration.PointEcouteMetriques(dm.FichierParametresBorne()));
            FServeur.Active(preparation.Port); // the old port, if another, goes once this one is held
        }
    } catch (const EBaseVerrouillee &e) {
        SignaleVerrou(MessageRechargement + e.Message
                      + QStringLiteral(" (%1 ; nouvel essai toutes les %2 secondes)")
                            .arg(actif ? QStringLiteral("les paramètres en service sont gardés d'ici là") : QStringLiteral("le contrôleur démarrera ensuite"))
                            .arg(DelaiReessaiMs / 1000));
        FRechargementEnAttente = true;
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
    FSignalVerrou.Oublie(RaisonVerrou);
    if (actif) {
        // The answers of the old driver in progress are dropped, as at a stop;
        // the kiosk table stays.
        RetireDuService();
        try {
            if (FDM.Magasin())
                FDM.Magasin()->Ferme();
        } catch (const std::exception &e) {
            AlimenteHistorique(MessageArret + MessageDe(e));
        }
    }
    const TElementsEnService avant = FElementsEnService;
    FDM = std::move(dm);
    if (demarrage) {
        MetEnService(std::move(preparation), true);
    } else {
        FConfiguration = std::move(preparation.Configuration);
        FElementsEnService = ElementsEnService(FConfiguration, FDM, nullptr, FPortEcoute, FMetriques.PointEcoute());
        for (const QString &avertissement : FConfiguration.Avertissements())
            AlimenteHistorique(avertissement);
    }
    AlimenteHistorique(QStringLiteral("Paramètres rechargés : ") + ChangementsElements(avant, FElementsEnService));
    FMetriques.Rechargement(true);
    Q_EMIT ParametresRecharges();
    Q_EMIT EtatModifie();
    return true;
}

std::optional<QString> TControleurBorne::ControleRechargement(QString *Resume, QStringList *Avertissements)
{
    TDM dm;
    try {
        const TPreparationService preparation = PrepareRechargement(dm, true);
        const TConfigurationTarivue &configuration = preparation.Configuration;
        TServeurUDP::VerifiePort(preparation.Port); // a socket held by the service manager
        if (Avertissements != nullptr)
            *Avertissements = configuration.Avertissements();
        const std::optional<TPointEcoute> metriques = ControlePointMetriques(configuration, dm.FichierParametresBorne());
        if (Resume != nullptr)
            *Resume = ResumeElements(ElementsEnService(configuration, dm, preparation.Borne.get(), preparation.Port, metriques));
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
    TConfigurationTarivue configuration = FConfiguration;
    configuration.Choisit(TypeBorneChoisi, TypeRechercheChoisi);
    const QString fichier = FDM.FichierParametresBorne();
    try {
        // What the next start will need of the settings file, checked now
        // (the database and the port bound are the start's business).
        PrepareService(configuration, fichier, std::nullopt, FPortEcoute, FHistorique);
        configuration.EcritParametres(fichier);
    } catch (const std::exception &e) {
        throw EErreur(QStringLiteral("Les choix ne sont pas appliqués, ceux en service sont gardés -> ") + MessageDe(e));
    }
    FConfiguration.Choisit(TypeBorneChoisi, TypeRechercheChoisi);
}

void TControleurBorne::AlimenteHistorique(const QString &Chaine)
{
    FHistorique.Ajoute(Chaine);
}
