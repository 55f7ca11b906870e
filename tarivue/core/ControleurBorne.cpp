#include "ControleurBorne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FichierIni.h"
#include "Messages.h"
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

QString AvecSeparateur(const QString &dossier)
{
    return dossier.endsWith(QLatin1Char('/')) ? dossier : dossier + QLatin1Char('/');
}
} // namespace

TControleurBorne::TControleurBorne(TDM &DataModule, TFabriqueBorne Fabrique)
    : FDM(DataModule), FFabrique(std::move(Fabrique))
{
    connect(&FServeur, &TServeurUDP::DatagrammeRecu, this, &TControleurBorne::ReceptionTrame);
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
    TypeDeBorne = static_cast<std::uint8_t>(ini.LitEntier(SectionBornePrix, CleTypeDeBorne, 0));
    TypeDeRecherche = static_cast<std::uint8_t>(ini.LitEntier(SectionBornePrix, CleTypeRecherche, 0));
}

void TControleurBorne::SauveConfiguration()
{
    TFichierIni ini(FDM.FichierParametresBorne());
    ini.EcritEntier(SectionBornePrix, CleTypeDeBorne, TypeDeBorne);
    ini.EcritEntier(SectionBornePrix, CleTypeRecherche, TypeDeRecherche);
    ini.Enregistre();
}

void TControleurBorne::DemarrerControleur()
{
    if (!FDM.F_Article)
        throw EErreur(QStringLiteral("La base des articles n'est pas ouverte"));
    FDM.F_Article->Ouvre();

    FBorne = FFabrique ? FFabrique(TypeDeBorne) : nullptr;
    if (FBorne) {
        FBorne->InitialisationOK(this, FDM.FichierParametresBorne());
        PortEcoute = static_cast<quint16>(FBorne->PortEcoute);
    }
    FServeur.Active(PortEcoute);
    AlimenteHistorique(QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(FServeur.PortLocal()));
    Q_EMIT EtatModifie();
}

void TControleurBorne::ArreterControleur()
{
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

void TControleurBorne::Quitte()
{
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
            AlimenteHistorique(QStringLiteral("Trame recu -> ") + texte);
        // A failure the driver did not catch (a database error) is dropped:
        // the kiosk gets no answer for this scan and the next one is handled.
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
    return ::RechercheArticle(*this, *FDM.F_Article, TypeDeRecherche, Preferences, Code);
}

void TControleurBorne::EnvoyerTrame(const QString &Chaine)
{
    try {
        if (!FBorne)
            throw EErreur(QStringLiteral("Aucun pilote de borne actif"));
        FServeur.Envoie(CodePage::VersAscii7(Chaine), AdresseIPEmetteur, static_cast<quint16>(FBorne->PortEmission));
        if (ModeDebug)
            AlimenteHistorique(QStringLiteral("Emission trame à la borne de prix -> ") + Chaine);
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
