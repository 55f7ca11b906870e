#pragma once

#include "Metriques.h"
#include "ModeleBorne.h"
#include "Recherche.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TDM;
class TFichierIni;

// What the controller is told to do, read from the command line and the
// settings files, with the checks a start makes: no widget, no socket, no
// database. The controller holds one; the tests read it without a network.
class TConfigurationTarivue
{
public:
    // The switches of the command line (without the program name), matched on
    // their first two characters in any case: "-D" and the dossier code (the
    // last one counts), "-A", "-E", "-T", "-I"; and "--metriques ADRESSE:PORT"
    // (or "--metriques=ADRESSE:PORT"), whole. False when the dossier code is
    // missing.
    bool LitLigneDeCommande(const QStringList &Arguments);

    // "QUILLON.INI" of the program's folder: the suite base folder
    // ("CHEMIN_SERVEUR", else the program's folder) and the dossier folder,
    // given to the data module. Throws EErreur when the file exists but
    // cannot be read.
    void LitDossiers(TDM &DataModule, const QString &DossierProgramme) const;

    // "TYPE DE BORNE", "TYPE RECHERCHE", "SILENCE BORNE MINUTES" and
    // "METRIQUES" of `FichierParametres`. A value outside its range (a value
    // of Modeles, 0 to 3, whole minutes from 0 to SilenceBorneMinutesMax) is
    // kept aside for the start's message, and the field holds ValeurRefusee;
    // so is a value that is not a number (Verifie names its line); the
    // unknown keys of the section go to AvertissementsParametres
    // (the default delay for the silence). Throws EErreur when the file cannot be read.
    void LitParametres(const QString &FichierParametres);
    // The keys the section "BORNE PRIX" may hold: the controller's and every
    // model's driver's.
    QStringList ClesConnues() const;
    // One warning for each key of "BORNE PRIX" in `Ini` that no one reads (a
    // typo such as "TYPE DE BORNES"), naming its file, line and the nearest
    // known key, and for each key written again below its first line (only
    // the first counts).
    QStringList ClesInconnues(const TFichierIni &Ini) const;

    // The two choices of the window, which replace what the file held for
    // them, refused values included.
    void Choisit(std::uint8_t TypeBorne, std::uint8_t TypeRecherche);

    // Writes both; a value outside its range is not written, so the file
    // keeps what the shop wrote. Throws EErreur.
    void EcritParametres(const QString &FichierParametres) const;
    // "PREFERENCES.INI" of the dossier folder.
    void LitPreferences(const QString &CheminFichiers);

    // Before a start: throws EErreur naming the key, the value and the file
    // when a value is not a number, when the kiosk type, the search mode or the silence delay is outside
    // its range, or the address of the figures cannot be read.
    void Verifie(const QString &FichierParametres) const;

    // The kiosk models: the values "TYPE DE BORNE" may take.
    TModelesBornes Modeles;

    // Where the figures are served: "--metriques", else the key "METRIQUES"
    // of `FichierParametres` as LitParametres read it; nothing when neither
    // is given. Throws EErreur naming the switch or the key and the file.
    std::optional<TPointEcoute> PointEcouteMetriques(const QString &FichierParametres) const;

    QString CodeDossier;
    std::uint8_t TypeDeBorne = 0;
    std::uint8_t TypeDeRecherche = 0;
    bool ModeExpert = false;
    bool ModeDebug = false;
    bool DemarrerBornePrixAuto = false;
    bool ModeIcone = false; // "-I": the window hides behind its tray icon
    TPreferences Preferences;
    // The keys of "BORNE PRIX" no one reads, as LitParametres found them
    // (ClesInconnues): told at each start and reload.
    QStringList AvertissementsParametres;
    // What a start or a reload tells: the unknown keys of the settings
    // file, then those of the preferences.
    QStringList Avertissements() const { return AvertissementsParametres + Preferences.Avertissements; }
    // A kiosk heard twice and then silent this long is told; 0: never.
    int SilenceBorneMinutes = SilenceBorneMinutesDefaut;
    static constexpr int SilenceBorneMinutesDefaut = 10;
    static constexpr int SilenceBorneMinutesMax = 7 * 24 * 60; // a week

    // TypeDeBorne or TypeDeRecherche read from a value outside its range.
    static constexpr std::uint8_t ValeurRefusee = 0xFF;

private:
    // The values of the settings file refused by LitParametres.
    std::optional<std::int32_t> FTypeDeBorneRefuse;
    std::optional<std::int32_t> FTypeDeRechercheRefuse;
    std::optional<QString> FSilenceRefuse;
    // The settings file was there at the last reading: gone at a reload, it
    // is refused instead of giving the defaults.
    bool FParametresPresents = false;
    QStringList FValeursRefusees; // the values that are not numbers, with their lines
    // "--metriques" (empty when its value is missing) and "METRIQUES".
    std::optional<QString> FMetriquesLigne;
    QString FMetriquesFichier;
};
