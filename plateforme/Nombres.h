#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers are always written and read with "." as the decimal separator,
// whatever the process locale.
namespace Nombres
{
// The one digit test of the project: "0" to "9", nothing else.
constexpr bool EstChiffre(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number cut into its parts by the one number grammar of the
// project: blanks and control characters around it are ignored; then an
// optional sign, digits with an optional "." fraction (at least one digit in
// all), and an optional exponent ("E" or "e", optional sign, digits); the
// value must lie within the range of a double. No thousands separator, no
// "nan", "inf" or hexadecimal form.
struct TReelDecoupe {
    bool Negatif = false;
    std::string_view Entier;    // digits before the "."
    std::string_view Decimales; // digits after the "."
    long long Exposant = 0;     // saturated far beyond any double's range
    double Valeur = 0;
};

// `texte` (8-bit or ASCII bytes) read by that grammar; nothing when it is no
// such number. The views point into `texte`.
std::optional<TReelDecoupe> DecoupeReel(std::string_view texte);

// Integer as the settings and the string helpers read it: blanks and control
// characters around it are ignored; an optional "+" or "-", then decimal
// digits, or a hexadecimal form introduced by "$", "x" or "0x". Nothing when
// the text is not such an integer or does not fit in 32 bits.
std::optional<std::int32_t> LitEntier(QStringView texte);

// Floating-point number by the grammar of `DecoupeReel`. Nothing when the text
// is not such a number.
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
} // namespace Nombres
