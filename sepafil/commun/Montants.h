#pragma once

#include <QByteArray>

#include <cstdint>
#include <string_view>
#include <vector>

// The control sum of a payment block, kept exactly in decimal: adding a
// million amounts of two decimals gives the same cents as a pencil would,
// whatever their order.
class TSommeDecimale
{
public:
    // Adds the amount `texte`; throws EErreur "'texte' n'est pas une valeur en
    // virgule flottante correcte" (the text as written) when it is no number.
    void Ajoute(std::string_view texte);
    // Adds another sum, exactly.
    void Ajoute(const TSommeDecimale &autre);

    // The sum by the pattern "0.00": rounded half away from zero to two
    // decimals, at least one digit before the ".", no grouping, "-" before a
    // negative sum that does not round to zero.
    QByteArray Format000() const;

private:
    // Magnitudes of the positive and of the negative amounts, in base 10^9
    // limbs from the least significant; the lowest `Fraction` limbs hold the
    // digits after the decimal point.
    std::vector<std::uint32_t> Positifs;
    std::vector<std::uint32_t> Negatifs;
    std::size_t Fraction = 0;
    std::vector<std::uint32_t> Terme;

    void DecaleFraction(std::size_t limbs);
};
