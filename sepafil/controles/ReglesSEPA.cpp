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
// the SWIFT IBAN registry (release 2023), and the structure of their
// national part (BBAN) in the registry's notation: n digits, a capital
// letters, c capital letters or digits, each after its count. Territories whose banks use another
// country's IBAN (the French overseas departments and collectivities, Aland,
// Jersey, Guernsey and the Isle of Man) have a length of 0: an IBAN never
// starts with their code, a BIC may. Kept sorted by code.
constexpr TPays ListePays[] = {
    {"AD", 24, false, "4n4n12c"},
    {"AL", 28, false, "8n16c"},
    {"AT", 20, true, "16n"},
    {"AX", 0, true, ""},
    {"BE", 16, true, "12n"},
    {"BG", 22, true, "4a6n8c"},
    {"BL", 0, true, ""},
    {"CH", 21, false, "5n12c"},
    {"CY", 28, true, "3n5n16c"},
    {"CZ", 24, true, "4n6n10n"},
    {"DE", 22, true, "8n10n"},
    {"DK", 18, true, "4n9n1n"},
    {"EE", 20, true, "2n2n11n1n"},
    {"ES", 24, true, "4n4n1n1n10n"},
    {"FI", 18, true, "3n11n"},
    {"FR", 27, true, "5n5n11c2n"},
    {"GB", 22, false, "4a6n8n"},
    {"GF", 0, true, ""},
    {"GG", 0, false, ""},
    {"GI", 23, false, "4a15c"},
    {"GP", 0, true, ""},
    {"GR", 27, true, "3n4n16c"},
    {"HR", 21, true, "7n10n"},
    {"HU", 28, true, "3n4n1n15n1n"},
    {"IE", 22, true, "4a6n8n"},
    {"IM", 0, false, ""},
    {"IS", 26, true, "4n2n6n10n"},
    {"IT", 27, true, "1a5n5n12c"},
    {"JE", 0, false, ""},
    {"LI", 21, true, "5n12c"},
    {"LT", 20, true, "5n11n"},
    {"LU", 20, true, "3n13c"},
    {"LV", 21, true, "4a13c"},
    {"MC", 27, false, "5n5n11c2n"},
    {"MD", 24, false, "2c18c"},
    {"ME", 22, false, "3n13n2n"},
    {"MF", 0, true, ""},
    {"MK", 19, false, "3n10c2n"},
    {"MQ", 0, true, ""},
    {"MT", 31, true, "4a5n18c"},
    {"NL", 18, true, "4a10n"},
    {"NO", 15, true, "4n6n1n"},
    {"PL", 28, true, "8n16n"},
    {"PM", 0, true, ""},
    {"PT", 25, true, "4n4n11n2n"},
    {"RE", 0, true, ""},
    {"RO", 24, true, "4a16c"},
    {"SE", 24, true, "3n16n1n"},
    {"SI", 19, true, "5n8n2n"},
    {"SK", 24, true, "4n6n10n"},
    {"SM", 27, false, "1a5n5n12c"},
    {"VA", 22, false, "3n15n"},
    {"YT", 0, true, ""},
};

// The officially assigned codes of ISO 3166-1 alpha-2 (249 of them, the
// maintenance agency's list of 2023), and XK, the user-assigned code that
// banks and the EU use for Kosovo. Kept sorted.
constexpr char CodesISO3166[] =
    "ADAEAFAGAIALAMAOAQARASATAUAWAXAZBABBBDBEBFBGBHBIBJBLBMBNBOBQBRBSBTBVBWBYBZCACCCDCFCGCHCICKCLCMCNCOCRCUCVCWCXCYCZDEDJDKDMDODZECEEEG"
    "EHERESETFIFJFKFMFOFRGAGBGDGEGFGGGHGIGLGMGNGPGQGRGSGTGUGWGYHKHMHNHRHTHUIDIEILIMINIOIQIRISITJEJMJOJPKEKGKHKIKMKNKPKRKWKYKZLALBLC"
    "LILKLRLSLTLULVLYMAMCMDMEMFMGMHMKMLMMMNMOMPMQMRMSMTMUMVMWMXMYMZNANCNENFNGNINLNONPNRNUNZOMPAPEPFPGPHPKPLPMPNPRPSPTPWPYQARERORSRU"
    "RWSASBSCSDSESGSHSISJSKSLSMSNSOSRSSSTSVSXSYSZTCTDTFTGTHTJTKTLTMTNTOTRTTTVTWTZUAUGUMUSUYUZVAVCVEVGVIVNVUWFWSXKYEYTZAZMZW";

