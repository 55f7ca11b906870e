#include "Borne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "ContexteRecherche.h"
#include "ProgrammeReponse.h"
#include "TextesBornes.h"
#include "MotsEtNombres.h"

void TBorne::AnalyseTrame(const QString &TrameRecu, IContexteRecherche &Contexte, TProgrammeReponse &Reponse)
{
    if (RepondSansRecherche(TrameRecu, Reponse))
        return;
    DebutReponse(Reponse);
    const QString code = CodeProduit(TrameRecu, Contexte);
    Reponse.Champs.CodeProduit = code;
    Reponse.CodeRecherche = code;
    if (const std::optional<TFicheArticle> article = Contexte.RechercheArticle(code)) {
        try {
            Reponse.Champs.Efface();
            Reponse.Champs.CodeProduit = code;
            AfficheArticle(*article, Reponse);
        } catch (const std::exception &e) {
            Reponse.AjouteLigne(TextesBornes::EchecAffichage + MessageDe(e));
        }
    } else {
        AfficheArticleInconnu(code, Reponse);
    }
    FinReponse(Reponse);
}

void TBorne::AfficheInvite(TProgrammeReponse &) {}

bool TBorne::RepondSansRecherche(const QString &, TProgrammeReponse &)
{
    return false;
}

void TBorne::DebutReponse(TProgrammeReponse &) {}

void TBorne::FinReponse(TProgrammeReponse &) {}

QString TBorne::CodePremierMot(const QString &TrameRecu, const IContexteRecherche &Contexte)
{
    static const TDelimiteurs tabulation = Delimiteurs("\t");
    const QByteArray mot = ExtraitMot(1, CodePage::Encode(TrameRecu), tabulation, '\0');
    QString code;
    for (const char c : mot)
        if (EstChiffre(c))
            code.append(QLatin1Char(c));
    if (code.size() == 12)
        Contexte.EanCalculeDernierDigit(code);
    return code;
}

bool EnPromo(const TFicheArticle &Article)
{
    const TDateTime maintenant = Horloge::MaintenantDT();
    return Article.PromoDu <= maintenant && maintenant <= Article.PromoAu;
}
