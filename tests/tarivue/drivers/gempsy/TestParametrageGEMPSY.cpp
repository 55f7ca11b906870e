// What the GEMPSY settings dialog shows for each row of its element list,
// without widgets: the element the row edits, the captions of the two text
// fields, and the list entries of stored values.

#include "gempsy/ParametrageGEMPSY.h"

#include <gtest/gtest.h>

TEST(ParametrageGEMPSY, ChaqueLigneModifieSonElementAvecSesLibelles)
{
    using ParametrageGEMPSY::TLibelles;
    const TLibelles prefixeSuffixe{QStringLiteral("Prefixe :"), QStringLiteral("Suffixe :"), true};
    const TLibelles deuxLignes{QStringLiteral("Ligne 1 :"), QStringLiteral("Ligne 2 :"), true};
    const TLibelles texte{QStringLiteral("Texte :"), QStringLiteral("Suffixe :"), false};
    TBorneGEMPSY borne;
    const struct {
        TElementGEMPSY *Element;
        TLibelles Libelles;
    } lignes[] = {
        {&borne.Libelle, prefixeSuffixe},
        {&borne.Prix, prefixeSuffixe},
        {&borne.PrixPromo, prefixeSuffixe},
        {&borne.Invite, deuxLignes},
        {&borne.Inconnu, deuxLignes},
        {&borne.Texte1, texte},
        {&borne.Texte2, texte},
        {&borne.Texte3, texte},
        {&borne.Texte4, texte},
        {&borne.Copyright, texte},
    };
    ASSERT_EQ(ParametrageGEMPSY::Champs().size(), std::size(lignes));
    for (int i = 0; i < static_cast<int>(std::size(lignes)); ++i) {
        EXPECT_EQ(ParametrageGEMPSY::Element(borne, i), lignes[i].Element) << ParametrageGEMPSY::Champs()[i].toStdString();
        EXPECT_EQ(ParametrageGEMPSY::Libelles(i), lignes[i].Libelles) << ParametrageGEMPSY::Champs()[i].toStdString();
    }
    for (const int horsListe : {-1, 10})
        EXPECT_EQ(ParametrageGEMPSY::Element(borne, horsListe), nullptr) << horsListe;
    EXPECT_EQ(ParametrageGEMPSY::Libelles(-1), prefixeSuffixe) << "no row selected";
}

TEST(ParametrageGEMPSY, ValeurHorsListeNeMontreAucuneEntree)
{
    const struct {
        std::int32_t Valeur;
        int Entree;
    } cas[] = {{0, 0}, {3, 3}, {4, -1}, {-1, -1}, {1000, -1}};
    for (const auto &c : cas)
        EXPECT_EQ(ParametrageGEMPSY::EntreeDeValeur(c.Valeur, ParametrageGEMPSY::Polices()), c.Entree) << c.Valeur;
    EXPECT_EQ(ParametrageGEMPSY::EntreeDeValeur(3, ParametrageGEMPSY::TypesAffichage()), -1) << "three text modes";
}
