#include "ControlesISO.h"

#include <gtest/gtest.h>

namespace
{
using ControlesISO::TGenre;

struct CasControle {
    TGenre Genre;
    const char *Valeur;
    const char *Probleme; // nullptr: accepted by the schema
};

TEST(ControlesISO, CeQueLeSchemaRefuse)
{
    const std::string long36(36, 'A');
    const std::string long140(140, 'x');
    const std::string long141(141, 'x');
    const CasControle cas[] = {
        {TGenre::Texte35, "VIR-2024-0042", nullptr},
        {TGenre::Texte35, "", "valeur obligatoire vide"},
        {TGenre::Texte35, long36.c_str(), "texte de 36 caractères, le schéma en admet 35 au plus"},
        {TGenre::Texte140, long140.c_str(), nullptr},
        {TGenre::Texte140, long141.c_str(), "texte de 141 caractères, le schéma en admet 140 au plus"},
        {TGenre::Texte140, "Cr\xE8me & <Fils>", nullptr},

        {TGenre::IBAN, "FR7630006000011234567890189", nullptr},
        {TGenre::IBAN, "FR1420041010050500013M02606", nullptr},
        {TGenre::IBAN, "fr1420041010050500013m02606", "IBAN d'une forme refusée par le schéma (2 lettres, 2 chiffres, puis 1 à 30 lettres ou chiffres, sans espace)"},
        {TGenre::IBAN, "FR1420041010050500013m02606", nullptr}, // the schema lets the account be in lower case
        {TGenre::IBAN, "DE89370400440532013000", nullptr},
        {TGenre::IBAN, "DE89370400440532013001", "IBAN dont la clé de contrôle est fausse"},
        {TGenre::IBAN, "FR7630006000011234567890188", "IBAN dont la clé de contrôle est fausse"},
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
        {TGenre::Montant, "0", "montant nul"},
        {TGenre::Montant, "0.00", "montant nul"},
        {TGenre::Montant, "-5.00", "montant négatif"},
        {TGenre::Montant, "12.345", "montant de plus de deux décimales"},
        {TGenre::Montant, "1E2", "montant d'une forme refusée par le schéma (chiffres et \".\" seulement, sans exposant)"},
        {TGenre::Montant, "1234567890123456789", "montant de plus de 18 chiffres"},
    };
    for (const CasControle &c : cas) {
        const std::optional<QString> probleme = ControlesISO::Probleme(c.Genre, c.Valeur);
        if (c.Probleme)
            EXPECT_EQ(probleme.value_or(QStringLiteral("(aucun)")), QString::fromUtf8(c.Probleme)) << c.Valeur;
        else
            EXPECT_FALSE(probleme.has_value()) << c.Valeur << " : " << probleme->toStdString();
    }
}
} // namespace
