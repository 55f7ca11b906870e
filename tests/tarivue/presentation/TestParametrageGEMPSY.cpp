// What the GEMPSY settings dialog shows for each row of its element list,
// without widgets: the element the row edits, the captions of the two text
// fields, and the list entries of stored values.

#include "DossierParametres.h"
#include "ParametrageGEMPSY.h"

#include <gtest/gtest.h>

// Each row of the list, by its caption, edits the element whose keys the
// settings file names with the matching key word: a settings file giving
// every element its own key word as prefix shows which element a row holds.
TEST(ParametrageGEMPSY, ChaqueLigneModifieSonElementAvecSesLibelles)
{
    using ParametrageGEMPSY::TLibelles;
    const TLibelles prefixeSuffixe{QStringLiteral("Prefixe :"), QStringLiteral("Suffixe :"), true};
    const TLibelles deuxLignes{QStringLiteral("Ligne 1 :"), QStringLiteral("Ligne 2 :"), true};
    const TLibelles texte{QStringLiteral("Texte :"), QStringLiteral("Suffixe :"), false};
    const struct {
        const char *Legende;
        const char *MotCle;
        TLibelles Libelles;
    } lignes[] = {
        {"Libellé", "LIBELLE", prefixeSuffixe},
        {"Prix", "PRIX", prefixeSuffixe},
        {"Prix Promo", "PRIX PROMO", prefixeSuffixe},
        {"Message Invite", "MESSAGE INVITE", deuxLignes},
        {"Article inconnu", "ARTICLE INCONNU", deuxLignes},
        {"Texte 1", "TEXTE 1", texte},
        {"Texte 2", "TEXTE 2", texte},
        {"Texte 3", "TEXTE 3", texte},
        {"Texte 4", "TEXTE 4", texte},
        {"Copyright", "COPYRIGHT", texte},
    };
    TDossierParametres parametres;
    ASSERT_TRUE(parametres.EstValide());
    QByteArray fichier = "[BORNE PRIX]\r\n";
    for (const auto &l : lignes)
        fichier += QByteArray(l.MotCle) + " PREFIXE GEMPSY=" + l.MotCle + "\r\n";
    parametres.Ecrit(fichier);
    TBorneGEMPSY borne;
    borne.ChargeParametre(parametres.Fichier());

    ASSERT_EQ(ParametrageGEMPSY::Champs().size(), std::size(lignes));
    for (int i = 0; i < static_cast<int>(std::size(lignes)); ++i) {
        SCOPED_TRACE(lignes[i].Legende);
        EXPECT_EQ(ParametrageGEMPSY::Champs()[i], QString::fromUtf8(lignes[i].Legende));
        const TElementGEMPSY *element = ParametrageGEMPSY::Element(borne, i);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->Prefixe, QString::fromLatin1(lignes[i].MotCle));
        EXPECT_EQ(ParametrageGEMPSY::Libelles(i), lignes[i].Libelles);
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
