#include "ReferenceRF.h"

#include <cstdint>

namespace ReferenceRF
{
std::optional<QString> Probleme(std::string_view reference)
{
    if (reference.size() < 5 || reference.size() > 25)
        return QStringLiteral("%1 caractères, une référence RF en a de 5 à 25 (RF, deux chiffres de contrôle, 1 à 21 lettres ou chiffres)").arg(reference.size());
    if (reference.substr(0, 2) != "RF")
        return QStringLiteral("une référence structurée commence par « RF » en majuscules");
    for (const char c : reference.substr(2, 2))
        if (c < '0' || c > '9')
            return QStringLiteral("« RF » est suivi de deux chiffres de contrôle");
    for (const char c : reference.substr(4))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
            return QStringLiteral("après « RF » et ses deux chiffres, seulement des lettres majuscules et des chiffres, sans blanc");
    // The check: the first four characters moved to the end, each letter as
    // its number (A = 10 ... Z = 35), the whole modulo 97 gives 1.
    // The remainder is taken once the number nears 2^64 rather than at
    // each digit.
    std::uint64_t nombre = 0;
    const auto ajoute = [&nombre](char c) {
        if (nombre >= 10'000'000'000'000'000ULL)
            nombre %= 97;
        if (c >= '0' && c <= '9')
            nombre = nombre * 10 + static_cast<std::uint64_t>(c - '0');
        else
            nombre = nombre * 100 + static_cast<std::uint64_t>(c - 'A') + 10;
    };
    for (const char c : reference.substr(4))
        ajoute(c);
    for (const char c : reference.substr(0, 4))
        ajoute(c);
    if (nombre % 97 != 1)
        return QStringLiteral("chiffres de contrôle faux (ISO 11649) : la référence est mal recopiée");
    // The remainder gives 98 - r: 00, 01 and 99 never come out of it, though
    // they pass the check above.
    const std::string_view chiffres = reference.substr(2, 2);
    if (chiffres == "00" || chiffres == "01" || chiffres == "99")
        return QStringLiteral("chiffres de contrôle %1, que la norme ISO 11649 exclut (de 02 à 98) : la référence est mal recopiée")
            .arg(QLatin1String(chiffres.data(), static_cast<qsizetype>(chiffres.size())));
    return std::nullopt;
}
} // namespace ReferenceRF
