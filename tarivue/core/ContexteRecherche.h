#pragma once

#include "DateHeure.h"

#include <QString>

#include <optional>

// One row of the article table, as the controller reads it (prices already
// taken from a price or weight barcode).
struct TFicheArticle {
    QString Libelle;
    double PVTTC = 0;
    TDateTime PromoDu = 0;
    TDateTime PromoAu = 0;
    double PromoTTC = 0;
};

// The article is on promotion when PromoDu <= now <= PromoAu, both
// inclusive, now being the local date and time of the clock (not the date
// alone). Empty dates (0) are therefore never current.
bool EnPromo(const TFicheArticle &Article);

// What a kiosk driver is handed with each datagram to look a code up: the
// store, the search mode and the preferences of the start behind it. The
// kiosk handler (TRechercheBorne) implements it; the driver tests and the
// settings dialogs' preview use fakes of their own. What the driver answers,
// display fields included, goes to the answer object handed with it
// (TProgrammeReponse), never here. Everything is called on the main thread.
class IContexteRecherche
{
public:
    virtual ~IContexteRecherche() = default;

    // Looks the code up by the search mode in force: the article, or nothing
    // when none was found. Throws EErreur on a database error.
    virtual std::optional<TFicheArticle> RechercheArticle(const QString &Code) = 0;

    // Recomputes or appends the EAN check digit of an all-digit code of 7, 8,
    // 12 or 13 characters, as the EAN preferences allow; leaves any other code.
    virtual void EanCalculeDernierDigit(QString &Code) const = 0;
};
