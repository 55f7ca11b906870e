#pragma once

#include "Borne.h"

#include <QString>

// Driver of the SCANTECH kiosk: it sends the scanned code (possibly behind a
// prefix "FF", F, #, %, *, A, E, P or i, possibly followed by CR) and is
// answered with exactly one frame of SCANTECH escape sequences. Listens and
// sends on port 9000; no settings.
class TBorneSCANTECH : public TBorne
{
public:
    static constexpr int Port = 9000;

    // SCANTECH has no settings: `FichierParametres` is not read.
    bool InitialisationOK(const QString &FichierParametres, QStringList &Historique) override;
    // Appends the digits of the frame to `Code`, in their order.
    void RecupereCodeProduit(const QString &TrameRecu, QString &Code) const;

    // The digits of the frame.
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &Contexte) const override;

protected:
    // Frame A or B; the window shows the normal price in both cases.
    void AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse) override;
    // Frame C; the label field says "CODE NON TROUVE", the others stay.
    void AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse) override;
};

// The frames, from the texts of the display fields.
namespace TrameSCANTECH
{
// Frame A: label and normal price.
QString Article(const QString &Libelle, const QString &Prix);
// Frame B: label, promotional price and the word PROMO.
QString ArticlePromo(const QString &Libelle, const QString &PrixPromo);
// Frame C: the scanned code and "CODE NON TROUVE".
QString Inconnu(const QString &Code);
} // namespace TrameSCANTECH
