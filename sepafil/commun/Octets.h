#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Tests on eight bytes at once for the hot loops over a million lines: the
// source and the XML are mostly plain ASCII, which these let through a word
// at a time.
namespace Octets
{
constexpr std::uint64_t Un = 0x0101010101010101ull;
constexpr std::uint64_t Haut = 0x8080808080808080ull;

inline std::uint64_t Mot(const char *p)
{
    std::uint64_t mot;
    std::memcpy(&mot, p, sizeof mot);
    return mot;
}

// Some byte of the word is below `n` (n <= 128).
constexpr bool OctetInferieurA(std::uint64_t mot, std::uint8_t n)
{
    return ((mot - Un * n) & ~mot & Haut) != 0;
}

constexpr bool OctetEgalA(std::uint64_t mot, std::uint8_t c)
{
    const std::uint64_t x = mot ^ (Un * c);
    return ((x - Un) & ~x & Haut) != 0;
}

// All eight bytes go into XML text as they are: printable ASCII but "&",
// "<" and ">".
constexpr bool HuitSimples(std::uint64_t mot)
{
    return (mot & Haut) == 0 && !OctetInferieurA(mot, 0x20) && !OctetEgalA(mot, '&') && !OctetEgalA(mot, '<')
        && !OctetEgalA(mot, '>');
}

// Position of the first control character other than tab, or npos.
inline std::size_t PremierControle(std::string_view texte)
{
    std::size_t i = 0;
    for (; i + 8 <= texte.size(); i += 8)
        if (OctetInferieurA(Mot(texte.data() + i), 0x20))
            break;
    for (; i < texte.size(); ++i) {
        const auto octet = static_cast<unsigned char>(texte[i]);
        if (octet < 0x20 && octet != '\t')
            return i;
    }
    return std::string_view::npos;
}
} // namespace Octets
