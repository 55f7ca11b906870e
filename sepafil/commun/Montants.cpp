#include "Montants.h"

#include "CodePage.h"
#include "Erreur.h"
#include "Nombres.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <string>
#include <utility>

namespace
{
constexpr std::uint32_t Base = 1000000000u;
constexpr std::uint32_t Puissances10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// a += b, both little-endian base 10^9 magnitudes.
void AjouteMagnitude(std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b)
{
    if (a.size() < b.size() + 1)
        a.resize(b.size() + 1, 0);
    std::uint32_t retenue = 0;
    std::size_t k = 0;
    for (; k < b.size() || retenue; ++k) {
        if (k == a.size())
            a.push_back(0);
        std::uint64_t somme = std::uint64_t(a[k]) + retenue + (k < b.size() ? b[k] : 0);
        retenue = somme >= Base ? 1 : 0;
        a[k] = static_cast<std::uint32_t>(somme - (retenue ? Base : 0));
    }
}

int Compare(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b)
{
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t k = n; k-- > 0;) {
        const std::uint32_t x = k < a.size() ? a[k] : 0;
        const std::uint32_t y = k < b.size() ? b[k] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// a - b with a >= b.
std::vector<std::uint32_t> Soustrait(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b)
{
    std::vector<std::uint32_t> r(a.size(), 0);
    std::int64_t emprunt = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        std::int64_t d = std::int64_t(a[k]) - emprunt - (k < b.size() ? b[k] : 0);
        emprunt = d < 0 ? 1 : 0;
        r[k] = static_cast<std::uint32_t>(d + (emprunt ? Base : 0));
    }
    return r;
}
} // namespace

void TSommeDecimale::DecaleFraction(std::size_t limbs)
{
    for (auto *magnitude : {&Positifs, &Negatifs})
        magnitude->insert(magnitude->begin(), limbs, 0);
    Fraction += limbs;
}

void TSommeDecimale::Ajoute(std::string_view texte)
{
    const std::optional<Nombres::TReelDecoupe> lu = Nombres::DecoupeReel(texte);
    if (!lu) {
        // A long text is quoted by its beginning.
        const std::string_view cite = texte.substr(0, 80);
        QString extrait = CodePage::Decode(QByteArrayView(cite.data(), static_cast<qsizetype>(cite.size())));
        if (cite.size() < texte.size())
            extrait += QStringLiteral("… (%1 caractères)").arg(texte.size());
        throw EErreur(QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte").arg(extrait));
    }

    // Significant digits D and exponent E with value = D x 10^E, without the
    // zeros on either side.
    std::string chiffres;
    chiffres.reserve(lu->Entier.size() + lu->Decimales.size());
    chiffres.append(lu->Entier);
    chiffres.append(lu->Decimales);
    long long exposant = lu->Exposant - static_cast<long long>(lu->Decimales.size());
    const std::size_t premier = chiffres.find_first_not_of('0');
    if (premier == std::string::npos)
        return; // zero
    chiffres.erase(0, premier);
    const std::size_t dernier = chiffres.find_last_not_of('0');
    exposant += static_cast<long long>(chiffres.size() - dernier - 1);
    chiffres.resize(dernier + 1);

    // A number within a double's range has its lowest digit no further than
    // its own length below 10^-324, so these shifts stay bounded by the text.
    if (exposant < 0) {
        const auto limbs = static_cast<std::size_t>((-exposant + 8) / 9);
        if (limbs > Fraction)
            DecaleFraction(limbs - Fraction);
    }
    const auto position = static_cast<std::size_t>(exposant + 9 * static_cast<long long>(Fraction));

    const std::size_t taille = (position + chiffres.size()) / 9 + 1;
    Terme.assign(taille, 0);
    std::size_t p = position;
    for (std::size_t k = chiffres.size(); k-- > 0; ++p)
        Terme[p / 9] += static_cast<std::uint32_t>(chiffres[k] - '0') * Puissances10[p % 9];
    AjouteMagnitude(lu->Negatif ? Negatifs : Positifs, Terme);
}

void TSommeDecimale::Ajoute(const TSommeDecimale &autre)
{
    if (autre.Fraction > Fraction)
        DecaleFraction(autre.Fraction - Fraction);
    const std::size_t decalage = Fraction - autre.Fraction;
    for (auto [magnitude, ajout] : {std::pair{&Positifs, &autre.Positifs}, std::pair{&Negatifs, &autre.Negatifs}}) {
        Terme.assign(decalage, 0);
        Terme.insert(Terme.end(), ajout->begin(), ajout->end());
        AjouteMagnitude(*magnitude, Terme);
    }
}

QByteArray TSommeDecimale::Format000() const
{
    const bool negatif = Compare(Positifs, Negatifs) < 0;
    const std::vector<std::uint32_t> magnitude = negatif ? Soustrait(Negatifs, Positifs) : Soustrait(Positifs, Negatifs);

    // All digits, most significant first, the last 9 x Fraction after the point.
    std::string chiffres;
    for (std::size_t k = magnitude.size(); k-- > 0;) {
        char limb[10];
        std::snprintf(limb, sizeof limb, "%09u", magnitude[k]);
        chiffres.append(limb, 9);
    }
    const std::size_t nbFraction = 9 * Fraction;
    std::string entier = chiffres.substr(0, chiffres.size() - nbFraction);
    std::string decimales = chiffres.substr(chiffres.size() - nbFraction);
    if (entier.empty())
        entier = "0";
    decimales.resize(std::max<std::size_t>(decimales.size(), 3), '0');

    // Half away from zero on the magnitude: the first dropped digit decides.
    std::string garde = entier + decimales.substr(0, 2);
    if (decimales[2] >= '5') {
        std::size_t k = garde.size();
        while (k > 0 && garde[k - 1] == '9')
            garde[--k] = '0';
        if (k == 0)
            garde.insert(garde.begin(), '1');
        else
            ++garde[k - 1];
    }
    const std::size_t debut = std::min(garde.find_first_not_of('0'), garde.size() - 3);
    std::string resultat = garde.substr(debut, garde.size() - 2 - debut) + '.' + garde.substr(garde.size() - 2);
    if (negatif && garde.find_first_not_of('0') != std::string::npos)
        resultat.insert(resultat.begin(), '-');
    return QByteArray(resultat.data(), static_cast<qsizetype>(resultat.size()));
}
