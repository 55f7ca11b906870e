#include "scantech/__BORNE_SCANTECH.h"

#include "ContexteRecherche.h"
#include "Nombres.h"
#include "ProgrammeReponse.h"
#include "TexteBorne.h"

namespace
{
// ESC "B0", ESC "%", ESC ".1": every frame starts with it.
// clang-format off
const QString Entete = QStringLiteral("\x1B" "B0" "\x1B" "%" "\x1B" ".1");
// clang-format on
const QString TexteInconnu = QStringLiteral("CODE NON TROUVE");
} // namespace

namespace TrameSCANTECH
{
QString Article(const QString &Libelle, const QString &Prix)
{
    // clang-format off
    return Entete + TexteBorne::Plie(Libelle) + QStringLiteral("\x03\r\x1B" "B1" "\x1B" ".8") + TexteBorne::Plie(Prix)
        // clang-format on
        + QLatin1Char('\x03');
}

QString ArticlePromo(const QString &Libelle, const QString &PrixPromo)
{
    // clang-format off
    return Entete + TexteBorne::Plie(Libelle) + QStringLiteral("\x03\r\x1B" "B1" "\x1B" ".4") + TexteBorne::Plie(PrixPromo)
           + QStringLiteral("\x03\x1B" ".7" "PROMO" "\x03");
    // clang-format on
}

QString Inconnu(const QString &Code)
{
    // clang-format off
    return Entete + TexteBorne::Plie(Code) + QStringLiteral("\x03\r\x1B" "B0" "\x1B" ".8") + TexteInconnu + QLatin1Char('\x03');
    // clang-format on
}
} // namespace TrameSCANTECH

bool TBorneSCANTECH::InitialisationOK(const QString &, QStringList &)
{
    PortEcoute = Port;
    PortEmission = Port;
    return true;
}

void TBorneSCANTECH::RecupereCodeProduit(const QString &TrameRecu, QString &Code) const
{
    for (QChar c : TrameRecu)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            Code.append(c);
}

QString TBorneSCANTECH::CodeProduit(const QString &TrameRecu, const IContexteRecherche &) const
{
    QString code;
    RecupereCodeProduit(TrameRecu, code);
    return code;
}

void TBorneSCANTECH::AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse)
{
    const QString prix = Nombres::Format000(Article.PVTTC);
    Reponse.Champs.LibelleProduit = Article.Libelle;
    Reponse.Champs.PrixProduit = prix;
    if (EnPromo(Article)) {
        const QString prixPromo = Nombres::FormatDiese00(Article.PromoTTC);
        Reponse.Champs.PrixPromo = prixPromo;
        Reponse.AjouteTrame(TrameSCANTECH::ArticlePromo(Article.Libelle, prixPromo));
    } else {
        Reponse.AjouteTrame(TrameSCANTECH::Article(Article.Libelle, prix));
    }
}

void TBorneSCANTECH::AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse)
{
    // The other fields are left as they are.
    Reponse.Champs.LibelleProduit = TexteInconnu;
    Reponse.AjouteTrame(TrameSCANTECH::Inconnu(Code));
}
