/*
 * Answers questions on countries, creditor identifiers and bank working days from fixed tables and
 * arithmetic alone, with no state kept between calls. Country codes are compared as 16-bit
 * numbers. Dates become day counts from 1970-01-01, which `JoursDepuis1970` and `Civil` convert in
 * both directions. `Jour` uses that round trip to refuse impossible dates, and `JourOuvreTARGET`
 * uses it to find the holidays of a day's year.
 */
#include "ReglesSEPA.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace
{
using ReglesSEPA::TPays;

// The SEPA countries, from the EPC's list of countries and territories of the
// SEPA schemes (EPC409-09, version 2023), with the length of their IBANs from
// the SWIFT IBAN registry (release 2023). Territories whose banks use another
// country's IBAN (the French overseas departments and collectivities, Aland,
// Jersey, Guernsey and the Isle of Man) have a length of 0: an IBAN never
// starts with their code, a BIC may. Kept sorted by code.
constexpr TPays ListePays[] = {
    {"AD", 24, false},
    {"AL", 28, false},
    {"AT", 20, true},
    {"AX", 0, true},
    {"BE", 16, true},
    {"BG", 22, true},
    {"BL", 0, true},
    {"CH", 21, false},
    {"CY", 28, true},
    {"CZ", 24, true},
    {"DE", 22, true},
    {"DK", 18, true},
    {"EE", 20, true},
    {"ES", 24, true},
    {"FI", 18, true},
    {"FR", 27, true},
    {"GB", 22, false},
    {"GF", 0, true},
    {"GG", 0, false},
    {"GI", 23, false},
    {"GP", 0, true},
    {"GR", 27, true},
    {"HR", 21, true},
    {"HU", 28, true},
    {"IE", 22, true},
    {"IM", 0, false},
    {"IS", 26, true},
    {"IT", 27, true},
    {"JE", 0, false},
    {"LI", 21, true},
    {"LT", 20, true},
    {"LU", 20, true},
    {"LV", 21, true},
    {"MC", 27, false},
    {"MD", 24, false},
    {"ME", 22, false},
    {"MF", 0, true},
    {"MK", 19, false},
    {"MQ", 0, true},
    {"MT", 31, true},
    {"NL", 18, true},
    {"NO", 15, true},
    {"PL", 28, true},
    {"PM", 0, true},
    {"PT", 25, true},
    {"RE", 0, true},
    {"RO", 24, true},
    {"SE", 24, true},
    {"SI", 19, true},
    {"SK", 24, true},
    {"SM", 27, false},
    {"VA", 22, false},
    {"YT", 0, true},
};

// French overseas departments, collectivities and territories whose banks
// have BICs of their own country code, and Monaco, whose banks belong to the
// French banking system.
constexpr const char *CommeLaFrance[] = {"BL", "GF", "GP", "MC", "MF", "MQ", "NC", "PF", "PM", "RE", "TF", "WF", "YT"};

// Plain ASCII capitals, whatever the locale; lower case is refused, which the key calculation
// relies on.
bool Lettre(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool Chiffre(char c)
{
    return c >= '0' && c <= '9';
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long JoursDepuis1970(long annee, unsigned mois, unsigned jour)
{
    // The year is counted from March, so that a leap day falls at its end and shifts no other
    // month. January and February belong to the year before.
    annee -= mois <= 2;
    const long ere = (annee >= 0 ? annee : annee - 399) / 400;
    const unsigned anneeDeLEre = static_cast<unsigned>(annee - ere * 400);
    // Days since 1 March. The 153 stands for the days of five months from March on: 1 April gives
    // (153 * 1 + 2) / 5 = 31.
    const unsigned jourDeLAnnee = (153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5 + jour - 1;
    const unsigned jourDeLEre = anneeDeLEre * 365 + anneeDeLEre / 4 - anneeDeLEre / 100 + jourDeLAnnee;
    // An era is 400 years, or 146097 days, and 719468 is the day count from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 itself, era 4 gives 584388 and the day of the era is 135080, so
    // the result is 0.
    return ere * 146097 + static_cast<long>(jourDeLEre) - 719468;
}

// The inverse of `JoursDepuis1970`, with the same eras and the same year starting in March.
void Civil(long jours, long &annee, unsigned &mois, unsigned &jour)
{
    jours += 719468;
    const long ere = (jours >= 0 ? jours : jours - 146096) / 146097;
    const unsigned jourDeLEre = static_cast<unsigned>(jours - ere * 146097);
    // Takes the leap days out before dividing by 365, so that the last day of a leap year does not
    // count as the next year.
    const unsigned anneeDeLEre = (jourDeLEre - jourDeLEre / 1460 + jourDeLEre / 36524 - jourDeLEre / 146096) / 365;
    const unsigned jourDeLAnnee = jourDeLEre - (365 * anneeDeLEre + anneeDeLEre / 4 - anneeDeLEre / 100);
    const unsigned mp = (5 * jourDeLAnnee + 2) / 153;
    jour = jourDeLAnnee - (153 * mp + 2) / 5 + 1;
    // `mp` is 0 for March and 11 for February; for January and February, the line below moves on
    // to the next calendar year.
    mois = mp < 10 ? mp + 3 : mp - 9;
    annee = static_cast<long>(anneeDeLEre) + ere * 400 + (mois <= 2);
}

// Easter Sunday of the Gregorian calendar (the anonymous algorithm of 1876).
long Paques(long annee)
{
    const long a = annee % 19;
    const long b = annee / 100;
    const long c = annee % 100;
    const long d = b / 4;
    const long e = b % 4;
    const long f = (b + 8) / 25;
    const long g = (b - f + 1) / 3;
    const long h = (19 * a + b - d - g + 15) % 30;
    const long i = c / 4;
    const long k = c % 4;
    const long l = (32 + 2 * e + 2 * i - h - k) % 7;
    const long m = (a + 11 * h + 22 * l) / 451;
    // Month and day come from one number: for 2024, `h` is 4, `l` is 5 and `m` is 0, so 123 gives
    // month 3 and day 30 + 1, that is 31 March.
    const long mois = (h + l - 7 * m + 114) / 31;
    const long jour = (h + l - 7 * m + 114) % 31 + 1;
    return JoursDepuis1970(annee, static_cast<unsigned>(mois), static_cast<unsigned>(jour));
}
} // namespace

namespace ReglesSEPA
{
// Two-letter codes compared as numbers: this runs twice a transaction.
constexpr unsigned Numero(const char *code)
{
    // The first letter takes the high byte, so numeric order is alphabetical order, as the binary
    // search in `Pays` requires.
    return static_cast<unsigned>(static_cast<unsigned char>(code[0])) << 8 | static_cast<unsigned char>(code[1]);
}

const TPays *Pays(std::string_view code)
{
    // `Numero` reads two characters without checking, so any other length must stop here.
    if (code.size() != 2)
        return nullptr;
    const unsigned cherche = Numero(code.data());
    const auto p = std::lower_bound(std::begin(ListePays), std::end(ListePays), cherche,
                                    [](const TPays &pays, unsigned c) { return Numero(pays.Code) < c; });
    return p != std::end(ListePays) && Numero(p->Code) == cherche ? p : nullptr;
}

std::string_view PaysBancaire(std::string_view code)
{
    // A code outside the list comes back as the caller's own view, and is not checked against the
    // SEPA countries: "MC" gives "FR", "DE" stays "DE".
    if (code.size() != 2 || code == "FR")
        return code;
    const unsigned cherche = Numero(code.data());
    for (const char *c : CommeLaFrance)
        if (Numero(c) == cherche)
            return "FR";
    return code;
}

bool FormeIdentifiantCreancier(std::string_view id)
{
    // The minimum of 8 leaves at least one character from index 7 on, where the key calculation
    // starts.
    if (id.size() < 8 || id.size() > 35)
        return false;
    if (!Lettre(id[0]) || !Lettre(id[1]) || !Chiffre(id[2]) || !Chiffre(id[3]))
        return false;
    for (std::size_t k = 4; k < id.size(); ++k)
        if (!Lettre(id[k]) && !Chiffre(id[k]))
            return false;
    return true;
}

bool CleIdentifiantCreancierValide(std::string_view id)
{
    if (!FormeIdentifiantCreancier(id))
        return false;
    std::uint64_t reste = 0;
    auto ajoute = [&reste](char c) {
        if (Chiffre(c))
            reste = (reste * 10 + static_cast<std::uint64_t>(c - '0')) % 97;
        else
            reste = (reste * 100 + static_cast<std::uint64_t>(c - 'A' + 10)) % 97;
    };
    // The three characters at indexes 4 to 6 take no part in the key. The rest is followed by the
    // country and "00", letters counting as 10 to 35. For FR72ZZZ123456, 123456152700 modulo 97 is
    // 26, and 98 - 26 gives the key 72. Reducing at each character keeps the number small.
    for (std::size_t k = 7; k < id.size(); ++k)
        ajoute(id[k]);
    ajoute(id[0]);
    ajoute(id[1]);
    ajoute('0');
    ajoute('0');
    const std::uint64_t cle = 98 - reste;
    return static_cast<std::uint64_t>((id[2] - '0') * 10 + (id[3] - '0')) == cle;
}

std::optional<TJour> Jour(std::string_view texte)
{
    // Only the first ten characters are read, so a date followed by a time is accepted too.
    if (texte.size() < 10 || texte[4] != '-' || texte[7] != '-')
        return std::nullopt;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!Chiffre(texte[k]))
            return std::nullopt;
    const auto nombre = [texte](std::size_t debut, std::size_t n) {
        long v = 0;
        for (std::size_t k = debut; k < debut + n; ++k)
            v = v * 10 + (texte[k] - '0');
        return v;
    };
    const long annee = nombre(0, 4);
    const long mois = nombre(5, 2);
    const long jour = nombre(8, 2);
    if (mois < 1 || mois > 12 || jour < 1 || jour > 31)
        return std::nullopt;
    // A day the month does not have runs over into the next one: 2023-02-29 comes back from
    // `Civil` as 1 March and is refused.
    const TJour j = JoursDepuis1970(annee, static_cast<unsigned>(mois), static_cast<unsigned>(jour));
    long a = 0;
    unsigned m = 0;
    unsigned d = 0;
    Civil(j, a, m, d);
    if (static_cast<long>(m) != mois || static_cast<long>(d) != jour)
        return std::nullopt; // 31 April, 29 February of a common year
    return j;
}

bool JourOuvreTARGET(TJour jour)
{
    // 1970-01-01 was a Thursday: 0 is Monday.
    const long semaine = ((jour % 7) + 7 + 3) % 7;
    // 5 and 6 are Saturday and Sunday. Adding 7 above keeps the result positive for days before
    // 1970.
    if (semaine >= 5)
        return false;
    long annee = 0;
    unsigned mois = 0;
    unsigned quantieme = 0;
    Civil(jour, annee, mois, quantieme);
    if ((mois == 1 && quantieme == 1) || (mois == 5 && quantieme == 1) || (mois == 12 && (quantieme == 25 || quantieme == 26)))
        return false;
    // Good Friday and Easter Monday are closed too; in 2024 they are 29 March and 1 April.
    const long paques = Paques(annee);
    return jour != paques - 2 && jour != paques + 1;
}

// The result is strictly after `jour`, even if that is a working day. From Thursday 2024-03-28,
// the Easter closure leads to Tuesday 2 April.
TJour JourOuvreSuivant(TJour jour)
{
    do
        ++jour;
    while (!JourOuvreTARGET(jour));
    return jour;
}
} // namespace ReglesSEPA
