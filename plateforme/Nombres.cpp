#include "Nombres.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
QStringView SansBlancs(QStringView texte)
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && texte[debut].unicode() <= 32)
        ++debut;
    while (fin > debut && texte[fin - 1].unicode() <= 32)
        --fin;
    return texte.sliced(debut, fin - debut);
}

// ASCII copy of a text holding only ASCII characters; empty when it holds others.
std::string EnAscii(QStringView texte)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(texte.size()));
    for (QChar c : texte) {
        if (c.unicode() >= 0x80 || c.unicode() == 0)
            return {};
        s.push_back(static_cast<char>(c.unicode()));
    }
    return s;
}

// Digits of a decimal number as text, with the position of the decimal point:
// value = 0.d1d2d3... x 10^exposant.
struct Decimal {
    bool negatif = false;
    std::string chiffres;
    int exposant = 0;
};

Decimal Reduit15(double valeur)
{
    Decimal d;
    char tampon[40];
    std::snprintf(tampon, sizeof tampon, "%.14e", valeur);
    const char *p = tampon;
    if (*p == '-') {
        d.negatif = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (Nombres::EstChiffre(*p))
            d.chiffres.push_back(*p);
    const int exposant10 = *p == 'e' ? std::atoi(p + 1) : 0;
    d.exposant = exposant10 + 1;
    return d;
}
} // namespace

namespace Nombres
{
std::optional<std::int32_t> LitEntier(QStringView texte)
{
    const std::string s = EnAscii(SansBlancs(texte));
    if (s.empty())
        return std::nullopt;
    std::size_t i = 0;
    bool negatif = false;
    if (s[i] == '+' || s[i] == '-') {
        negatif = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (s.compare(i, 1, "$") == 0 || s.compare(i, 1, "x") == 0 || s.compare(i, 1, "X") == 0) {
        base = 16;
        i += 1;
    } else if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return std::nullopt;
    std::uint64_t valeur = 0;
    const auto [fin, erreur] = std::from_chars(s.data() + i, s.data() + s.size(), valeur, base);
    if (erreur != std::errc() || fin != s.data() + s.size())
        return std::nullopt;
    if (base == 16) {
        // A hexadecimal literal names the 32 bits themselves: $FFFFFFFF is -1.
        if (valeur > 0xFFFFFFFFu)
            return std::nullopt;
        const auto bits = static_cast<std::uint32_t>(valeur);
        const auto signe = static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
        const std::int64_t resultat = negatif ? -signe : signe;
        if (resultat < INT32_MIN || resultat > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(resultat);
    }
    const std::int64_t limite = negatif ? std::int64_t(INT32_MAX) + 1 : INT32_MAX;
    if (valeur > static_cast<std::uint64_t>(limite))
        return std::nullopt;
    const std::int64_t resultat = negatif ? -static_cast<std::int64_t>(valeur) : static_cast<std::int64_t>(valeur);
    return static_cast<std::int32_t>(resultat);
}

std::optional<TReelDecoupe> DecoupeReel(std::string_view texte)
{
    std::size_t debut = 0;
    std::size_t fin = texte.size();
    while (debut < fin && static_cast<unsigned char>(texte[debut]) <= 32)
        ++debut;
    while (fin > debut && static_cast<unsigned char>(texte[fin - 1]) <= 32)
        --fin;
    const std::string_view s = texte.substr(debut, fin - debut);

    TReelDecoupe r;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        r.Negatif = s[i] == '-';
        ++i;
    }
    const std::size_t debutNombre = i;
    while (i < s.size() && EstChiffre(s[i]))
        ++i;
    r.Entier = s.substr(debutNombre, i - debutNombre);
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t debutDecimales = i;
        while (i < s.size() && EstChiffre(s[i]))
            ++i;
        r.Decimales = s.substr(debutDecimales, i - debutDecimales);
    }
    if (r.Entier.empty() && r.Decimales.empty())
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exposantNegatif = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exposantNegatif = s[i] == '-';
            ++i;
        }
        const std::size_t debutExposant = i;
        long long exposant = 0;
        while (i < s.size() && EstChiffre(s[i])) {
            exposant = std::min(exposant * 10 + (s[i] - '0'), 1000000000000LL);
            ++i;
        }
        if (i == debutExposant)
            return std::nullopt;
        r.Exposant = exposantNegatif ? -exposant : exposant;
    }
    if (i != s.size())
        return std::nullopt;
    // from_chars takes no "+" sign; it reads the rest after the grammar's own check.
    double valeur = 0;
    const auto [finLue, erreur] = std::from_chars(s.data() + debutNombre, s.data() + s.size(), valeur);
    if (erreur != std::errc() || finLue != s.data() + s.size() || !std::isfinite(valeur))
        return std::nullopt;
    r.Valeur = r.Negatif ? -valeur : valeur;
    return r;
}

std::optional<double> LitReel(QStringView texte)
{
    // A character outside ASCII (or a NUL inside) is no part of a number.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(texte.size()));
    for (QChar c : texte) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    const std::optional<TReelDecoupe> r = DecoupeReel(ascii);
    if (!r)
        return std::nullopt;
    return r->Valeur;
}

QString Fixe(double valeur, int decimales)
{
    if (!std::isfinite(valeur))
        return QString::number(valeur);
    Decimal d = Reduit15(valeur);
    // Digits of the integer part and of `decimales` decimals, then the first dropped digit.
    const int garde = d.exposant + decimales;
    std::string entier;
    bool arrondiHaut = false;
    if (garde < 0) {
        entier.clear();
    } else {
        for (int k = 0; k < garde; ++k)
            entier.push_back(k < static_cast<int>(d.chiffres.size()) ? d.chiffres[k] : '0');
        arrondiHaut = garde < static_cast<int>(d.chiffres.size()) && d.chiffres[garde] >= '5';
    }
    if (arrondiHaut) {
        int k = static_cast<int>(entier.size()) - 1;
        while (k >= 0 && entier[k] == '9') {
            entier[k] = '0';
            --k;
        }
        if (k >= 0)
            ++entier[k];
        else
            entier.insert(entier.begin(), '1');
    }
    // entier holds the value x 10^decimales; place the point.
    while (static_cast<int>(entier.size()) <= decimales)
        entier.insert(entier.begin(), '0');
    std::string texte = entier.substr(0, entier.size() - decimales);
    if (decimales > 0)
        texte += '.' + entier.substr(entier.size() - decimales);
    const bool nul = entier.find_first_not_of('0') == std::string::npos;
    if (d.negatif && !nul)
        texte.insert(texte.begin(), '-');
    return QString::fromLatin1(texte);
}

double Arrondi(double valeur, int decimales)
{
    return LitReel(Fixe(valeur, decimales)).value_or(valeur);
}

QString Format000(double valeur)
{
    return Fixe(valeur, 2);
}

QString FormatDiese00(double valeur)
{
    QString texte = Fixe(valeur, 2);
    if (texte.startsWith(QLatin1String("0.")))
        texte.remove(0, 1);
    else if (texte.startsWith(QLatin1String("-0.")))
        texte.remove(1, 1);
    return texte;
}
} // namespace Nombres
