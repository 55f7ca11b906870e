#include "Erreur.h"
#include "PortReseau.h"

#include <gtest/gtest.h>

namespace
{
// The one reader of the port fields (both settings dialogs and the Telnet
// page): a whole number from 1 to 65535, never cut to 16 bits.
TEST(Ports, ChampDePort)
{
    EXPECT_EQ(Ports::LitPort(QStringLiteral("1234")), 1234);
    EXPECT_EQ(Ports::LitPort(QStringLiteral(" 65535 ")), 65535);
    EXPECT_EQ(Ports::LitPort(QStringLiteral("1")), 1);
    const std::pair<const char *, const char *> refus[] = {
        {"abc", "'abc' n'est pas un nombre entier valide"},
        {"", "'' n'est pas un nombre entier valide"},
        {"12.5", "'12.5' n'est pas un nombre entier valide"},
        {"0", "Le port 0 n'est pas compris entre 1 et 65535"},
        {"65536", "Le port 65536 n'est pas compris entre 1 et 65535"},
        {"70000", "Le port 70000 n'est pas compris entre 1 et 65535"},
        {"-1", "Le port -1 n'est pas compris entre 1 et 65535"},
    };
    for (const auto &[texte, message] : refus) {
        try {
            Ports::LitPort(QString::fromLatin1(texte));
            ADD_FAILURE() << texte;
        } catch (const EErreur &e) {
            EXPECT_EQ(e.Message, QString::fromLatin1(message));
        }
    }
}

// A port of the settings file: refused with the key, the value and the file.
TEST(Ports, PortDuFichierDeParametres)
{
    EXPECT_EQ(Ports::PortParametre(QStringLiteral("PORT ECOUTE GEMPSY"), 65535, QStringLiteral("/x/Quillon_Borne.ini")), 65535);
    for (const std::int64_t valeur : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{70000}}) {
        try {
            Ports::PortParametre(QStringLiteral("PORT EMISSION WINDOWSCE"), valeur, QStringLiteral("/x/Quillon_Borne.ini"));
            ADD_FAILURE() << valeur;
        } catch (const EErreur &e) {
            EXPECT_EQ(e.Message, QStringLiteral("Le paramètre \"PORT EMISSION WINDOWSCE\" vaut %1 dans \"/x/Quillon_Borne.ini\" : "
                                                "un port est compris entre 1 et 65535")
                                     .arg(valeur));
        }
    }
}
} // namespace
