#include "Borne.h"

#include "CodePage.h"
#include "Erreur.h"
#include "FicheBorne.h"
#include "ProgrammeReponse.h"
#include "TextesBornes.h"
#include "_Chaines.h"

void TBorne::AnalyseTrame(const QString &TrameRecu, IFicheBorne &Fiche, TProgrammeReponse &Reponse)
{
    if (RepondSansRecherche(TrameRecu, Fiche, Reponse))
        return;
    DebutReponse(Reponse);
    const QString code = CodeProduit(TrameRecu, Fiche);
    Fiche.ECodeProduit = code;
    Reponse.CodeRecherche = code;
    if (Fiche.RechercheArticle(code)) {
        try {
            Fiche.EffaceChampsVisu();
            Fiche.ECodeProduit = Fiche.Article_Code_Barre_Initial;
            AfficheArticle(Fiche, Reponse);
        } catch (const std::exception &e) {
            Reponse.AjouteLigne(TextesBornes::EchecAffichage + MessageDe(e));
        }
    } else {
        AfficheArticleInconnu(Fiche, Reponse);
    }
    FinReponse(Reponse);
}

void TBorne::AfficheInvite(TProgrammeReponse &) {}

bool TBorne::RepondSansRecherche(const QString &, IFicheBorne &, TProgrammeReponse &)
{
    return false;
}

void TBorne::DebutReponse(TProgrammeReponse &) {}

void TBorne::FinReponse(TProgrammeReponse &) {}

QString TBorne::CodePremierMot(const QString &TrameRecu, const IFicheBorne &Fiche)
{
    static const TDelimiteurs tabulation = Delimiteurs("\t");
    const QByteArray mot = ExtraitMot(1, CodePage::Encode(TrameRecu), tabulation, '\0');
    QString code;
    for (const char c : mot)
        if (EstChiffre(c))
            code.append(QLatin1Char(c));
    if (code.size() == 12)
        Fiche.EanCalculeDernierDigit(code);
    return code;
}

bool EnPromo(const IFicheBorne &Fiche)
{
    const TDateTime maintenant = Horloge::MaintenantDT();
    return Fiche.Article_Promo_Du <= maintenant && maintenant <= Fiche.Article_Promo_Au;
}
