// The simulator's decoder of GEMPSY frames: what each frame says and the
// screen it leaves.

#include "Decodage.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(DecodageGEMPSY, ChaqueTrameEtLEcran)
{
    const auto decodeur = CreeDecodeurGEMPSY();
    EXPECT_TRUE(decodeur->Fin().isEmpty()) << "no frame, no screen";
    struct Cas {
        QByteArray Trame;
        QString Texte;
    };
    const Cas cas[] = {
        {"\x1F", QStringLiteral("Effacement de l'écran")},
        // clang-format off
        {"\x1B" "1008D" "LAIT", QStringLiteral("Ligne normal, police 6x8, rangée 1, colonne 1 : \"LAIT\"")},
        {"\x20" "2605?" "Promo:.50Eur", QStringLiteral("Ligne clignotant, police 8x12, rangée 7, colonne 1 : \"Promo:.50Eur\"")},
        {"\x21" "3:44:" "GRAND", QStringLiteral("Ligne inverse vidéo, police 12x16, rangée 11, colonne 5 : \"GRAND\"")},
        {"\x21" "3<84:" "ABC", QStringLiteral("Ligne inverse vidéo, police 12x16, rangée 13, colonne 9 : \"ABC\" "
                        // clang-format on
                        "(dépasse la largeur de 10 caractères)")},
        // clang-format off
        {"\x1B" "7>02:" "BAS", QStringLiteral("Ligne normal, police 12x32, rangée 15, colonne 1 : \"BAS\" (sous le bas de l'écran)")},
        {"\x1B" "1C08?" "x\x01", QStringLiteral("Ligne normal, police 6x8, rangée 20, colonne 1 : \"x.\" "
                        // clang-format on
                        "(octets lignes/largeur 38 3f inattendus pour cette police, sous le bas de l'écran)")},
        // clang-format off
        {"\x1B" "4008D" "x", QStringLiteral("Trame non reconnue (7 octets) : 1b 34 30 30 38 44 78")},
        {"\x1B" "1008D", QStringLiteral("Trame non reconnue (6 octets) : 1b 31 30 30 38 44")},
        // clang-format on
        {QByteArray(), QStringLiteral("Trame non reconnue (0 octets) : ")},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(decodeur->Decode(c.Trame), c.Texte);

    const QStringList ecran = decodeur->Fin().split(QLatin1Char('\n'));
    ASSERT_EQ(ecran.size(), 19);
    EXPECT_EQ(ecran[2], QStringLiteral("|LAIT                |  1"));
    EXPECT_EQ(ecran[8], QStringLiteral("|Promo:.50Eur        |  7"));
    EXPECT_EQ(ecran[12], QStringLiteral("|        G R A N D   | 11")) << "a wide font takes two cells a character";
    EXPECT_EQ(ecran[14], QStringLiteral("|                A B | 13")) << "what passes the edge is not drawn";
    EXPECT_EQ(ecran[16], QStringLiteral("|B A S               | 15"));
    EXPECT_EQ(ecran[17], QStringLiteral("|                    | 16"));

    decodeur->Decode("\x1F");
    EXPECT_EQ(decodeur->Fin().count(QLatin1Char('|')), 32) << "cleared: only the frame is left";
}
