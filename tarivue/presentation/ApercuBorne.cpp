#include "ApercuBorne.h"

#include "Borne.h"
#include "CodePage.h"
#include "DateHeure.h"
#include "ContexteRecherche.h"
#include "ProgrammeReponse.h"

namespace ApercuBorne
{
namespace
{
// An invented code: the sample articles are not looked up in any database.
const QString CodeExemple = QStringLiteral("2000000000015");

// The lookup the driver is handed during a sample run.
class TContexteApercu final : public IContexteRecherche
{
public:
    explicit TContexteApercu(TSituation Situation)
        : FSituation(Situation)
    {
    }

    std::optional<TFicheArticle> RechercheArticle(const QString &) override
    {
        if (FSituation == TSituation::CodeInconnu || FSituation == TSituation::Invite)
            return std::nullopt;
        const TArticleExemple exemple = ArticleExemple(FSituation);
        TFicheArticle article;
        article.Libelle = exemple.Libelle;
        article.PVTTC = exemple.PVTTC;
        article.PromoTTC = exemple.PromoTTC;
        if (exemple.EnPromo) {
            const TDateTime maintenant = Horloge::MaintenantDT();
            article.PromoDu = maintenant - 1;
            article.PromoAu = maintenant + 1;
        }
        return article;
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
    TContexteApercu contexte(Situation);
    TProgrammeReponse reponse;
    if (Situation != TSituation::Invite)
        Borne.AnalyseTrame(CodeExemple + QLatin1Char('\t'), contexte, reponse);
    else
        Borne.AfficheInvite(reponse);
    std::vector<QByteArray> trames;
    for (const TProgrammeReponse::TEtape &etape : reponse.Etapes())
        if (etape.Genre == TProgrammeReponse::TEtape::Trame)
            trames.push_back(CodePage::VersAscii7(etape.Texte));
    return trames;
}
} // namespace ApercuBorne
