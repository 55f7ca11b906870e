#pragma once

#include "DateHeure.h"

#include <QString>

// What a kiosk driver is handed with each datagram: the article lookup and
// the display fields. The controller implements it; the driver tests and the
// settings dialogs' preview use fakes of their own. What the driver answers
// goes to the answer object handed with it (TProgrammeReponse), never here.
// Everything is called on the main thread.
class IFicheBorne
{
public:
    virtual ~IFicheBorne() = default;

    // Looks the code up by the search mode in force. True when found: the five
    // article fields below then describe the article. False when nothing was
    // found; then only the two code fields change. Throws EErreur on a
    // database error.
    virtual bool RechercheArticle(const QString &Code) = 0;

    // Recomputes or appends the EAN check digit of an all-digit code of 7, 8,
    // 12 or 13 characters, as the EAN preferences allow; leaves any other code.
    virtual void EanCalculeDernierDigit(QString &Code) const = 0;

    // Empties the four display fields.
    void EffaceChampsVisu()
    {
        ECodeProduit.clear();
        ELibelleProduit.clear();
        EPrixProduit.clear();
        EPrixPromo.clear();
    }

    // The current article, filled by RechercheArticle.
    QString Article_Code_Barre_Initial;
    QString Article_Code_Barre_Normalise;
    QString Article_Libelle;
    double Article_PVTTC = 0;
    TDateTime Article_Promo_Du = 0;
    TDateTime Article_Promo_Au = 0;
    double Article_Promo_TTC = 0;

    // The four read-only display fields of the window, set and read by drivers.
    QString ECodeProduit;
    QString ELibelleProduit;
    QString EPrixProduit;
    QString EPrixPromo;
};

// The current article is on promotion when Article_Promo_Du <= now <=
// Article_Promo_Au, both inclusive, now being the local date and time of the
// clock (not the date alone). Empty dates (0) are therefore never current.
bool EnPromo(const IFicheBorne &Fiche);
