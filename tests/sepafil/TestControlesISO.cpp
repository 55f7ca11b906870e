#include "ControlesBancaires.h"
#include "ControlesISO.h"
#include "ReglesSEPA.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using ControlesISO::TGenre;

struct CasControle {
    TGenre Genre;
    const char *Valeur;
    const char *Probleme; // nullptr: accepted
    int Version = 2009;
};

TEST(ControlesISO, CeQueLeSchemaRefuse)
{
    const std::string long36(36, 'A');
    const std::string long140(140, 'x');
    const std::string long141(141, 'x');
    const CasControle cas[] = {
        {TGenre::Identifiant, "VIR-2024-0042", nullptr},
        {TGenre::Identifiant, "", "valeur obligatoire vide"},
        {TGenre::Identifiant, long36.c_str(), "texte de 36 caractères, le schéma en admet 35 au plus"},
        {TGenre::Nom, long140.c_str(), nullptr},
        {TGenre::Nom, long141.c_str(), "texte de 141 caractères, le schéma en admet 140 au plus"},
        {TGenre::Nom, "Cr\xE8me & <Fils>", nullptr},
        {TGenre::Texte16, "75001", nullptr},
        {TGenre::Texte16, "12345678901234567", "texte de 17 caractères, le schéma en admet 16 au plus"},
        {TGenre::Pays, "CH", nullptr},
        {TGenre::Pays, "ch", "code de pays refusé par le schéma (deux lettres majuscules, FR, CH...)"},
        {TGenre::Pays, "CHE", "code de pays refusé par le schéma (deux lettres majuscules, FR, CH...)"},

        {TGenre::IBAN, "FR7630006000011234567890189", nullptr},
        {TGenre::IBAN, "FR1420041010050500013M02606", nullptr},
        {TGenre::IBAN, "fr1420041010050500013m02606", "IBAN d'une forme refusée par le schéma (2 lettres, 2 chiffres, puis 1 à 30 lettres ou chiffres, sans espace)"},
        {TGenre::IBAN, "FR1420041010050500013m02606", nullptr}, // the schema lets the account be in lower case
        {TGenre::IBAN, "DE89370400440532013000", nullptr},
        {TGenre::IBAN, "DE89370400440532013001", nullptr}, // check digits are the banks' rule
        {TGenre::IBAN, "FR76 3000 6000 0112 3456 7890 189", "IBAN d'une forme refusée par le schéma (2 lettres, 2 chiffres, puis 1 à 30 lettres ou chiffres, sans espace)"},
        {TGenre::IBAN, "FR7630006000011234567890189012345678", "IBAN d'une forme refusée par le schéma (2 lettres, 2 chiffres, puis 1 à 30 lettres ou chiffres, sans espace)"},

        {TGenre::BIC, "AGRIFRPP", nullptr},
        {TGenre::BIC, "COBADEFFXXX", nullptr},
        {TGenre::BIC, "BNPAFR2P", nullptr},
        {TGenre::BIC, "BNPAFR1P", "BIC d'une forme refusée par le schéma (8 ou 11 lettres et chiffres)"},
        {TGenre::BIC, "BNPAFRPO", "BIC d'une forme refusée par le schéma (8 ou 11 lettres et chiffres)"},
        {TGenre::BIC, "agrifrpp", "BIC d'une forme refusée par le schéma (8 ou 11 lettres et chiffres)"},
        {TGenre::BIC, "AGRIFRPPX", "BIC d'une forme refusée par le schéma (8 ou 11 lettres et chiffres)"},
        {TGenre::BIC, "", nullptr}, // no BIC: an IBAN-only payment
        {TGenre::BIC, "BNPAFR1P", nullptr, 2019},
        {TGenre::BIC, "1BNPFRPP", nullptr, 2019},
        {TGenre::BIC, "BNPA1RPP", "BIC d'une forme refusée par le schéma (8 ou 11 lettres et chiffres)", 2019},

        {TGenre::Date, "2024-06-03", nullptr},
        {TGenre::Date, "2024-02-29", nullptr},
        {TGenre::Date, "2000-02-29", nullptr},
        {TGenre::Date, "2024-06-03Z", nullptr},
        {TGenre::Date, "2024-06-03+02:00", nullptr},
        {TGenre::Date, "2023-02-29", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "1900-02-29", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "2024-04-31", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "2024-13-01", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "03/06/2024", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "2024-6-3", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "0000-01-01", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "2024-06-03T10:00:00", "date refusée par le schéma (attendu AAAA-MM-JJ)"},
        {TGenre::Date, "2024-06-03+15:00", "date refusée par le schéma (attendu AAAA-MM-JJ)"},

        {TGenre::DateHeure, "2024-05-31T09:30:00", nullptr},
        {TGenre::DateHeure, "2024-05-31T09:30:00.123", nullptr},
        {TGenre::DateHeure, "2024-05-31T09:30:00Z", nullptr},
        {TGenre::DateHeure, "2024-05-31T09:30:00-05:00", nullptr},
        {TGenre::DateHeure, "2024-05-31 09:30:00", "date et heure refusées par le schéma (attendu AAAA-MM-JJThh:mm:ss)"},
        {TGenre::DateHeure, "2024-05-31T09:30", "date et heure refusées par le schéma (attendu AAAA-MM-JJThh:mm:ss)"},
        {TGenre::DateHeure, "2024-05-31T25:00:00", "date et heure refusées par le schéma (attendu AAAA-MM-JJThh:mm:ss)"},
        {TGenre::DateHeure, "2024-05-31", "date et heure refusées par le schéma (attendu AAAA-MM-JJThh:mm:ss)"},

        {TGenre::Montant, "12.50", nullptr},
        {TGenre::Montant, "0.01", nullptr},
        {TGenre::Montant, "100", nullptr},
        {TGenre::Montant, "12.5", nullptr},
        {TGenre::Montant, "0", nullptr},
        {TGenre::Montant, "-0.00", nullptr},
        {TGenre::Montant, "-5.00", "montant négatif"},
        {TGenre::Montant, "12.345", nullptr},
        {TGenre::Montant, "12.345670", nullptr},
        {TGenre::Montant, "12.345678", "montant de plus de cinq décimales, le schéma en admet cinq au plus"},
        {TGenre::Montant, "1E2", "montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)"},
        {TGenre::Montant, "1234567890123456789", "montant de plus de 18 chiffres"},
    };
    for (const CasControle &c : cas) {
        const std::optional<QString> probleme = ControlesISO::Probleme(c.Genre, c.Valeur, c.Version);
        if (c.Probleme)
            EXPECT_EQ(probleme.value_or(QStringLiteral("(aucun)")), QString::fromUtf8(c.Probleme)) << c.Valeur;
        else
            EXPECT_FALSE(probleme.has_value()) << c.Valeur << " : " << probleme->toStdString();
    }
}

