// The sample runs the settings dialogs draw: the drivers' frames for each
// situation, read back through the screen models, which know nothing of the
// drivers.

#include "ApercuBorne.h"
#include "EcranGEMPSY.h"
#include "EcranWINDOWSCE.h"
#include "gempsy/__BORNE_GEMPSY.h"
#include "windowsce/__BORNE_WINDOWSCE.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using ApercuBorne::TSituation;

// The text each row of the GEMPSY screen shows, character by character in the
// order drawn, a later character covering an earlier one.
std::map<int, QString> Rangees(const std::vector<QByteArray> &Trames)
{
    EcranGEMPSY::TEcran ecran;
    for (const QByteArray &trame : Trames)
        EXPECT_TRUE(ecran.Applique(trame)) << trame.toHex(' ').toStdString();
    std::map<int, QString> rangees;
    for (const EcranGEMPSY::TCase &c : ecran.Cases()) {
        QString &texte = rangees[c.Rangee];
        if (texte.size() <= c.Colonne)
            texte = texte.leftJustified(c.Colonne + 1);
        texte[c.Colonne] = c.Caractere;
    }
    return rangees;
}

const QString Etoiles = QStringLiteral("********************");
const QString Soulignes = QStringLiteral("____________________");
} // namespace

TEST(ApercuBorne, GEMPSYAvecSesReglagesDUsineDansChaqueSituation)
{
    struct Cas {
        TSituation Situation;
        std::map<int, QString> Ecran;
    };
    const QString zephir = QStringLiteral("ZEPHIR LAB 2008");
    const Cas cas[] = {
        {TSituation::Article,
         {{0, QStringLiteral("CONFITURE ABRICOT 37")}, {2, QStringLiteral("0G")}, {4, Soulignes}, {6, QStringLiteral("2.35Eur")}, {9, Soulignes}, {14, zephir}}},
        {TSituation::ArticlePromo,
         {{0, QStringLiteral("CAFE MOULU ARABICA 2")}, {2, QStringLiteral("50G")}, {5, Etoiles}, {6, QStringLiteral("Promo:2.99Eur")}, {10, Etoiles}, {14, zephir}}},
        // The label's third line lies under the underscores of row 5, which
        // come after it.
        {TSituation::LibelleLong,
         {{0, QStringLiteral("BISCUITS FOURRES CHO")}, {2, QStringLiteral("COLAT NOISETTE PAQUE")}, {4, Soulignes}, {6, QStringLiteral("12.50Eur")}, {9, Soulignes}, {14, zephir}}},
        {TSituation::CodeInconnu, {{6, QStringLiteral("*  ARTICLE INCONNU *")}, {8, Etoiles}, {14, zephir}}},
        {TSituation::Invite,
         {{6, QStringLiteral("***BORNE  DE PRIX***")}, {8, QStringLiteral("****CODE  BARRE*****")}, {14, zephir}}},
    };
    TBorneGEMPSY borne;
    for (const Cas &c : cas) {
        const std::vector<QByteArray> trames = ApercuBorne::Trames(borne, c.Situation);
        ASSERT_FALSE(trames.empty());
        EXPECT_EQ(trames.front(), "\x1F") << "the screen is cleared first";
        EXPECT_EQ(Rangees(trames), c.Ecran) << static_cast<int>(c.Situation);
    }
}

TEST(ApercuBorne, GEMPSYMontreLesReglagesModifies)
{
    TBorneGEMPSY borne;
    borne.Prix.Police = 2;
    borne.Prix.PositionH = 3;
    borne.Prix.TypeTexte = 2;
    borne.Copyright.Actif = 0;
    EcranGEMPSY::TEcran ecran;
    for (const QByteArray &trame : ApercuBorne::Trames(borne, TSituation::Article))
        ecran.Applique(trame);
    QString prix;
    for (const EcranGEMPSY::TCase &c : ecran.Cases()) {
        EXPECT_NE(c.Rangee, 14) << "no maker line";
        if (c.Rangee == 6) {
            if (prix.isEmpty()) {
                EXPECT_EQ(c.X(), 24) << "third column of the 12-pixel font";
            }
            prix += c.Caractere;
            EXPECT_EQ(c.Police->LargeurCase, 12);
            EXPECT_EQ(c.Mode, EcranGEMPSY::TMode::Inverse);
        }
    }
    EXPECT_EQ(prix, QStringLiteral("2.35Eur"));
}

TEST(ApercuBorne, WindowsCEAvecSesReglagesDUsineDansChaqueSituation)
{
    struct Cas {
        TSituation Situation;
        std::vector<std::pair<int, QString>> Elements;
    };
    const Cas cas[] = {
        {TSituation::Article, {{2, QStringLiteral("CONFITURE ABRICOT 370G")}, {3, QStringLiteral("2.35")}, {6, QString()}}},
        {TSituation::ArticlePromo, {{2, QStringLiteral("CAFE MOULU ARABICA 250G")}, {4, QStringLiteral("2.99")}, {6, QString()}}},
        {TSituation::LibelleLong,
         {{2, QStringLiteral("BISCUITS FOURRES CHOCOLAT NOISETTE PAQUET FAMILIAL 500G")}, {3, QStringLiteral("12.50")}, {6, QString()}}},
        {TSituation::CodeInconnu, {{5, QStringLiteral("INCONNU")}, {6, QString()}}},
        {TSituation::Invite, {{7, QStringLiteral("SCANNEZ")}, {6, QString()}}},
    };
    TBorneWINDOWSCE borne;
    borne.InconnuTexte = QStringLiteral("INCONNU");
    borne.InviteTexte = QStringLiteral("SCANNEZ");
    for (const Cas &c : cas) {
        const std::vector<QByteArray> trames = ApercuBorne::Trames(borne, c.Situation);
        ASSERT_FALSE(trames.empty());
        EXPECT_EQ(trames.front(), "1");
        EcranWINDOWSCE::TEcran ecran;
        for (const QByteArray &trame : trames)
            EXPECT_TRUE(ecran.Applique(trame)) << trame.toStdString();
        std::vector<std::pair<int, QString>> elements;
        for (const EcranWINDOWSCE::TElement &e : ecran.Elements()) {
            elements.emplace_back(e.Commande, e.Texte);
            EXPECT_EQ(e.Taille, 36);
            EXPECT_EQ(e.CouleurFond, 16777215);
        }
        EXPECT_EQ(elements, c.Elements) << static_cast<int>(c.Situation);
    }
}
