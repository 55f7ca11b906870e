#pragma once

#include <QString>

#include <optional>
#include <string_view>

// What the ISO 20022 schemas of pain.001 and pain.008 demand of
// the values Sepafil copies from its source file. The conversion never
// changes a value: these checks only let it warn before a bank refuses the
// file.
namespace ControlesISO
{
enum class TGenre {
    Texte35,   // Max35Text: identifications
    Texte140,  // Max140Text: names
    Date,      // ISODate
    DateHeure, // ISODateTime
    IBAN,      // IBAN2007Identifier, with its check digits
    BIC,       // BICIdentifier
    Montant,   // ActiveOrHistoricCurrencyAndAmount, as SEPA uses it
};

// The problem, in French, that a value of 8-bit text (Windows-1252) has in an
// element of this kind; nothing when the value is fine. An empty value is a
// problem, every element Sepafil fills from its source being required, except
// an empty BIC: a payment without BIC, which SEPA allows.
std::optional<QString> Probleme(TGenre genre, std::string_view valeur);

// The IBAN check digits (ISO 7064 mod 97-10) of a text of the IBAN form.
bool CleIbanValide(std::string_view iban);
} // namespace ControlesISO
