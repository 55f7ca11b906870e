#include "ConfigurationTarivue.h"

#include "Erreur.h"
#include "FichierIni.h"
#include "UDataModule.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
const QString SectionBornePrix = QStringLiteral("BORNE PRIX");
const QString CleTypeDeBorne = QStringLiteral("TYPE DE BORNE");
const QString CleTypeRecherche = QStringLiteral("TYPE RECHERCHE");
const QString CleSilenceBorne = QStringLiteral("SILENCE BORNE MINUTES");
const QString CleMetriques = QStringLiteral("METRIQUES");
const QString OptionMetriques = QStringLiteral("--metriques");

// Whole minutes from 0 to the maximum, written in decimal digits.
std::optional<int> MinutesSilence(const QString &Texte)
{
    const QString texte = Texte.trimmed();
    if (texte.size() > 6)
        return std::nullopt;
    int minutes = 0;
    for (const QChar c : texte) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        minutes = minutes * 10 + (c.unicode() - '0');
    }
    if (minutes > TConfigurationTarivue::SilenceBorneMinutesMax)
        return std::nullopt;
    return minutes;
}

QString AvecSeparateur(const QString &dossier)
{
    return dossier.endsWith(QLatin1Char('/')) ? dossier : dossier + QLatin1Char('/');
}
} // namespace

