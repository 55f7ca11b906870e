#pragma once

#include <optional>
#include <string_view>

// What the banks of the SEPA area check beyond the ISO 20022 schema: the
// countries of the scheme with the length of their IBANs, the creditor
// identifier, and the TARGET calendar that payments are settled by.
namespace ReglesSEPA
{
// A country whose payment service providers take part in the SEPA schemes.
struct TPays {
    const char *Code;      // ISO 3166 alpha-2, as the IBAN and the BIC write it
    int LongueurIban;      // 0: the country has no IBAN of its own (it uses another's)
    bool EspaceEconomique; // in the European Economic Area
    const char *Bban;      // the national part's structure ("5n5n11c2n"), empty without an IBAN of its own
};

// The SEPA country of `code`, or nullptr when it is outside the scheme.
const TPays *Pays(std::string_view code);

// Whether the national part of an IBAN of `pays` (after its four first
// characters) has the structure the IBAN registry gives for that country.
bool BbanConforme(const TPays &pays, std::string_view bban);

// The national check digits of an IBAN of the right length and structure,
// where its country defines them: France and Monaco (the RIB key), Belgium
// (mod 97 of the first ten digits), Spain (the two control digits of the
// CCC), Italy and San Marino (the CIN letter). Nothing for the other countries.
std::optional<bool> CleNationaleValide(std::string_view iban);

// The name of that key in messages ("clé RIB", "CIN"...), nullptr for a
// country without one.
const char *NomCleNationale(std::string_view pays);

// Whether `code` is an ISO 3166-1 alpha-2 country code (or XK, Kosovo's
// code by common use).
bool CodePaysISO(std::string_view code);

// The country a bank's code stands for when comparing a BIC with an IBAN:
// the French overseas departments and territories and Monaco count as France.
std::string_view PaysBancaire(std::string_view code);

// The creditor identifier's check digits (EPC262-08): ISO 7064 mod 97-10 over
// the national identifier followed by the country and "00", the three
// characters of the creditor business code (positions 5 to 7) left out.
// `identifiant` has the form: two letters, two digits, three letters or
// digits, then one to 28 letters or digits.
bool FormeIdentifiantCreancier(std::string_view identifiant);
bool CleIdentifiantCreancierValide(std::string_view identifiant);

// A calendar day, as days since 1970-01-01.
using TJour = long;

// "AAAA-MM-JJ" at the start of `texte` (a date, or a date and time), or nothing.
std::optional<TJour> Jour(std::string_view texte);

// Whether TARGET settles payments on that day: not a Saturday or Sunday,
// 1 January, Good Friday, Easter Monday, 1 May, 25 or 26 December.
bool JourOuvreTARGET(TJour jour);

// The first TARGET business day strictly after `jour`.
TJour JourOuvreSuivant(TJour jour);
} // namespace ReglesSEPA
