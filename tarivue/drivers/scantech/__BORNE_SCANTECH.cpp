#include "__BORNE_SCANTECH.h"

#include "Erreur.h"
#include "FicheBorne.h"
#include "Nombres.h"
#include "TexteBorne.h"
#include "TextesBornes.h"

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

bool TBorneSCANTECH::InitialisationOK(IFicheBorne *LFichePrincipale, const QString &)
{
    FichePrincipale = LFichePrincipale;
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

void TBorneSCANTECH::AnalyseTrame(const QString &TrameRecu)
{
    QString code;
    RecupereCodeProduit(TrameRecu, code);
    if (FichePrincipale == nullptr)
        return;
    FichePrincipale->ECodeProduit = code;
    if (FichePrincipale->RechercheArticle(code))
        AfficheArticle();
    else
        AfficheArticleInconnu();
}

void TBorneSCANTECH::AfficheArticle()
{
    if (FichePrincipale == nullptr)
        return;
    IFicheBorne &fiche = *FichePrincipale;
    try {
        fiche.EffaceChampsVisu();
        fiche.ECodeProduit = fiche.Article_Code_Barre_Initial;
        fiche.ELibelleProduit = fiche.Article_Libelle;
        fiche.EPrixProduit = Nombres::Format000(fiche.Article_PVTTC);
        QString trame;
        if (EnPromo(fiche)) {
            fiche.EPrixPromo = Nombres::FormatDiese00(fiche.Article_Promo_TTC);
            trame = TrameSCANTECH::ArticlePromo(fiche.ELibelleProduit, fiche.EPrixPromo);
        } else {
            trame = TrameSCANTECH::Article(fiche.ELibelleProduit, fiche.EPrixProduit);
        }
        fiche.EnvoyerTrame(trame);
    } catch (const std::exception &e) {
        fiche.AlimenteHistorique(TextesBornes::EchecAffichage + MessageDe(e));
    }
}

void TBorneSCANTECH::AfficheArticleInconnu()
{
    if (FichePrincipale == nullptr)
        return;
    FichePrincipale->ELibelleProduit = TexteInconnu;
    FichePrincipale->EnvoyerTrame(TrameSCANTECH::Inconnu(FichePrincipale->ECodeProduit));
}
