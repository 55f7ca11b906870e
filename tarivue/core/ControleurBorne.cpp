#include "ControleurBorne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FichierIni.h"
#include "Messages.h"
#include "PortReseau.h"
#include "UDataModule.h"

#include <QDir>

namespace
{
const QString MessageDemarrage = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ");
const QString MessageArret = QStringLiteral("Une exception est survenue lors de l'arrêt du contrôleur de prix -> ");

// How long the same database error stays out of the history after it was
// written there.
constexpr qint64 SecondesEntreSignalements = 60;
} // namespace

TControleurBorne::TControleurBorne(TDM &DataModule, TModelesBornes LModeles, ISourceTemps &Temps)
    : FDM(DataModule), FTemps(Temps), FReessai(Temps.CreeMinuterie([this] { DemarrageAutomatique(); })),
      FService(
          FHistorique, [this](const QString &Adresse, const QByteArray &Octets, TProgrammeReponse &Reponse) { Repond(Adresse, Octets, Reponse); },
          [this](const QString &Adresse, const QString &Trame) { EmetTrame(Adresse, Trame); }, Temps)
{
    Modeles = std::move(LModeles);
    connect(&FServeur, &TServeurUDP::DatagrammeRecu, this,
            [this](const QByteArray &Octets, const QString &Emetteur, quint16 Port) { ReceptionTrame(Octets, Emetteur, Port); });
    connect(&FService, &TServiceBornes::BornesModifiees, this, &TControleurBorne::BornesModifiees);
    // Dropped unread by the server, so never seen by the service.
    connect(&FServeur, &TServeurUDP::DatagrammeTropLong, this, [this] {
        FMetriques.TrameRecue();
        FMetriques.TrameRejetee(TRaisonRejet::TropLong);
    });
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
    FMetriques.Ecoute(PointEcouteMetriques(FDM.FichierParametresBorne()));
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
    FService.Demarre(FServeur.PortLocal(), SilenceBorneMinutes);
    // Counted beside the article base, which this controller only reads.
    FCodesInconnus = std::make_unique<TCodesInconnus>(CheminCodesInconnus(QDir(FDM.Chemin_Fichiers).filePath(QString::fromLatin1(TDM::FichierBase))),
                                                      [this](const QString &Texte) { AlimenteHistorique(Texte); });
    AlimenteHistorique(QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(FServeur.PortLocal()));
    FMetriques.Actif(true);
    Q_EMIT EtatModifie();
}

void TControleurBorne::ArreterControleur()
{
    FReessai->Arrete();
    if (FServeur.EstActif()) {
        // Nothing more leaves.
        FService.Arrete();
        FServeur.Desactive();
        FCodesInconnus.reset(); // writes what it still holds
        if (FDM.F_Article)
            FDM.F_Article->Ferme();
        FBorne.reset();
    }
    FMetriques.Actif(false);
    Q_EMIT EtatModifie();
}

void TControleurBorne::BasculeControleur()
{
    // A failed stop is told as a stop, a failed start as a start.
    const bool arret = FServeur.EstActif();
    FReessai->Arrete();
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
    FReessai->Arrete();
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
        FReessai->Arme(FTemps.MaintenantNs() + DelaiReessaiMs * Minuterie::NsParMs);
    } catch (const std::exception &e) {
        Boites::Avertissement(MessageDemarrage + MessageDe(e));
    }
    Q_EMIT EtatModifie();
}

void TControleurBorne::Quitte()
{
    FReessai->Arrete();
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
    FMetriques.Rechargement(reussi);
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

void TControleurBorne::Repond(const QString &Adresse, const QByteArray &Octets, TProgrammeReponse &Reponse)
{
    AdresseIPEmetteur = Adresse;
    try {
        if (Octets.isEmpty()) {
            if (FBorne && FModele != nullptr && FModele->InviteAuRepos)
                FBorne->AfficheInvite(Reponse);
        } else {
            const QString texte = CodePage::DepuisOctetsBruts(Octets);
            if (ModeDebug)
                AlimenteHistorique(QStringLiteral("Trame recu -> ") + TexteLisible(texte));
            if (FBorne)
                FBorne->AnalyseTrame(texte, *this, Reponse);
        }
    } catch (...) {
        // The kiosk gets no more of this answer; its next datagram is handled.
    }
    Q_EMIT ChampsVisuModifies();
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
        if (!trouve)
            FMetriques.CodeInconnu();
        return trouve;
    } catch (const std::exception &e) {
        FMetriques.ErreurBase();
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
