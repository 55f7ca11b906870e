#include "Erreur.h"
#include "ParametrageWINDOWSCE.h"

#include <gtest/gtest.h>

namespace
{
using namespace ParametrageWINDOWSCE;

TEST(ParametrageWINDOWSCE, IndexEnregistreChoisitSonEntreeOuEnRecoitUne)
{
    const TChoix centre = ChoixAlignement(1);
    EXPECT_EQ(centre.Entrees.size(), 3u);
    EXPECT_EQ(centre.Selection, 1);
    EXPECT_EQ(centre.Entrees.at(1), (TEntree{QStringLiteral("Centre"), 1}));

    struct Cas {
        TChoix Choix;
        TEntree Ajoutee;
        int Selection;
    };
    const Cas cas[] = {
        {ChoixTaille(14), {QStringLiteral("Valeur hors liste : 14 (taille envoyée : 36)"), 14}, 14},
        {ChoixTaille(-3), {QStringLiteral("Valeur hors liste : -3 (taille envoyée : 36)"), -3}, 14},
        {ChoixPolice(2), {QStringLiteral("Valeur hors liste : 2"), 2}, 2},
        {ChoixAlignement(7), {QStringLiteral("Valeur hors liste : 7"), 7}, 3},
        {ChoixCouleur(1193046), {QStringLiteral("Couleur du fichier : 1193046"), 1193046}, 16},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(c.Choix.Selection, c.Selection) << c.Ajoutee.Texte.toStdString();
        EXPECT_EQ(c.Choix.Entrees.back(), c.Ajoutee);
        EXPECT_EQ(c.Choix.Entrees.at(static_cast<std::size_t>(c.Choix.Selection)).Valeur, c.Ajoutee.Valeur);
    }
}

TEST(ParametrageWINDOWSCE, CouleursStandardRougeDansLOctetBas)
{
    const TChoix rouge = ChoixCouleur(255);
    EXPECT_EQ(rouge.Entrees.size(), 16u);
    EXPECT_EQ(rouge.Entrees.at(static_cast<std::size_t>(rouge.Selection)).Texte, QStringLiteral("Rouge"));
    const TChoix blanc = ChoixCouleur(16777215);
    EXPECT_EQ(blanc.Entrees.at(static_cast<std::size_t>(blanc.Selection)).Texte, QStringLiteral("Blanc"));
    EXPECT_EQ(ChoixCouleur(0x800000).Entrees.at(static_cast<std::size_t>(ChoixCouleur(0x800000).Selection)).Texte,
              QStringLiteral("Bleu marine"));
}
} // namespace