// French overseas departments, collectivities and territories whose banks
// have BICs of their own country code, and Monaco, whose banks belong to the
// French banking system.
constexpr const char *CommeLaFrance[] = {"BL", "GF", "GP", "MC", "MF", "MQ", "NC", "PF", "PM", "RE", "TF", "WF", "YT"};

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
    annee -= mois <= 2;
    const long ere = (annee >= 0 ? annee : annee - 399) / 400;
    const unsigned anneeDeLEre = static_cast<unsigned>(annee - ere * 400);
    const unsigned jourDeLAnnee = (153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5 + jour - 1;
    const unsigned jourDeLEre = anneeDeLEre * 365 + anneeDeLEre / 4 - anneeDeLEre / 100 + jourDeLAnnee;
    return ere * 146097 + static_cast<long>(jourDeLEre) - 719468;
}

void Civil(long jours, long &annee, unsigned &mois, unsigned &jour)
{
    jours += 719468;
    const long ere = (jours >= 0 ? jours : jours - 146096) / 146097;
    const unsigned jourDeLEre = static_cast<unsigned>(jours - ere * 146097);
    const unsigned anneeDeLEre = (jourDeLEre - jourDeLEre / 1460 + jourDeLEre / 36524 - jourDeLEre / 146096) / 365;
    const unsigned jourDeLAnnee = jourDeLEre - (365 * anneeDeLEre + anneeDeLEre / 4 - anneeDeLEre / 100);
    const unsigned mp = (5 * jourDeLAnnee + 2) / 153;
    jour = jourDeLAnnee - (153 * mp + 2) / 5 + 1;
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
    return static_cast<unsigned>(static_cast<unsigned char>(code[0])) << 8 | static_cast<unsigned char>(code[1]);
}

const TPays *Pays(std::string_view code)
{
    if (code.size() != 2)
        return nullptr;
    const unsigned cherche = Numero(code.data());
    const auto p = std::lower_bound(std::begin(ListePays), std::end(ListePays), cherche,
                                    [](const TPays &pays, unsigned c) { return Numero(pays.Code) < c; });
    return p != std::end(ListePays) && Numero(p->Code) == cherche ? p : nullptr;
}

std::string_view PaysBancaire(std::string_view code)
{
    if (code.size() != 2 || code == "FR")
        return code;
    const unsigned cherche = Numero(code.data());
    for (const char *c : CommeLaFrance)
        if (Numero(c) == cherche)
            return "FR";
    return code;
}

bool BbanConforme(const TPays &pays, std::string_view bban)
{
    std::size_t i = 0;
    for (const char *f = pays.Bban; *f;) {
        std::size_t n = 0;
        while (Chiffre(*f))
            n = n * 10 + static_cast<std::size_t>(*f++ - '0');
        const char genre = *f++;
        for (std::size_t k = 0; k < n; ++k, ++i) {
            if (i >= bban.size())
                return false;
            const char c = bban[i];
            if (genre == 'n' ? !Chiffre(c) : genre == 'a' ? !Lettre(c)
                                                          : !(Chiffre(c) || Lettre(c)))
                return false;
        }
    }
    return i == bban.size() && *pays.Bban;
}