// What the banks refuse in values the schema accepts.
TEST(ControlesBancaires, CeQueLesBanquesRefusent)
{
    const std::string long70(70, 'n');
    const std::string long71(71, 'n');
    const CasControle cas[] = {
        {TGenre::Nom, long70.c_str(), nullptr},
        {TGenre::Nom, long71.c_str(), "71 caractères, les banques n'en acceptent que 70"},
        {TGenre::Nom, "  ", "valeur faite seulement de blancs, que les banques tiennent pour vide"},
        {TGenre::Identifiant, "A/B", nullptr},
        {TGenre::Identifiant, "A//B", "identifiant qui commence ou finit par « / » ou contient « // », ce que les banques refusent"},
        {TGenre::Identifiant, "A&B", "caractère « & » hors du jeu latin SEPA, refusé dans un identifiant (-L le remplace)"},

        {TGenre::IBAN, "FR7630006000011234567890188", "IBAN dont la clé de contrôle est fausse"},
        {TGenre::IBAN, "CH9300762011623852957", nullptr},
        {TGenre::IBAN, "GB29NWBK60161331926819", nullptr},
        {TGenre::IBAN, "NO9386011117947", nullptr},
        {TGenre::IBAN, "MT84MALT011000012345MTLCAST001S", nullptr},
        {TGenre::IBAN, "GB29NWBK6016133192681", "IBAN de 21 caractères, ceux du pays GB en ont 22"},
        {TGenre::IBAN, "BR1800360305000010009795493C1", "IBAN d'un pays hors de la zone SEPA (BR)"},
        {TGenre::IBAN, "GP1420041010050500013M02606", "IBAN d'un pays hors de la zone SEPA (GP)"},
        // Right mod 97, wrong national part: its shape, or its own key.
        {TGenre::IBAN, "DE0537040044053201300A", "IBAN dont la partie nationale n'a pas la forme de celles du pays DE (8n10n : n chiffres, a lettres, c lettres ou chiffres)"},
        {TGenre::IBAN, "NL5312340417164300", "IBAN dont la partie nationale n'a pas la forme de celles du pays NL (4a10n : n chiffres, a lettres, c lettres ou chiffres)"},
        {TGenre::IBAN, "FR0630006000011234567890188", "IBAN dont la clé nationale (clé RIB) est fausse"},
        {TGenre::IBAN, "BE41539007547035", "IBAN dont la clé nationale (clé du compte) est fausse"},
        {TGenre::IBAN, "BE68539007547034", nullptr},
        // Spain's two control digits: the first over the bank and the branch,
        // the second over the account (a digit changed, then two swapped).
        {TGenre::IBAN, "ES9121000418450200051332", nullptr},
        {TGenre::IBAN, "ES2921000418460200051332", "IBAN dont la clé nationale (chiffres de contrôle du CCC) est fausse"},
        {TGenre::IBAN, "ES1821000418540200051332", "IBAN dont la clé nationale (chiffres de contrôle du CCC) est fausse"},
        // Italy's and San Marino's CIN, a letter over the rest of the account,
        // letters in the account number included.
        {TGenre::IBAN, "IT60X0542811101000000123456", nullptr},
        {TGenre::IBAN, "IT57H0542811101000000ABC123", nullptr},
        {TGenre::IBAN, "IT64Y0542811101000000123456", "IBAN dont la clé nationale (CIN) est fausse"},
        {TGenre::IBAN, "SM86U0322509800000000270100", nullptr},
        {TGenre::IBAN, "SM90V0322509800000000270100", "IBAN dont la clé nationale (CIN) est fausse"},
        {TGenre::IBAN, "NL91ABNA0417164300", nullptr},

        {TGenre::BIC, "1BNPFRPP", "BIC d'une forme que les banques refusent (4 lettres pour la banque, 2 pour le pays, puis 2 et 3 facultatifs lettres ou chiffres)", 2019},
        {TGenre::BIC, "COBADEFFXXX", nullptr},
        // The country of a BIC is an ISO 3166 code: "UK" is a typo for GB.
        {TGenre::BIC, "BNPAUKPP", "BIC dont le pays (5e et 6e caractères) n'est pas dans la liste ISO 3166 (GB et non UK, par exemple) : le BIC est mal recopié"},
        {TGenre::BIC, "BNPAXXPPXXX", "BIC dont le pays (5e et 6e caractères) n'est pas dans la liste ISO 3166 (GB et non UK, par exemple) : le BIC est mal recopié"},
        {TGenre::BIC, "NWBKGB2L", nullptr},
        {TGenre::BIC, "BNPAXKPP", nullptr},

        {TGenre::Montant, "0.01", nullptr},
        {TGenre::Montant, "999999999.99", nullptr},
        {TGenre::Montant, "999999999.990", nullptr},
        {TGenre::Montant, "0000999999999.99", nullptr},
        {TGenre::Montant, "1000000000", "montant supérieur à 999999999.99, le plus grand que les banques acceptent"},
        {TGenre::Montant, "0.00", "montant nul, les banques veulent au moins 0.01"},

        {TGenre::Pays, "FR", nullptr},
        {TGenre::Pays, "XK", nullptr},
        {TGenre::Pays, "UK", "code de pays qui n'est pas dans la liste ISO 3166 (GB et non UK, par exemple)"},
        {TGenre::Pays, "EU", "code de pays qui n'est pas dans la liste ISO 3166 (GB et non UK, par exemple)"},

        {TGenre::IdentifiantCreancier, "FR72ZZZ123456", nullptr},
        {TGenre::IdentifiantCreancier, "FR72ABC123456", nullptr}, // the business code is left out of the check digits
        {TGenre::IdentifiantCreancier, "DE98ZZZ09999999999", nullptr},
        {TGenre::IdentifiantCreancier, "FR12ZZZ123456", "identifiant créancier dont la clé de contrôle est fausse"},
        {TGenre::IdentifiantCreancier, "CN72ZZZ123456", "identifiant créancier d'un pays hors de la zone SEPA (CN)"},
        {TGenre::IdentifiantCreancier, "GF02ZZZ123456", "identifiant créancier d'un territoire (GF) dont les créanciers ont l'identifiant du pays dont il relève (FR, GB...)"},
    };
    for (const CasControle &c : cas) {
        ASSERT_FALSE(ControlesISO::Probleme(c.Genre, c.Valeur, c.Version).has_value()) << c.Valeur;
        const std::optional<QString> probleme = ControlesBancaires::Probleme(c.Genre, c.Valeur);
        if (c.Probleme)
            EXPECT_EQ(probleme.value_or(QStringLiteral("(aucun)")), QString::fromUtf8(c.Probleme)) << c.Valeur;
        else
            EXPECT_FALSE(probleme.has_value()) << c.Valeur << " : " << probleme->toStdString();
    }
}

