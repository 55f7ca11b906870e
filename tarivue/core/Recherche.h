#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

#include "ContexteRecherche.h"

class IMagasinArticles;

// Search modes, the item index of the search combo and the value of
// "TYPE RECHERCHE". Any other value finds nothing.
enum TypeRecherche : std::uint8_t {
    RechercheEAN = 0,
    RechercheCodeInterne = 1,
    RechercheEANPuisCodeInterne = 2,
    RechercheCodeInternePuisEAN = 3,
};

// EAN preferences and in-store barcode radicals of "PREFERENCES.INI".
struct TPreferences {
    bool Pref_Norme_EAN8 = true;
    bool Pref_Norme_EAN13 = true;
    // Entries 1 to 9 at indexes 0 to 8; at most two characters each, and only
    // a radical of exactly two characters is active.
    std::array<QString, 9> Pref_Radicaux_Code_Prix;
    std::array<QString, 9> Pref_Radicaux_Code_Poids;
    // The currency of the value a price radical's labels carry: true euros,
    // false French francs; none for the default, euros behind "99" only.
    // From "DEVISE_CODE_PRIX01".."09", else "DEVISE_CODE_PRIX" (every radical).
    std::array<std::optional<bool>, 9> Pref_Euro_Code_Prix;
    // A key that is a near miss of one of these, written twice, or outside
    // [COMMUN]: told at each start and reload, and refused by the check.
    QStringList Avertissements;
};

// Reads the preferences; a missing file or key gives the defaults. Throws
// EErreur naming the file and the reason when it exists but cannot be read,
// naming the key, line and value when an EAN preference is not an
// integer or a radical is neither two digits nor empty, and when a currency
// key is neither EURO nor FRANC.
TPreferences ChargePreferences(const QString &CheminFichier);

// The edit distance of two keys, without regard to case.
qsizetype DistanceCles(const QString &a, const QString &b);

// Check digit of the 12 digits that start `Chiffres` (GTIN rule).
int ChiffreControleEAN(QStringView Chiffres);

// Recomputes or appends the EAN check digit of an all-digit code of 7 or 8
// characters (EAN-8 preference) or 12 or 13 (EAN-13 preference); any other
// code is left unchanged.
void EanCalculeDernierDigit(QString &Code, const TPreferences &Preferences);

// A 13-character code starting with an active price radical; Euro when that
// radical's labels are in euros (Pref_Euro_Code_Prix; by default radical "99"
// only, any other carrying French francs).
bool EstCodePrix(const QString &Code, bool &Euro, const TPreferences &Preferences);
// A 13-character code starting with an active weight radical.
bool EstCodePoids(const QString &Code, const TPreferences &Preferences);

// Takes the price (characters 8 to 12, in hundredths; francs converted) out of
// a price barcode and rewrites the code with "00000" and a new check digit.
void DecodeCodePrix(QString &Code, double &PrixEtiquette, bool Euro, const TPreferences &Preferences);
// Takes the weight (characters 8 to 12, in grams, given in kilograms) out of a
// weight barcode and rewrites the code likewise.
void DecodeCodePoids(QString &Code, double &PoidsEtiquette, const TPreferences &Preferences);

// What one lookup found: the code it was filed under (a price or weight
// barcode rewritten with "00000" and a new check digit, any other code as
// scanned) and the article, its prices taken from the barcode's label for a
// price or weight barcode.
struct TResultatRecherche {
    QString CodeNormalise;
    std::optional<TFicheArticle> Article;
};

// Looks the code up. Price and weight barcodes are looked up by EAN whatever
// the mode. Throws EErreur on a database error.
TResultatRecherche RechercheArticle(IMagasinArticles &Magasin, std::uint8_t TypeDeRecherche, const TPreferences &Preferences,
                                    const QString &Code);
