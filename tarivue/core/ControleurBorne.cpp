#include "ControleurBorne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FichierIni.h"
#include "Messages.h"
#include "Ports.h"
#include "UDataModule.h"

#include <QDir>
#include <QThread>

namespace
{
const QString SectionBornePrix = QStringLiteral("BORNE PRIX");
const QString CleTypeDeBorne = QStringLiteral("TYPE DE BORNE");
const QString CleTypeRecherche = QStringLiteral("TYPE RECHERCHE");

const QString MessageDemarrage = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ");
const QString MessageArret = QStringLiteral("Une exception est survenue lors de l'arrêt du contrôleur de prix -> ");

// How long the same database error stays out of the history after it was
// written there.
constexpr qint64 SecondesEntreSignalements = 60;

QString AvecSeparateur(const QString &dossier)
{
    return dossier.endsWith(QLatin1Char('/')) ? dossier : dossier + QLatin1Char('/');
}
} // namespace

TControleurBorne::TControleurBorne(TDM &DataModule, TFabriqueBorne Fabrique)
    : FDM(DataModule), FFabrique(std::move(Fabrique))
{
    connect(&FServeur, &TServeurUDP::DatagrammeRecu, this, &TControleurBorne::ReceptionTrame);
    FReessai.setSingleShot(true);
    connect(&FReessai, &QTimer::timeout, this, &TControleurBorne::DemarrageAutomatique);
}

TControleurBorne::~TControleurBorne() = default;

bool TControleurBorne::InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme)
{
    CodeDossier.clear();
    for (const QString &argument : Arguments) {
        const QString cle = argument.left(2).toUpper();
        if (cle == QLatin1String("-D")) {
            if (argument.size() > 2)
                CodeDossier = argument.mid(2);
        } else if (cle == QLatin1String("-A")) {
            DemarrerBornePrixAuto = true;
        } else if (cle == QLatin1String("-E")) {
            ModeExpert = true;
        } else if (cle == QLatin1String("-T")) {
            ModeDebug = true;
        } else if (cle == QLatin1String("-I")) {
            ModeIcone = true;
        }
    }
    if (CodeDossier.isEmpty()) {
        Boites::Avertissement(QStringLiteral("Veuillez renseigner le code du dossier -> -DCODE_DOSSIER"));
        return false;
    }

    const TFichierIni quillon(QDir(DossierProgramme).filePath(QStringLiteral("QUILLON.INI")));
    quillon.VerifieLisible();
    const QString cheminServeur = quillon.LitTexte(QStringLiteral("COMMUN"), QStringLiteral("CHEMIN_SERVEUR"), QString());
    FDM.Chemin_Application = cheminServeur.isEmpty() ? DossierProgramme : cheminServeur;
    FDM.Chemin_Fichiers = AvecSeparateur(FDM.Chemin_Application) + QLatin1Char('$') + CodeDossier;

    ChargeConfiguration();
    Preferences = ChargePreferences(QDir(FDM.Chemin_Fichiers).filePath(QStringLiteral("PREFERENCES.INI")));
    AdresseIPEmetteur.clear();
    FDM.OuvreBase();
    return true;
}

void TControleurBorne::ChargeConfiguration()
{
    const TFichierIni ini(FDM.FichierParametresBorne());
    ini.VerifieLisible();
    const std::int32_t borne = ini.LitEntier(SectionBornePrix, CleTypeDeBorne, 0);
    const std::int32_t recherche = ini.LitEntier(SectionBornePrix, CleTypeRecherche, 0);
    const bool borneValide = borne >= BorneGEMPSY && borne <= BorneWINDOWSCE;
    const bool rechercheValide = recherche >= RechercheEAN && recherche <= RechercheCodeInternePuisEAN;
    TypeDeBorne = borneValide ? static_cast<std::uint8_t>(borne) : ValeurRefusee;
    TypeDeRecherche = rechercheValide ? static_cast<std::uint8_t>(recherche) : ValeurRefusee;
    FTypeDeBorneRefuse = borneValide ? std::nullopt : std::optional(borne);
    FTypeDeRechercheRefuse = rechercheValide ? std::nullopt : std::optional(recherche);
}

