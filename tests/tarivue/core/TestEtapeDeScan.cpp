// The scan step every driver shares, through a model whose parts record
// where they were called and can fail on demand.

#include "Borne.h"
#include "ContexteFactice.h"
#include "TextesBornes.h"

#include <gtest/gtest.h>

namespace
{
class TBorneModele final : public TBorne
{
public:
    bool InitialisationOK(const QString &, QStringList &) override { return true; }
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &) const override { return TrameRecu.trimmed(); }

    bool EchecAffichage = false;

protected:
    bool RepondSansRecherche(const QString &TrameRecu, TProgrammeReponse &Reponse) override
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
    void AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse) override
    {
        Reponse.Champs.LibelleProduit = Article.Libelle;
        Reponse.AjouteTrame(QStringLiteral("article ") + Reponse.Champs.CodeProduit.value_or(QString()));
        if (EchecAffichage)
            throw EErreur(QStringLiteral("police absente"));
        Reponse.AjouteTrame(QStringLiteral("prix"));
    }
    void AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse) override
    {
        Reponse.AjouteTrame(QStringLiteral("inconnu ") + Code);
    }
    void FinReponse(TProgrammeReponse &Reponse) override { Reponse.AjouteTrame(QStringLiteral("fin")); }
};

class EtapeDeScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Contexte.Articles[QStringLiteral("12")] = {QStringLiteral("VIS"), 1, 0, 0, 0};
        // What an earlier scan left in the fields.
        Contexte.ELibelleProduit = QStringLiteral("ancien libelle");
        Contexte.EPrixProduit = QStringLiteral("9.99");
        Contexte.EPrixPromo = QStringLiteral("8.88");
    }

    TContexteFactice Contexte;
    TBorneModele Borne;
};

using E = TContexteFactice::Evenement;

TEST_F(EtapeDeScan, ArticleTrouveChampsVidesPuisTramesDuModeleEntreDebutEtFin)
{
    Contexte.Analyse(Borne, QStringLiteral(" 12 "));
    EXPECT_EQ(Contexte.CodesRecherches, QStringList{QStringLiteral("12")});
    EXPECT_EQ(Contexte.CodeRecherche, QStringLiteral("12"));
    EXPECT_EQ(Contexte.Journal, (std::vector<E>{TContexteFactice::T(QStringLiteral("debut")), TContexteFactice::P(400), TContexteFactice::T(QStringLiteral("article 12")), TContexteFactice::T(QStringLiteral("prix")), TContexteFactice::T(QStringLiteral("fin"))}));
    EXPECT_EQ(Contexte.ECodeProduit, QStringLiteral("12"));
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("VIS"));
    EXPECT_TRUE(Contexte.EPrixProduit.isEmpty()) << "the fields of the previous scan are emptied";
    EXPECT_TRUE(Contexte.EPrixPromo.isEmpty());
    EXPECT_TRUE(Contexte.Historique.isEmpty());
}

TEST_F(EtapeDeScan, ArticleInconnuLaisseLesChampsAuModele)
{
    Contexte.Analyse(Borne, QStringLiteral("34"));
    EXPECT_EQ(Contexte.Trames(), (QStringList{QStringLiteral("debut"), QStringLiteral("inconnu 34"), QStringLiteral("fin")}));
    EXPECT_EQ(Contexte.ECodeProduit, QStringLiteral("34"));
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("9.99"));
}

// A failure while the article is shown becomes a history line in its place
// among the frames; what was recorded before stays, and the answer still ends.
TEST_F(EtapeDeScan, EchecDAffichageDansLHistoriqueEtFinQuandMeme)
{
    Borne.EchecAffichage = true;
    TProgrammeReponse reponse;
    Borne.AnalyseTrame(QStringLiteral("12"), Contexte, reponse);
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
    Contexte.ErreurBase = QStringLiteral("disk I/O error");
    EXPECT_THROW(Contexte.Analyse(Borne, QStringLiteral("12")), EErreur);
    EXPECT_EQ(Contexte.Journal, (std::vector<E>{TContexteFactice::T(QStringLiteral("debut")), TContexteFactice::P(400)}));
    EXPECT_EQ(Contexte.CodeRecherche, QStringLiteral("12"));
    EXPECT_TRUE(Contexte.Historique.isEmpty());
}

TEST_F(EtapeDeScan, TexteReponduSansRecherche)
{
    Contexte.Analyse(Borne, QStringLiteral("?"));
    EXPECT_EQ(Contexte.Trames(), QStringList{QStringLiteral("invitation")});
    EXPECT_TRUE(Contexte.CodesRecherches.isEmpty());
    EXPECT_FALSE(Contexte.CodeRecherche.has_value());
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("ancien libelle"));
}
} // namespace
