// The screen models read from frames, and the picture painted from them:
// where each character or element lands, what runs off the screen, the text
// modes and the colours.

#include "RenduEcran.h"
#include "Images.h"

#include <gtest/gtest.h>

namespace
{
using namespace EcranGEMPSY;

QByteArray Ligne(char Mode, char Police, char Rangee, char Colonne, const QByteArray &Texte)
{
    const TPolice *police = PoliceDeOctet(Police);
    return QByteArray(1, Mode) + Police + Rangee + Colonne + police->Lignes + police->Largeur + Texte;
}

QImage Image(const std::vector<QByteArray> &Trames)
{
    return RenduEcran::ImageDesTrames(*CreeDecodeurGEMPSY(), Trames);
}

} // namespace

TEST(EcranGEMPSY, CaracteresPlacesParRangeeColonneEtCaseDePolice)
{
    struct Cas {
        QByteArray Trame;
        int X, Y; // of the last character, in screen pixels
        bool Coupee, Invisible;
    };
    const Cas cas[] = {
        {Ligne('\x1B', '1', '2', '3', "A"), 18, 8, false, false},
        {Ligne('\x1B', '1', '0', '0', "ABCDEFGHIJKLMNOPQRST"), 114, 0, false, false}, // 20 characters fill the line
        {Ligne('\x1B', '2', '0', '>', "A"), 112, 0, false, false},                    // 8 x 12, column 15 of 15
        {Ligne('\x1B', '2', '0', '>', "AB"), 120, 0, true, true},                     // the 16th is off the screen
        {Ligne('\x1B', '3', '0', '9', "A"), 108, 0, false, false},                    // 12 x 16, column 10 of 10
        {Ligne('\x1B', '1', '?', '0', "A"), 0, 60, true, false},                      // half of an 8-pixel cell below the edge
        {Ligne('\x1B', '7', '8', '0', "A"), 0, 32, false, false},                     // 12 x 32 from row 9 reaches the bottom
        {Ligne('\x1B', '7', '9', '0', "A"), 0, 36, true, false},
        {Ligne('\x1B', '1', '@', '0', "A"), 0, 64, true, true}, // row 17
    };
    for (const Cas &c : cas) {
        TEcran ecran;
        ASSERT_TRUE(ecran.Applique(c.Trame));
        ASSERT_FALSE(ecran.Cases().empty());
        const TCase &d = ecran.Cases().back();
        EXPECT_EQ(d.X(), c.X) << c.Trame.toHex(' ').toStdString();
        EXPECT_EQ(d.Y(), c.Y) << c.Trame.toHex(' ').toStdString();
        EXPECT_EQ(d.Coupee(), c.Coupee) << c.Trame.toHex(' ').toStdString();
        EXPECT_EQ(d.Invisible(), c.Invisible) << c.Trame.toHex(' ').toStdString();
    }
}

TEST(EcranGEMPSY, EffacementEtTramesQuiNeSontPasDesLignes)
{
    TEcran ecran;
    ASSERT_TRUE(ecran.Applique(Ligne('\x21', '1', '0', '0', "AB")));
    EXPECT_EQ(ecran.Cases().front().Mode, TMode::Inverse);
    // clang-format off
    for (const QByteArray &autre : {QByteArray("\x1B" "1008D"), QByteArray("\x1B" "4008Dx"), QByteArray("\x22" "1008Dx"), QByteArray()})
        // clang-format on
        EXPECT_FALSE(ecran.Applique(autre)) << autre.toHex(' ').toStdString();
    EXPECT_EQ(ecran.Cases().size(), 2u) << "a frame not understood leaves the screen";
    ASSERT_TRUE(ecran.Applique("\x1F"));
    EXPECT_TRUE(ecran.Cases().empty());
}