// What -F never lets through: dates of another form than the banks' (the date
// rules could not read them), amounts the control sums could not hold.
TEST(ControlesBancaires, CeQueMemeForcerNeLaissePasser)
{
    const char *DateRefusee = "date d'une forme que les banques refusent (AAAA-MM-JJ exactement : ni blanc, ni fuseau horaire, ni signe, une année de quatre chiffres)";
    const char *DateHeureRefusee = "date et heure d'une forme que les banques refusent (AAAA-MM-JJThh:mm:ss exactement : ni blanc, ni fuseau horaire, ni fraction de "
                                   "seconde, ni signe, une année de quatre chiffres)";
    const CasControle cas[] = {
        {TGenre::Date, "2026-12-21", nullptr},
        {TGenre::Date, " 2026-11-18", DateRefusee},
        {TGenre::Date, "2026-11-18\t", DateRefusee},
        {TGenre::Date, "12026-12-21", DateRefusee},
        {TGenre::Date, "2026-12-21Z", DateRefusee},
        {TGenre::Date, "2026-12-21+14:00", DateRefusee},
        {TGenre::Date, "-2026-12-21", DateRefusee},
        {TGenre::DateHeure, "2026-12-18T10:00:00", nullptr},
        {TGenre::DateHeure, "2026-12-18T10:00:00Z", DateHeureRefusee},
        {TGenre::DateHeure, "2026-12-18T10:00:00.5", DateHeureRefusee},
        {TGenre::DateHeure, " 2026-12-18T10:00:00", DateHeureRefusee},
        {TGenre::Montant, "10.00", nullptr},
        {TGenre::Montant, "10.000", nullptr},
        {TGenre::Montant, "10.50000", nullptr},
        {TGenre::Montant, "0.001", "montant de plus de deux décimales"},
        {TGenre::Montant, "10.001", "montant de plus de deux décimales"},
    };
    for (const CasControle &c : cas) {
        ASSERT_FALSE(ControlesISO::Probleme(c.Genre, c.Valeur, c.Version).has_value()) << c.Valeur;
        const std::optional<QString> probleme = ControlesBancaires::ProblemeImperatif(c.Genre, c.Valeur);
        if (c.Probleme)
            EXPECT_EQ(probleme.value_or(QStringLiteral("(aucun)")), QString::fromUtf8(c.Probleme)) << c.Valeur;
        else
            EXPECT_FALSE(probleme.has_value()) << c.Valeur << " : " << probleme->toStdString();
    }
}

