#pragma once

#include <QString>

#include <optional>
#include <string_view>

// What the ISO 20022 schemas of pain.001 and pain.008 demand of the values
// Sepafil copies from its source file, in the version of the message being
// written. A value that breaks one of these rules gives a file the schema
// refuses: no switch lets it through.
namespace ControlesISO
{
enum class TGenre {
    Identifiant,          // Max35Text: identifications (message, batch, end to end, mandate)
    IdentifiantCreancier, // Max35Text: the creditor scheme identification
    Nom,                  // Max140Text: names
    Texte140,             // Max140Text: remittance information
    Texte70,              // Max70Text: an address line
    Texte35,              // Max35Text: a town
    Texte16,              // Max16Text: a postcode
    Pays,                 // CountryCode
    Date,                 // ISODate
    DateHeure,            // ISODateTime
    IBAN,                 // IBAN2007Identifier
    BIC,                  // BICIdentifier (2009), BICFIDec2014Identifier (2019)
    Montant,              // ActiveOrHistoricCurrencyAndAmount
};

// The longest text the schema admits in an element of this kind; 0 for the
// kinds that are no free text.
int LongueurMaximale(TGenre genre);

// Free text: the kinds the SEPA Latin set applies to, and -L transliterates.
bool EstTexte(TGenre genre);

// The problem, in French, that a value of 8-bit text (Windows-1252) has in an
// element of this kind for the schema of `version` (2009 or 2019); nothing
// when the schema accepts it. An empty value is a problem, every element
// Sepafil fills from its source being required, except an empty BIC: a
// payment without BIC, which SEPA allows.
std::optional<QString> Probleme(TGenre genre, std::string_view valeur, int version = 2009);

// The IBAN check digits (ISO 7064 mod 97-10) of a text of the IBAN form.
bool CleIbanValide(std::string_view iban);

// Whether the value is a number by the grammar of xs:decimal (no exponent).
bool FormeDecimale(std::string_view valeur);
} // namespace ControlesISO