TEST(RenduGEMPSY, EcranVideEstLAfficheurClairDansSonCadre)
{
    const QImage image = Image({"\x1F"});
    const QRect ecran = RenduEcran::RectangleGEMPSY(0, 0, LargeurPixels, HauteurPixels);
    EXPECT_EQ(image.size(), QSize(120 * 4 + 2 * RenduEcran::Bord, 64 * 4 + 2 * RenduEcran::Bord));
    EXPECT_EQ(Pixels(image, ecran, RenduEcran::GEMPSY::Fond), ecran.width() * ecran.height());
    EXPECT_EQ(image.pixelColor(0, 0), RenduEcran::Cadre);
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), RenduEcran::Cadre);
}

TEST(RenduGEMPSY, ChaqueModePeintSaCaseEtRienDAutre)
{
    using namespace RenduEcran;
    const QImage vide = Image({});
    const QRect cellule = RectangleGEMPSY(18, 8, 6, 8); // row byte '2', column byte '3', 6 x 8
    struct Cas {
        char Mode;
        QColor Encre, Fond;
    };
    const Cas cas[] = {
        {'\x1B', GEMPSY::Encre, GEMPSY::Fond},
        {'\x20', GEMPSY::EncreClignotant, GEMPSY::FondClignotant},
        {'\x21', GEMPSY::Fond, GEMPSY::Encre},
    };
    for (const Cas &c : cas) {
        const QImage image = Image({Ligne(c.Mode, '1', '2', '3', "H")});
        EXPECT_TRUE(cellule.contains(Differences(vide, image))) << "mode " << int(c.Mode);
        const int encre = Pixels(image, cellule, c.Encre);
        const int fond = Pixels(image, cellule, c.Fond);
        EXPECT_GT(encre, 20) << "the letter's strokes, mode " << int(c.Mode);
        EXPECT_GT(fond, encre) << "the cell's background, mode " << int(c.Mode);
    }
}

TEST(RenduGEMPSY, TexteClignotantEteintLaisseLAfficheurNu)
{
    const auto eteinte = [](const std::vector<QByteArray> &trames) {
        return RenduEcran::ImageDesTrames(*CreeDecodeurGEMPSY(), trames, true);
    };
    const QByteArray normal = Ligne('\x1B', '1', '0', '0', "AB");
    const QByteArray inverse = Ligne('\x21', '1', '4', '0', "CD");
    const QByteArray clignotant = Ligne('\x20', '2', '0', '0', "X");
    EXPECT_EQ(eteinte({normal, inverse, clignotant}), Image({normal, inverse, Ligne('\x1B', '2', '0', '0', " ")}))
        << "the blinking cell is plain display, covering what was under it";
    EXPECT_NE(eteinte({clignotant}), Image({clignotant}));
    EXPECT_EQ(eteinte({normal, inverse}), Image({normal, inverse})) << "nothing blinks";
}

TEST(RenduGEMPSY, LaLettreRemplitLaCaseDeSaPolice)
{
    // The same letter in each font fills that font's cell, starting at the
    // same corner.
    const QImage vide = Image({});
    const struct {
        char Police;
        int Largeur, Hauteur;
    } polices[] = {{'1', 6, 8}, {'2', 8, 12}, {'3', 12, 16}, {'7', 12, 32}};
    for (const auto &p : polices) {
        const QImage image = Image({Ligne('\x21', p.Police, '1', '1', "M")});
        const QRect attendu = RenduEcran::RectangleGEMPSY(p.Largeur, 4, p.Largeur, p.Hauteur);
        EXPECT_EQ(Differences(vide, image), attendu) << p.Police;
    }
}