// Each IBAN country's national structure adds up to its length.
TEST(ReglesSEPA, StructureNationaleALaLongueurDeLIban)
{
    for (const char *code : {"AD", "AL", "AT", "BE", "BG", "CH", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GB", "GI", "GR", "HR", "HU", "IE", "IS",
                             "IT", "LI", "LT", "LU", "LV", "MC", "MD", "ME", "MK", "MT", "NL", "NO", "PL", "PT", "RO", "SE", "SI", "SK", "SM", "VA"}) {
        const ReglesSEPA::TPays *pays = ReglesSEPA::Pays(code);
        ASSERT_NE(pays, nullptr) << code;
        int longueur = 4;
        int n = 0;
        for (const char *f = pays->Bban; *f; ++f)
            if (*f >= '0' && *f <= '9')
                n = n * 10 + (*f - '0');
            else
                longueur += std::exchange(n, 0);
        EXPECT_EQ(longueur, pays->LongueurIban) << code;
    }
    EXPECT_FALSE(ReglesSEPA::CodePaysISO("UK"));
    EXPECT_TRUE(ReglesSEPA::CodePaysISO("AD"));
    EXPECT_TRUE(ReglesSEPA::CodePaysISO("ZW"));
    EXPECT_TRUE(ReglesSEPA::CodePaysISO("XK"));
    EXPECT_FALSE(ReglesSEPA::CodePaysISO("ZZ"));
}

// TARGET closes on weekends and six days a year, Easter's moving with it.
TEST(ReglesSEPA, JoursOuvresTARGET)
{
    const struct {
        const char *Date;
        bool Ouvre;
    } cas[] = {
        {"2024-06-03", true},
        {"2024-06-01", false},
        {"2024-06-02", false},
        {"2024-01-01", false},
        {"2024-03-29", false},
        {"2024-04-01", false},
        {"2024-04-02", true},
        {"2025-04-18", false},
        {"2025-04-21", false},
        {"2024-05-01", false},
        {"2024-05-08", true},
        {"2024-12-25", false},
        {"2024-12-26", false},
        {"2024-12-27", true},
        {"2000-04-24", false},
        {"2038-04-23", false},
        {"2038-04-26", false},
    };
    for (const auto &c : cas) {
        const std::optional<ReglesSEPA::TJour> jour = ReglesSEPA::Jour(c.Date);
        ASSERT_TRUE(jour.has_value()) << c.Date;
        EXPECT_EQ(ReglesSEPA::JourOuvreTARGET(*jour), c.Ouvre) << c.Date;
    }
    EXPECT_EQ(ReglesSEPA::JourOuvreSuivant(*ReglesSEPA::Jour("2024-12-24")), *ReglesSEPA::Jour("2024-12-27"));
    EXPECT_EQ(ReglesSEPA::JourOuvreSuivant(*ReglesSEPA::Jour("2024-05-31")), *ReglesSEPA::Jour("2024-06-03"));
    EXPECT_FALSE(ReglesSEPA::Jour("2023-02-29").has_value());
}
} // namespace
