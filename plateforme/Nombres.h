#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Numbers are always written and read with "." as the decimal separator,
// whatever the process locale.
namespace Nombres
{
// Integer as the settings and the string helpers read it: blanks and control
// characters around it are ignored; an optional "+" or "-", then decimal
// digits, or a hexadecimal form introduced by "$", "x" or "0x". Nothing when
// the text is not such an integer or does not fit in 32 bits.
std::optional<std::int32_t> LitEntier(QStringView texte);

// Floating-point number: blanks and control characters around it are ignored;
// optional sign, digits, optional "." fraction, optional exponent ("E" or "e").
// At least one digit before or after the ".". Nothing when the text is not
// such a number or when it is out of the range of a double.
std::optional<double> LitReel(QStringView texte);

// Fixed-point text of `valeur` with `decimales` decimals: the value is first
// reduced to 15 significant digits, then rounded on its decimal digits, half
// away from zero. No thousands separator; "-" before a negative value that
// does not round to zero.
QString Fixe(double valeur, int decimales);

// `Fixe` read back: 2.675 gives 2.68, 1.005 gives 1.01.
double Arrondi(double valeur, int decimales);

// Pattern "0.00": at least one digit before the point, two after.
QString Format000(double valeur);

// Pattern "#.00": no digit before the point when the integer part is 0.
QString FormatDiese00(double valeur);

// Shortest text that reads back to the same double ("12.5", "1E-5" is "1e-05").
QString Court(double valeur);
} // namespace Nombres
