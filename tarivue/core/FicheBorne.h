#pragma once

#include "DateHeure.h"

#include <QString>

// What a kiosk driver may ask of the main window. The controller implements it;
// driver tests use a fake that records frames and pauses. Everything is called
// on the main thread.
class IFicheBorne
{
public:
    virtual ~IFicheBorne() = default;

    // Looks the code up by the search mode in force. True when found: the five
    // article fields below then describe the article. False when nothing was
    // found; then only the two code fields change. Throws EErreur on a
    // database error.
    virtual bool RechercheArticle(const QString &Code) = 0;

    // Sends the text as one datagram to the last sender, at the active driver's
    // sending port, one byte per character below 128 and "?" for any other.
    // Never throws: a failure goes to the history.
    virtual void EnvoyerTrame(const QString &Chaine) = 0;

    // Appends a time-stamped line to the history. Never throws.
    virtual void AlimenteHistorique(const QString &Chaine) = 0;

    // Empties the four display fields.
    virtual void EffaceChampsVisu() = 0;

    // Recomputes or appends the EAN check digit of an all-digit code of 7, 8,
    // 12 or 13 characters, as the EAN preferences allow; leaves any other code.
    virtual void EanCalculeDernierDigit(QString &Code) const = 0;

    // The kiosk needs time after some frames (400 ms after a clear screen,
    // 40 ms after a GEMPSY text line): the frames sent after this call leave
    // no sooner than that after the frame before it. The controller records
    // the pause in the answer's schedule and never blocks; the kiosk's later
    // datagrams wait until the answer is complete.
    virtual void Pause(int Millisecondes) = 0;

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