bool TConfigurationTarivue::LitLigneDeCommande(const QStringList &Arguments)
{
    CodeDossier.clear();
    FMetriquesLigne.reset();
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const QString &argument = Arguments[i];
        const QString cle = argument.left(2).toUpper();
        if (argument == OptionMetriques) {
            // A switch that follows is not its value: the check says the
            // value is missing.
            const bool valeur = i + 1 < Arguments.size() && !Arguments[i + 1].startsWith(QLatin1Char('-'));
            FMetriquesLigne = valeur ? Arguments[++i] : QString();
        } else if (argument.startsWith(OptionMetriques + QLatin1Char('='))) {
            FMetriquesLigne = argument.mid(OptionMetriques.size() + 1);
        } else if (cle == QLatin1String("-D")) {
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
    return !CodeDossier.isEmpty();
}

void TConfigurationTarivue::LitDossiers(TDM &DataModule, const QString &DossierProgramme) const
{
    const TFichierIni quillon(QDir(DossierProgramme).filePath(QStringLiteral("QUILLON.INI")));
    quillon.VerifieLisible();
    const QString cheminServeur = quillon.LitTexte(QStringLiteral("COMMUN"), QStringLiteral("CHEMIN_SERVEUR"), QString());
    DataModule.Chemin_Application = cheminServeur.isEmpty() ? DossierProgramme : cheminServeur;
    DataModule.Chemin_Fichiers = AvecSeparateur(DataModule.Chemin_Application) + QLatin1Char('$') + CodeDossier;
}

QStringList TConfigurationTarivue::ClesConnues() const
{
    QStringList cles{CleTypeDeBorne, CleTypeRecherche, CleSilenceBorne, CleMetriques};
    for (const TModeleBorne &modele : Modeles)
        if (modele.Cles)
            cles << modele.Cles();
    return cles;
}

QStringList TConfigurationTarivue::ClesInconnues(const TFichierIni &Ini) const
{
    const QStringList connues = ClesConnues();
    const QString fichier = QDir::toNativeSeparators(Ini.Chemin());
    QStringList avertissements;
    // Told one by one up to a bound, then counted: a file of a megabyte of
    // unknown keys costs no more than a few.
    constexpr qsizetype Detailles = 20;
    qsizetype autres = 0;
    QSet<QString> connuesMajuscules;
    for (const QString &connue : connues)
        connuesMajuscules.insert(connue.toUpper());
    QHash<QString, int> premieres; // the first line of each key, in capitals
    for (const TFichierIni::TCle &cle : Ini.Cles(SectionBornePrix)) {
        const QString majuscules = cle.Cle.toUpper();
        const int premiere = premieres.value(majuscules, cle.Ligne);
        premieres.insert(majuscules, premiere);
        if (avertissements.size() >= Detailles) {
            autres += premiere != cle.Ligne || !connuesMajuscules.contains(majuscules) ? 1 : 0;
            continue;
        }
        // Written twice: the first counts, and a value added at the end by
        // hand would silently be ignored.
        if (premiere != cle.Ligne) {
            avertissements << QStringLiteral("Avertissement : clé répétée \"%1\" dans la section [%2] de \"%3\", ligne %4 : elle est sans effet, "
                                             "seule celle de la ligne %5 compte")
                                  .arg(cle.Cle, SectionBornePrix, fichier, QString::number(cle.Ligne), QString::number(premiere));
            continue;
        }
        if (connuesMajuscules.contains(majuscules))
            continue;
        QString proche;
        qsizetype distance = std::numeric_limits<qsizetype>::max();
        for (const QString &connue : connues)
            if (const qsizetype d = DistanceCles(cle.Cle.left(80), connue); d < distance) {
                distance = d;
                proche = connue;
            }
        avertissements << QStringLiteral("Avertissement : clé inconnue \"%1\" dans la section [%2] de \"%3\", ligne %4 : elle est sans effet ; "
                                         "la clé connue la plus proche est \"%5\"")
                              .arg(cle.Cle, SectionBornePrix, fichier, QString::number(cle.Ligne), proche);
    }
    if (autres > 0)
        avertissements << QStringLiteral("Avertissement : %1 autre(s) clé(s) inconnue(s) ou répétée(s) dans la section [%2] de \"%3\" : "
                                         "elles sont sans effet")
                              .arg(QString::number(autres), SectionBornePrix, fichier);
    // A section whose name is a typo of the kiosks' one, and keys before any
    // section: their keys are read by no one.
    for (const TFichierIni::TCle &section : Ini.Sections()) {
        if (avertissements.size() > Detailles)
            break;
        if (section.Cle.isEmpty())
            avertissements << QStringLiteral("Avertissement : clé hors de toute section dans \"%1\", ligne %2 : elle est sans effet ; "
                                             "les réglages des bornes vont sous la ligne [%3]")
                                  .arg(fichier, QString::number(section.Ligne), SectionBornePrix);
        else if (section.Cle.compare(SectionBornePrix, Qt::CaseInsensitive) != 0 && section.Cle.size() < 20 && DistanceCles(section.Cle, SectionBornePrix) <= 3)
            avertissements << QStringLiteral("Avertissement : section inconnue [%1] dans \"%2\", ligne %3 : ses clés sont sans effet ; "
                                             "la section des bornes s'écrit [%4]")
                                  .arg(section.Cle, fichier, QString::number(section.Ligne), SectionBornePrix);
    }
    return avertissements;
}

void TConfigurationTarivue::LitParametres(const QString &FichierParametres)
{
    const TFichierIni ini(FichierParametres);
    ini.VerifieLisible();
    FValeursRefusees.clear();
    // Gone since the last reading (deleted, or moved away by an editor that
    // failed): its defaults would move the shop to another model and port.
    if (ini.Absent() && FParametresPresents)
        FValeursRefusees << QStringLiteral("Le fichier \"%1\" a disparu depuis sa dernière lecture : remettez-le ; ses valeurs par défaut "
                                           "ne remplacent pas celles qu'il avait")
                                .arg(QDir::toNativeSeparators(FichierParametres));
    FParametresPresents = !ini.Absent();
    // A value that is not a number is kept aside for the start's message, as
    // one out of its range.
    const auto entier = [&](const QString &Cle) -> std::optional<std::int32_t> {
        try {
            return ini.LitEntierStrict(SectionBornePrix, Cle, 0);
        } catch (const EErreur &e) {
            FValeursRefusees << e.Message;
            return std::nullopt;
        }
    };
    const std::optional<std::int32_t> borne = entier(CleTypeDeBorne);
    const std::optional<std::int32_t> recherche = entier(CleTypeRecherche);
    const bool borneValide = borne && ModeleDeValeur(Modeles, *borne) != nullptr;
    const bool rechercheValide = recherche && *recherche >= RechercheEAN && *recherche <= RechercheCodeInternePuisEAN;
    TypeDeBorne = borneValide ? static_cast<std::uint8_t>(*borne) : ValeurRefusee;
    TypeDeRecherche = rechercheValide ? static_cast<std::uint8_t>(*recherche) : ValeurRefusee;
    FTypeDeBorneRefuse = borneValide ? std::nullopt : borne;
    FTypeDeRechercheRefuse = rechercheValide ? std::nullopt : recherche;
    AvertissementsParametres = ClesInconnues(ini);
    const QString silence = ini.LitTexte(SectionBornePrix, CleSilenceBorne, QString::number(SilenceBorneMinutesDefaut));
    const std::optional<int> minutes = silence.trimmed().isEmpty() ? std::optional(SilenceBorneMinutesDefaut) : MinutesSilence(silence);
    SilenceBorneMinutes = minutes.value_or(SilenceBorneMinutesDefaut);
    FSilenceRefuse = minutes ? std::nullopt : std::optional(silence);
    FMetriquesFichier = ini.LitTexte(SectionBornePrix, CleMetriques, QString()).trimmed();
}

void TConfigurationTarivue::Choisit(std::uint8_t TypeBorne, std::uint8_t TypeRecherche)
{
    TypeDeBorne = TypeBorne;
    TypeDeRecherche = TypeRecherche;
    FTypeDeBorneRefuse.reset();
    FTypeDeRechercheRefuse.reset();
    // Only these two keys are kept aside as not numbers.
    FValeursRefusees.clear();
}

void TConfigurationTarivue::EcritParametres(const QString &FichierParametres) const
{
    TFichierIni ini(FichierParametres);
    if (ModeleDeValeur(Modeles, TypeDeBorne) != nullptr)
        ini.EcritEntier(SectionBornePrix, CleTypeDeBorne, TypeDeBorne);
    if (TypeDeRecherche <= RechercheCodeInternePuisEAN)
        ini.EcritEntier(SectionBornePrix, CleTypeRecherche, TypeDeRecherche);
    ini.Enregistre();
}

void TConfigurationTarivue::LitPreferences(const QString &CheminFichiers)
{
    Preferences = ChargePreferences(QDir(CheminFichiers).filePath(QStringLiteral("PREFERENCES.INI")));
}

void TConfigurationTarivue::Verifie(const QString &FichierParametres) const
{
    const QString fichier = QDir::toNativeSeparators(FichierParametres);
    if (!FValeursRefusees.isEmpty())
        throw EErreur(FValeursRefusees.first());
    if (ModeleDeValeur(Modeles, TypeDeBorne) == nullptr) {
        const std::int32_t valeur = TypeDeBorne == ValeurRefusee && FTypeDeBorneRefuse ? *FTypeDeBorneRefuse : TypeDeBorne;
        throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut %2 dans \"%3\" : le type de borne est %4")
                          .arg(CleTypeDeBorne)
                          .arg(valeur)
                          .arg(fichier, ValeursDesModeles(Modeles)));
    }
    if (TypeDeRecherche > RechercheCodeInternePuisEAN) {
        const std::int32_t valeur = TypeDeRecherche == ValeurRefusee && FTypeDeRechercheRefuse ? *FTypeDeRechercheRefuse : TypeDeRecherche;
        throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut %2 dans \"%3\" : le mode de recherche est compris entre 0 et 3")
                          .arg(CleTypeRecherche)
                          .arg(valeur)
                          .arg(fichier));
    }
    if (FSilenceRefuse)
        throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut %2 dans \"%3\" : le silence d'une borne se compte en minutes entières, "
                                     "de 0 (jamais signalé) à %4")
                          .arg(CleSilenceBorne, *FSilenceRefuse, fichier, QString::number(SilenceBorneMinutesMax)));
    PointEcouteMetriques(FichierParametres);
}

std::optional<TPointEcoute> TConfigurationTarivue::PointEcouteMetriques(const QString &FichierParametres) const
{
    if (FMetriquesLigne)
        return AnalysePointEcoute(*FMetriquesLigne, QStringLiteral("L'option %1").arg(OptionMetriques));
    if (FMetriquesFichier.isEmpty())
        return std::nullopt;
    return AnalysePointEcoute(FMetriquesFichier,
                              QStringLiteral("Le paramètre \"%1\" dans \"%2\"").arg(CleMetriques, QDir::toNativeSeparators(FichierParametres)));
}
