#include "Decodage.h"
#include "Impression.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{
TEST(DecodageWINDOWSCE, NommeChaqueChampDUneCommande)
{
    const auto decodeur = CreeDecodeurWINDOWSCE();
    struct Cas {
        QByteArray Trame;
        QString Attendu;
    };
    const Cas cas[] = {
        {"1", QStringLiteral("Effacement de l'écran")},
        {"2;0;36;0;16777215;1;PATE A TARTINER",
         QStringLiteral("Commande 2 (Libellé) : police 0 (Arial), taille 36, couleur 0 (#000000), "
                        "fond 16777215 (#FFFFFF), alignement 1 (Centre), texte \"PATE A TARTINER\"")},
        // Red sits in the low byte; the text keeps its ";".
        {"5;1;72;255;-16777201;2;Code; inconnu",
         QStringLiteral("Commande 5 (Article inconnu) : police 1 (Tahoma), taille 72, couleur 255 (#FF0000), "
                        "fond -16777201 (couleur système), alignement 2 (Droite), texte \"Code; inconnu\"")},
        {"6;0;36;0;16777215;1;",
         QStringLiteral("Commande 6 (Copyright) : police 0 (Arial), taille 36, couleur 0 (#000000), "
                        "fond 16777215 (#FFFFFF), alignement 1 (Centre), texte \"\"")},
        {"8;0;36;0;0;1;x", QStringLiteral("Trame non reconnue (14 octets) : 38 3b 30 3b 33 36 3b 30 3b 30 3b 31 3b 78")},
        {"2;0;36;0;0;1", QStringLiteral("Trame non reconnue (12 octets) : 32 3b 30 3b 33 36 3b 30 3b 30 3b 31")},
        {"2;a;36;0;0;1;x", QStringLiteral("Trame non reconnue (14 octets) : 32 3b 61 3b 33 36 3b 30 3b 30 3b 31 3b 78")},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(decodeur->Decode(c.Trame), c.Attendu) << c.Trame.toStdString();
}

TEST(DecodageWINDOWSCE, EcranMontreLesTextesDepuisLeDernierEffacement)
{
    const auto decodeur = CreeDecodeurWINDOWSCE();
    EXPECT_EQ(decodeur->Fin(), QString());
    decodeur->Decode("1");
    EXPECT_EQ(decodeur->Fin(), QStringLiteral("Écran de la borne : vide"));
    for (const QByteArray &trame : {QByteArray("1"), QByteArray("7;0;36;0;16777215;1;Bonjour"), QByteArray("1"),
                                    QByteArray("2;0;36;0;16777215;1;SUCRE"), QByteArray("4;0;36;255;16777215;1;Promo .99"),
                                    QByteArray("6;0;36;0;16777215;1;(c) Quillon")})
        decodeur->Decode(trame);
    EXPECT_EQ(decodeur->Fin(), QStringLiteral("Écran de la borne :\n  [Libellé] SUCRE\n  [Prix promo] Promo .99\n"
                                              "  [Copyright] (c) Quillon"));
}
} // namespace
