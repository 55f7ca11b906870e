#include "ApercuBorne.h"

#include "Borne.h"
#include "CodePage.h"
#include "DateHeure.h"
#include "FicheBorne.h"
#include "ProgrammeReponse.h"

namespace ApercuBorne
{
namespace
{
// An invented code: the sample articles are not looked up in any database.
const QString CodeExemple = QStringLiteral("2000000000015");

// The lookup the driver is handed during a sample run.
class TFicheApercu final : public IFicheBorne
{
public:
    explicit TFicheApercu(TSituation Situation)
        : FSituation(Situation)
    {
    }

    bool RechercheArticle(const QString &Code) override
    {
        Article_Code_Barre_Initial = Code;
        Article_Code_Barre_Normalise = Code;
        if (FSituation == TSituation::CodeInconnu || FSituation == TSituation::Invite)
            return false;
        const TArticleExemple article = ArticleExemple(FSituation);
        Article_Libelle = article.Libelle;
        Article_PVTTC = article.PVTTC;
        Article_Promo_TTC = article.PromoTTC;
        if (article.EnPromo) {
            const TDateTime maintenant = Horloge::MaintenantDT();
            Article_Promo_Du = maintenant - 1;
            Article_Promo_Au = maintenant + 1;
        }
        return true;
    }

    void EanCalculeDernierDigit(QString &) const override {}

private:
    TSituation FSituation;
};
} // namespace

const QStringList &Situations()
{
    static const QStringList situations = {
        QStringLiteral("Article au prix normal"), QStringLiteral("Article en promotion"), QStringLiteral("Libellé long"),
        QStringLiteral("Code inconnu"), QStringLiteral("Invitation (borne en attente)")};
    return situations;
}

TArticleExemple ArticleExemple(TSituation Situation)
{
    switch (Situation) {
    case TSituation::Article:
        return {QStringLiteral("CONFITURE ABRICOT 370G"), 2.35, 0, false};
    case TSituation::ArticlePromo:
        return {QStringLiteral("CAFE MOULU ARABICA 250G"), 3.49, 2.99, true};
    case TSituation::LibelleLong:
        return {QStringLiteral("BISCUITS FOURRES CHOCOLAT NOISETTE PAQUET FAMILIAL 500G"), 12.5, 0, false};
    case TSituation::CodeInconnu:
    case TSituation::Invite:
        break;
    }
    return {QString(), 0, 0, false};
}

std::vector<QByteArray> Trames(TBorne &Borne, TSituation Situation)
{
    TFicheApercu fiche(Situation);
    TProgrammeReponse reponse;
    if (Situation != TSituation::Invite)
        Borne.AnalyseTrame(CodeExemple + QLatin1Char('\t'), fiche, reponse);
    else
        Borne.AfficheInvite(reponse);
    std::vector<QByteArray> trames;
    for (const TProgrammeReponse::TEtape &etape : reponse.Etapes())
        if (etape.Genre == TProgrammeReponse::TEtape::Trame)
            trames.push_back(CodePage::VersAscii7(etape.Texte));
    return trames;
}
} // namespace ApercuBorne
