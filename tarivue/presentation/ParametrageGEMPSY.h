#pragma once

#include "gempsy/__BORNE_GEMPSY.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// What the GEMPSY settings dialog shows and stores, without widgets.
namespace ParametrageGEMPSY
{
// The entries of the element list, in the order of the driver's elements.
const QStringList &Champs();
// The entries of the display condition, font and text mode lists; the entry
// index is the stored value.
const QStringList &Actifs();
const QStringList &Polices();
const QStringList &TypesAffichage();

// The element a row of the element list edits; null for no row.
TElementGEMPSY *Element(TBorneGEMPSY &Borne, int Ligne);

// The captions of the two text fields for a row: the label, the prices and
// no row have a prefix and a suffix; the invitation and the unknown-code text
// two lines; the fixed texts and the maker line one text, the suffix field
// being hidden (it still holds the stored suffix, so that saving keeps it).
struct TLibelles {
    QString Prefixe;
    QString Suffixe;
    bool SuffixeVisible;
    bool operator==(const TLibelles &) const = default;
};
TLibelles Libelles(int Ligne);

// The list entry showing a stored value, or -1 (no entry shown) for a value
// the list does not hold (a hand-edited settings file); the field then keeps
// its value when saved.
int EntreeDeValeur(std::int32_t Valeur, const QStringList &Entrees);
} // namespace ParametrageGEMPSY