TEST(RenduGEMPSY, TexteHorsDeLEcranCoupeEtMarque)
{
    using namespace RenduEcran;
    const QRect ecran = RectangleGEMPSY(0, 0, LargeurPixels, HauteurPixels);
    const QRect droite(ecran.right() + 1, ecran.top(), Bord, ecran.height());
    const QRect bas(ecran.left(), ecran.bottom() + 1, ecran.width(), Bord);

    const QImage tient = Image({Ligne('\x1B', '2', '0', '0', "ABCDEFGHIJKLMNO")});
    EXPECT_EQ(Pixels(tient, droite, Coupure), 0) << "15 characters of 8 x 12 fit";

    const QImage large = Image({Ligne('\x1B', '2', '0', '0', "ABCDEFGHIJKLMNOP")});
    EXPECT_GT(Pixels(large, droite.intersected(QRect(0, ecran.top(), 10000, 12 * 4)), Coupure), 0)
        << "the 16th character is marked beside its row";
    EXPECT_EQ(Pixels(large, droite.intersected(QRect(0, ecran.top() + 12 * 4, 10000, 10000)), Coupure), 0);
    EXPECT_EQ(Pixels(large, bas, Coupure), 0);

    // The bottom half of a 12 x 32 letter from row 13 shows, its top half not.
    const QImage basse = Image({Ligne('\x21', '7', '<', '0', "W")});
    EXPECT_GT(Pixels(basse, bas.intersected(QRect(ecran.left(), 0, 12 * 4, 10000)), Coupure), 0);
    EXPECT_EQ(Pixels(basse, bas.intersected(QRect(ecran.left() + 12 * 4, 0, 10000, 10000)), Coupure), 0);
    EXPECT_EQ(Pixels(basse, droite, Coupure), 0);
    EXPECT_GT(Pixels(basse, RectangleGEMPSY(0, 48, 12, 16), GEMPSY::Encre), 100) << "the visible part is drawn";
}

TEST(RenduGEMPSY, UnCaractereUlterieurCouvreLePrecedent)
{
    const QImage seul = Image({Ligne('\x1B', '1', '0', '0', "X")});
    const QImage couvert = Image({Ligne('\x21', '1', '0', '0', "A"), Ligne('\x1B', '1', '0', '0', "X")});
    EXPECT_EQ(seul, couvert);
}

TEST(EcranWINDOWSCE, LesTramesDeviennentDesElementsEmpiles)
{
    EcranWINDOWSCE::TEcran ecran;
    ASSERT_TRUE(ecran.Applique("2;1;48;255;65280;2;A;B"));
    ASSERT_TRUE(ecran.Applique("6;0;10;0;16777215;0;"));
    for (const QByteArray &autre : {QByteArray("8;0;10;0;0;0;x"), QByteArray("2;0;10;0;0;x"), QByteArray("2;a;10;0;0;0;x")})
        EXPECT_FALSE(ecran.Applique(autre)) << autre.toStdString();
    ASSERT_EQ(ecran.Elements().size(), 2u);
    const EcranWINDOWSCE::TElement &e = ecran.Elements().front();
    EXPECT_EQ(e.Commande, 2);
    EXPECT_EQ(e.Police, 1);
    EXPECT_EQ(e.Taille, 48);
    EXPECT_EQ(e.Couleur, 255);
    EXPECT_EQ(e.CouleurFond, 65280);
    EXPECT_EQ(e.Alignement, 2);
    EXPECT_EQ(e.Texte, QStringLiteral("A;B"));
    ASSERT_TRUE(ecran.Applique("1"));
    EXPECT_TRUE(ecran.Elements().empty());
}

