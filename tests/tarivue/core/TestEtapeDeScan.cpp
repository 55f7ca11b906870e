// The scan step every driver shares, through a model whose parts record
// where they were called and can fail on demand.

#include "Borne.h"
#include "FicheFactice.h"
#include "TextesBornes.h"

#include <gtest/gtest.h>

namespace
{
class TBorneModele final : public TBorne
{
public:
    bool InitialisationOK(const QString &, QStringList &) override { return true; }
    QString CodeProduit(const QString &TrameRecu, const IFicheBorne &) const override { return TrameRecu.trimmed(); }

    bool EchecAffichage = false;

protected:
    bool RepondSansRecherche(const QString &TrameRecu, IFicheBorne &, TProgrammeReponse &Reponse) override
    {
        if (TrameRecu != QLatin1String("?"))
            return false;
        Reponse.AjouteTrame(QStringLiteral("invitation"));
        return true;
    }
    void DebutReponse(TProgrammeReponse &Reponse) override
    {
        Reponse.AjouteTrame(QStringLiteral("debut"));
        Reponse.AjoutePause(400);
    }
    void AfficheArticle(IFicheBorne &Fiche, TProgrammeReponse &Reponse) override
    {
        Fiche.ELibelleProduit = Fiche.Article_Libelle;
        Reponse.AjouteTrame(QStringLiteral("article ") + Fiche.ECodeProduit);
        if (EchecAffichage)
            throw EErreur(QStringLiteral("police absente"));
        Reponse.AjouteTrame(QStringLiteral("prix"));
    }
    void AfficheArticleInconnu(IFicheBorne &Fiche, TProgrammeReponse &Reponse) override
    {
        Reponse.AjouteTrame(QStringLiteral("inconnu ") + Fiche.ECodeProduit);
    }
    void FinReponse(TProgrammeReponse &Reponse) override { Reponse.AjouteTrame(QStringLiteral("fin")); }
};

class EtapeDeScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Fiche.Articles[QStringLiteral("12")] = {QStringLiteral("VIS"), 1, 0, 0, 0};
        // What an earlier scan left in the fields.
        Fiche.ELibelleProduit = QStringLiteral("ancien libelle");
        Fiche.EPrixProduit = QStringLiteral("9.99");
        Fiche.EPrixPromo = QStringLiteral("8.88");
    }

    TFicheFactice Fiche;
    TBorneModele Borne;
};

using E = TFicheFactice::Evenement;

TEST_F(EtapeDeScan, ArticleTrouveChampsVidesPuisTramesDuModeleEntreDebutEtFin)
{
    Fiche.Analyse(Borne, QStringLiteral(" 12 "));
    EXPECT_EQ(Fiche.CodesRecherches, QStringList{QStringLiteral("12")});
    EXPECT_EQ(Fiche.CodeRecherche, QStringLiteral("12"));
    EXPECT_EQ(Fiche.Journal, (std::vector<E>{TFicheFactice::T(QStringLiteral("debut")), TFicheFactice::P(400), TFicheFactice::T(QStringLiteral("article 12")), TFicheFactice::T(QStringLiteral("prix")), TFicheFactice::T(QStringLiteral("fin"))}));
    EXPECT_EQ(Fiche.ECodeProduit, QStringLiteral("12"));
    EXPECT_EQ(Fiche.ELibelleProduit, QStringLiteral("VIS"));
    EXPECT_TRUE(Fiche.EPrixProduit.isEmpty()) << "the fields of the previous scan are emptied";
    EXPECT_TRUE(Fiche.EPrixPromo.isEmpty());
    EXPECT_TRUE(Fiche.Historique.isEmpty());
}

TEST_F(EtapeDeScan, ArticleInconnuLaisseLesChampsAuModele)
{
    Fiche.Analyse(Borne, QStringLiteral("34"));
    EXPECT_EQ(Fiche.Trames(), (QStringList{QStringLiteral("debut"), QStringLiteral("inconnu 34"), QStringLiteral("fin")}));
    EXPECT_EQ(Fiche.ECodeProduit, QStringLiteral("34"));
    EXPECT_EQ(Fiche.EPrixProduit, QStringLiteral("9.99"));
}

// A failure while the article is shown becomes a history line in its place
// among the frames; what was recorded before stays, and the answer still ends.
TEST_F(EtapeDeScan, EchecDAffichageDansLHistoriqueEtFinQuandMeme)
{
    Borne.EchecAffichage = true;
    TProgrammeReponse reponse;
    Borne.AnalyseTrame(QStringLiteral("12"), Fiche, reponse);
    const std::deque<TProgrammeReponse::TEtape> attendu = {
        {TProgrammeReponse::TEtape::Trame, QStringLiteral("debut"), 0},
        {TProgrammeReponse::TEtape::Pause, QString(), 400},
        {TProgrammeReponse::TEtape::Trame, QStringLiteral("article 12"), 0},
        {TProgrammeReponse::TEtape::Ligne, TextesBornes::EchecAffichage + QStringLiteral("police absente"), 0},
        {TProgrammeReponse::TEtape::Trame, QStringLiteral("fin"), 0},
    };
    EXPECT_EQ(reponse.Etapes(), attendu);
}

// A database error leaves the step: the start already recorded stays, the
// end is not recorded, and the code is known for the kiosks' table.
TEST_F(EtapeDeScan, ErreurDeRechercheSortApresLeDebut)
{
    Fiche.ErreurBase = QStringLiteral("disk I/O error");
    EXPECT_THROW(Fiche.Analyse(Borne, QStringLiteral("12")), EErreur);
    EXPECT_EQ(Fiche.Journal, (std::vector<E>{TFicheFactice::T(QStringLiteral("debut")), TFicheFactice::P(400)}));
    EXPECT_EQ(Fiche.CodeRecherche, QStringLiteral("12"));
    EXPECT_TRUE(Fiche.Historique.isEmpty());
}

TEST_F(EtapeDeScan, TexteReponduSansRecherche)
{
    Fiche.Analyse(Borne, QStringLiteral("?"));
    EXPECT_EQ(Fiche.Trames(), QStringList{QStringLiteral("invitation")});
    EXPECT_TRUE(Fiche.CodesRecherches.isEmpty());
    EXPECT_FALSE(Fiche.CodeRecherche.has_value());
    EXPECT_EQ(Fiche.ELibelleProduit, QStringLiteral("ancien libelle"));
}
} // namespace
