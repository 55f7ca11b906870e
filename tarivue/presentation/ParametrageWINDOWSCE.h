#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// What the Windows CE settings dialog shows and stores, without widgets.
namespace ParametrageWINDOWSCE
{
// Entries of the font and alignment lists; the entry index is the stored value.
// The size list is TaillesPolice.
const QStringList &Polices();
const QStringList &Alignements();

// The standard colour list of the colour pickers; values red in the low byte,
// as the settings file stores them.
struct TCouleurStandard {
    const char *Nom;
    std::int32_t Valeur;
};
extern const std::array<TCouleurStandard, 16> CouleursStandard;

// One entry of a list or colour picker: its text and the value "Valider" stores.
struct TEntree {
    QString Texte;
    std::int32_t Valeur;
    bool operator==(const TEntree &) const = default;
};

// The entries of a list and the one to select for a stored value. A value the
// list does not hold (a hand-edited file) gets an entry of its own at the end,
// selected, so that it is shown and stored back unchanged unless the operator
// picks another entry.
struct TChoix {
    std::vector<TEntree> Entrees;
    int Selection;
};

// A list whose entry index is the value (font, size, alignment).
// `TexteHorsListe` describes a value without entry.
TChoix ChoixListe(const QStringList &Entrees, std::int32_t Valeur, const QString &TexteHorsListe);

// The font, size and alignment lists.
TChoix ChoixPolice(std::int32_t Valeur);
TChoix ChoixTaille(std::int32_t Valeur);
TChoix ChoixAlignement(std::int32_t Valeur);

// The standard colours, with the stored colour added when it is not one of them.
TChoix ChoixCouleur(std::int32_t Valeur);
} // namespace ParametrageWINDOWSCE