std::optional<bool> CleNationaleValide(std::string_view iban)
{
    const std::string_view pays = iban.substr(0, std::min<std::size_t>(2, iban.size()));
    if ((pays == "FR" || pays == "MC") && iban.size() == 27) {
        // The RIB key: 97 - (89 bank + 15 branch + 3 account) mod 97, the
        // account's letters counting 1 to 9 (A and J 1, B, K and S 2...).
        // At most 11 digits: the number fits in 64 bits, reduced once.
        const auto reste = [iban](std::size_t debut, std::size_t n) {
            std::uint64_t r = 0;
            for (std::size_t k = debut; k < debut + n; ++k) {
                const char c = iban[k];
                const unsigned chiffre = Chiffre(c) ? static_cast<unsigned>(c - '0')
                                                    : (c <= 'I'       ? static_cast<unsigned>(c - 'A' + 1)
                                                           : c <= 'R' ? static_cast<unsigned>(c - 'J' + 1)
                                                                      : static_cast<unsigned>(c - 'S' + 2));
                r = r * 10 + chiffre;
            }
            return r % 97;
        };
        const std::uint64_t cle = 97 - (89 * reste(4, 5) + 15 * reste(9, 5) + 3 * reste(14, 11)) % 97;
        return static_cast<std::uint64_t>((iban[25] - '0') * 10 + (iban[26] - '0')) == cle;
    }
    if (pays == "BE" && iban.size() == 16) {
        // The last two digits: the first ten mod 97, 97 for 0.
        std::uint64_t r = 0;
        for (std::size_t k = 4; k < 14; ++k)
            r = r * 10 + static_cast<std::uint64_t>(iban[k] - '0');
        r %= 97;
        return static_cast<std::uint64_t>((iban[14] - '0') * 10 + (iban[15] - '0')) == (r == 0 ? 97 : r);
    }
    if (pays == "ES" && iban.size() == 24) {
        // The CCC (código cuenta cliente) of the Spanish banks and savings
        // banks, as the IBAN registry's example ES9121000418450200051332
        // has it: bank (4), branch (4), two control digits, account (10).
        // The first digit checks "00" and the bank and branch, the second
        // the account: 11 less the sum of the digits weighted 1, 2, 4, 8, 5,
        // 10, 9, 7, 3, 6 (the powers of 2 mod 11) mod 11, 11 giving 0 and 10
        // giving 1.
        const auto chiffre = [iban](std::size_t debut, std::size_t n) {
            static constexpr unsigned Poids[10] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
            unsigned somme = 0;
            for (std::size_t k = 0; k < n; ++k)
                somme += static_cast<unsigned>(iban[debut + k] - '0') * Poids[10 - n + k];
            const unsigned d = 11 - somme % 11;
            if (d == 11)
                return 0u;
            return d == 10 ? 1u : d;
        };
        return chiffre(4, 8) == static_cast<unsigned>(iban[12] - '0') && chiffre(14, 10) == static_cast<unsigned>(iban[13] - '0');
    }
    if ((pays == "IT" || pays == "SM") && iban.size() == 27) {
        // The CIN of the coordinates of the Italian banks' association (ABI),
        // San Marino's the same, as the IBAN registry's examples
        // IT60X0542811101000000123456 and SM86U0322509800000000270100 have
        // it: a letter over ABI (5), CAB (5) and account (12 letters or
        // digits). The characters in odd places count by the table below
        // (digits as A to J), those in even places 0 to 25 (digits their
        // value); the letter is the sum mod 26, from A.
        static constexpr unsigned Impairs[26] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
        unsigned somme = 0;
        for (std::size_t k = 5; k < 27; ++k) {
            const char c = iban[k];
            if (!Chiffre(c) && !Lettre(c))
                return false;
            const unsigned valeur = Chiffre(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A');
            somme += (k - 5) % 2 == 0 ? Impairs[valeur] : valeur;
        }
        return iban[4] == static_cast<char>('A' + somme % 26);
    }
    return std::nullopt;
}

const char *NomCleNationale(std::string_view pays)
{
    if (pays == "FR" || pays == "MC")
        return "clé RIB";
    if (pays == "BE")
        return "clé du compte";
    if (pays == "ES")
        return "chiffres de contrôle du CCC";
    if (pays == "IT" || pays == "SM")
        return "CIN";
    return nullptr;
}

bool CodePaysISO(std::string_view code)
{
    if (code.size() != 2)
        return false;
    const unsigned cherche = Numero(code.data());
    std::size_t bas = 0;
    std::size_t haut = (sizeof CodesISO3166 - 1) / 2;
    while (bas < haut) {
        const std::size_t milieu = (bas + haut) / 2;
        const unsigned trouve = Numero(CodesISO3166 + 2 * milieu);
        if (trouve == cherche)
            return true;
        if (trouve < cherche)
            bas = milieu + 1;
        else
            haut = milieu;
    }
    return false;
}

bool FormeIdentifiantCreancier(std::string_view id)
{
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
    if (semaine >= 5)
        return false;
    long annee = 0;
    unsigned mois = 0;
    unsigned quantieme = 0;
    Civil(jour, annee, mois, quantieme);
    if ((mois == 1 && quantieme == 1) || (mois == 5 && quantieme == 1) || (mois == 12 && (quantieme == 25 || quantieme == 26)))
        return false;
    const long paques = Paques(annee);
    return jour != paques - 2 && jour != paques + 1;
}

TJour JourOuvreSuivant(TJour jour)
{
    do
        ++jour;
    while (!JourOuvreTARGET(jour));
    return jour;
}
} // namespace ReglesSEPA
