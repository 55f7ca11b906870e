#pragma once

#include "Borne.h"

#include <QString>

// Driver of the SCANTECH kiosk: it sends the scanned code (possibly behind a
// prefix "FF", F, #, %, *, A, E, P or i, possibly followed by CR) and is
// answered with exactly one frame of SCANTECH escape sequences. Listens and
// sends on port 9000; no settings.
class TBorneSCANTECH final : public TBorne
{
public:
    static constexpr int Port = 9000;

    // SCANTECH has no settings: `FichierParametres` is not read.
    bool InitialisationOK(IFicheBorne *LFichePrincipale, const QString &FichierParametres) override;
    // Appends the digits of the frame to `Code`, in their order.
    void RecupereCodeProduit(const QString &TrameRecu, QString &Code) const;
    void AnalyseTrame(const QString &TrameRecu) override;
    void AfficheArticle();
    void AfficheArticleInconnu();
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