TEST(RenduWINDOWSCE, BandesDansLeursCouleursEmpileesDepuisLeHaut)
{
    using namespace RenduEcran;
    const auto image = [](const std::vector<QByteArray> &trames) {
        return ImageDesTrames(*CreeDecodeurWINDOWSCE(), trames);
    };
    // Red text (red in the low byte) on green, then blue on white.
    const QImage deux = image({"1", "2;0;36;255;65280;0;IIII", "3;0;20;16711680;16777215;2;IIII"});
    const QRect ecran = RectangleWINDOWSCE(0, 0, EcranWINDOWSCE::LargeurPixels, EcranWINDOWSCE::HauteurPixels);
    EXPECT_EQ(deux.size(), QSize(ecran.width() + 2 * Bord, ecran.height() + 2 * Bord));
    const QColor vert(0, 255, 0), rouge(255, 0, 0), bleu(0, 0, 255);
    const int gauche = ecran.left();
    EXPECT_EQ(deux.pixelColor(gauche, ecran.top()), vert) << "the first band starts at the top, the screen's width";
    EXPECT_EQ(deux.pixelColor(ecran.right(), ecran.top()), vert);
    int finVert = ecran.top();
    while (deux.pixelColor(gauche, finVert) == vert)
        ++finVert;
    EXPECT_GE(finVert - ecran.top(), 36 * 96 * WINDOWSCE::Echelle / 72) << "at least one line of 36 points";
    EXPECT_EQ(deux.pixelColor(gauche, finVert), QColor(Qt::white)) << "the second band follows at once";
    EXPECT_EQ(deux.pixelColor(gauche, ecran.bottom()), WINDOWSCE::FondEcran);

    // Left-aligned red strokes in the left half of the first band, the
    // right-aligned blue ones in the right half of the second.
    const QRect bande1(gauche, ecran.top(), ecran.width(), finVert - ecran.top());
    const QRect bande2(gauche, finVert, ecran.width(), 20 * 96 * WINDOWSCE::Echelle / 72);
    const auto moitie = [](const QRect &r, bool droite) {
        return droite ? QRect(r.center().x(), r.top(), r.width() / 2, r.height()) : QRect(r.left(), r.top(), r.width() / 2, r.height());
    };
    EXPECT_GT(Pixels(deux, moitie(bande1, false), rouge), 50);
    EXPECT_EQ(Pixels(deux, moitie(bande1, true), rouge), 0);
    EXPECT_GT(Pixels(deux, moitie(bande2, true), bleu), 20);
    EXPECT_EQ(Pixels(deux, moitie(bande2, false), bleu), 0);

    // Centred text straddles the middle.
    const QImage centre = image({"1", "2;0;36;255;16777215;1;IIII"});
    EXPECT_GT(Pixels(centre, moitie(bande1, false), rouge), 10);
    EXPECT_GT(Pixels(centre, moitie(bande1, true), rouge), 10);
}

TEST(RenduWINDOWSCE, PoliceTailleEtDepassement)
{
    using namespace RenduEcran;
    const auto image = [](const std::vector<QByteArray> &trames) {
        return ImageDesTrames(*CreeDecodeurWINDOWSCE(), trames);
    };
    const QRect ecran = RectangleWINDOWSCE(0, 0, EcranWINDOWSCE::LargeurPixels, EcranWINDOWSCE::HauteurPixels);
    const QRect bas(ecran.left(), ecran.bottom() + 1, ecran.width(), Bord);
    const QRect droite(ecran.right() + 1, ecran.top(), Bord, ecran.height());
    EXPECT_NE(image({"2;0;36;0;16777215;1;Abc"}), image({"2;1;36;0;16777215;1;Abc"})) << "Arial and Tahoma differ";
    EXPECT_NE(image({"2;0;36;0;16777215;1;Abc"}), image({"2;0;48;0;16777215;1;Abc"}));

    const QImage quatre = image({"2;0;36;0;255;1;A", "2;0;36;0;255;1;B", "2;0;36;0;255;1;C", "2;0;36;0;255;1;D"});
    EXPECT_EQ(Pixels(quatre, bas, Coupure), 0) << "four lines of 36 points fit in 480 pixels";
    const QImage cinq = image({"2;0;72;0;255;1;A", "2;0;72;0;255;1;B", "2;0;72;0;255;1;C", "2;0;72;0;255;1;D", "2;0;72;0;255;1;E"});
    EXPECT_GT(Pixels(cinq, bas, Coupure), 0) << "five lines of 72 points do not";

    // Words wrap; a word wider than the screen runs off its side.
    const QImage mots = image({"2;0;36;0;16777215;0;AAA BBB CCC DDD EEE"});
    EXPECT_EQ(Pixels(mots, droite, Coupure), 0);
    const QImage mot = image({"2;0;36;0;16777215;0;WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"});
    EXPECT_GT(Pixels(mot, droite, Coupure), 0);
}

TEST(RenduEcran, SeulsLesModelesAEcranSontPeints)
{
    EXPECT_TRUE(RenduEcran::ImageDesTrames(*CreeDecodeurSCANTECH(), {"x"}).isNull());
}
