#include "scantech/__BORNE_SCANTECH.h"

#include "FicheBorne.h"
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

QString TBorneSCANTECH::CodeProduit(const QString &TrameRecu, const IFicheBorne &) const
{
    QString code;
    RecupereCodeProduit(TrameRecu, code);
    return code;
}

void TBorneSCANTECH::AfficheArticle(IFicheBorne &Fiche, TProgrammeReponse &Reponse)
{
    Fiche.ELibelleProduit = Fiche.Article_Libelle;
    Fiche.EPrixProduit = Nombres::Format000(Fiche.Article_PVTTC);
    if (EnPromo(Fiche)) {
        Fiche.EPrixPromo = Nombres::FormatDiese00(Fiche.Article_Promo_TTC);
        Reponse.AjouteTrame(TrameSCANTECH::ArticlePromo(Fiche.ELibelleProduit, Fiche.EPrixPromo));
    } else {
        Reponse.AjouteTrame(TrameSCANTECH::Article(Fiche.ELibelleProduit, Fiche.EPrixProduit));
    }
}

void TBorneSCANTECH::AfficheArticleInconnu(IFicheBorne &Fiche, TProgrammeReponse &Reponse)
{
    // The other fields are left as they are.
    Fiche.ELibelleProduit = TexteInconnu;
    Reponse.AjouteTrame(TrameSCANTECH::Inconnu(Fiche.ECodeProduit));
}