void TControleurBorne::SauveConfiguration()
{
    TFichierIni ini(FDM.FichierParametresBorne());
    if (TypeDeBorne <= BorneWINDOWSCE)
        ini.EcritEntier(SectionBornePrix, CleTypeDeBorne, TypeDeBorne);
    if (TypeDeRecherche <= RechercheCodeInternePuisEAN)
        ini.EcritEntier(SectionBornePrix, CleTypeRecherche, TypeDeRecherche);
    ini.Enregistre();
}

void TControleurBorne::VerifieConfiguration() const
{
    const QString fichier = QDir::toNativeSeparators(FDM.FichierParametresBorne());
    if (TypeDeBorne > BorneWINDOWSCE) {
        const std::int32_t valeur = TypeDeBorne == ValeurRefusee && FTypeDeBorneRefuse ? *FTypeDeBorneRefuse : TypeDeBorne;
        throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut %2 dans \"%3\" : le type de borne est 0 (GEMPSY), 1 (SCANTECH) ou 2 (Windows CE)")
                          .arg(CleTypeDeBorne)
                          .arg(valeur)
                          .arg(fichier));
    }
    if (TypeDeRecherche > RechercheCodeInternePuisEAN) {
        const std::int32_t valeur = TypeDeRecherche == ValeurRefusee && FTypeDeRechercheRefuse ? *FTypeDeRechercheRefuse : TypeDeRecherche;
        throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut %2 dans \"%3\" : le mode de recherche est compris entre 0 et 3")
                          .arg(CleTypeRecherche)
                          .arg(valeur)
                          .arg(fichier));
    }
}

void TControleurBorne::DemarrerControleur()
{
    VerifieConfiguration();
    if (!FDM.F_Article)
        throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
    FDM.F_Article->Ouvre();

    // The driver reads its settings from the same file: one that cannot be
    // read must not give it the defaults.
    TFichierIni(FDM.FichierParametresBorne()).VerifieLisible();
    FBorne = FFabrique ? FFabrique(TypeDeBorne) : nullptr;
    if (FBorne) {
        if (!FBorne->InitialisationOK(this))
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
    AlimenteHistorique(QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(FServeur.PortLocal()));
    Q_EMIT EtatModifie();
}

void TControleurBorne::ArreterControleur()
{
    FReessai.stop();
    if (FServeur.EstActif()) {
        FServeur.Desactive();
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

void TControleurBorne::Appliquer(std::uint8_t TypeBorneChoisi, std::uint8_t TypeRechercheChoisi)
{
    TypeDeBorne = TypeBorneChoisi;
    TypeDeRecherche = TypeRechercheChoisi;
    SauveConfiguration();
}

void TControleurBorne::ReceptionTrame(const QByteArray &Octets, const QString &Emetteur)
{
    const QString texte = CodePage::DepuisOctetsBruts(Octets);
    AdresseIPEmetteur = Emetteur;
    if (!texte.isEmpty()) {
        CompteurPing = -1;
        if (ModeDebug)
            AlimenteHistorique(QStringLiteral("Trame recu -> ") + TexteLisible(texte));
        // A failure the driver did not catch (a database error, which
        // RechercheArticle has told the history) is dropped: the kiosk gets
        // no answer for this scan and the next one is handled.
        try {
            if (FBorne)
                FBorne->AnalyseTrame(texte);
        } catch (...) {
        }
    } else if (CompteurPing <= 0) {
        ++CompteurPing;
    } else {
        try {
            if (TypeDeBorne == BorneGEMPSY && FBorne)
                FBorne->AfficheInvite();
        } catch (...) {
        }
        CompteurPing = 0;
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

void TControleurBorne::EnvoyerTrame(const QString &Chaine)
{
    try {
        if (!FBorne)
            throw EErreur(QStringLiteral("Aucun pilote de borne actif"));
        FServeur.Envoie(CodePage::VersAscii7(Chaine), AdresseIPEmetteur, static_cast<quint16>(FBorne->PortEmission));
        if (ModeDebug)
            AlimenteHistorique(QStringLiteral("Emission trame à la borne de prix -> ") + TexteLisible(Chaine));
    } catch (const std::exception &e) {
        AlimenteHistorique(QStringLiteral("Une exception lors emission trame à la borne de prix -> ") + MessageDe(e));
    }
}

void TControleurBorne::AlimenteHistorique(const QString &Chaine)
{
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
    QThread::msleep(static_cast<unsigned long>(Millisecondes));
}
