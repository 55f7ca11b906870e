#include "JeuSEPA.h"

#include <array>
#include <cstring>

namespace
{
struct TTables {
    std::array<bool, 256> Accepte{};
    std::array<const char *, 256> Remplacement{};
};

const TTables &Tables()
{
    static const TTables tables = [] {
        TTables t;
        for (int c = 'a'; c <= 'z'; ++c)
            t.Accepte[static_cast<std::size_t>(c)] = true;
        for (int c = 'A'; c <= 'Z'; ++c)
            t.Accepte[static_cast<std::size_t>(c)] = true;
        for (int c = '0'; c <= '9'; ++c)
            t.Accepte[static_cast<std::size_t>(c)] = true;
        for (char c : std::string_view("/-?:().,'+ "))
            t.Accepte[static_cast<unsigned char>(c)] = true;

        for (std::size_t b = 0; b < 256; ++b)
            t.Remplacement[b] = ".";
        static char simples[256][2];
        for (std::size_t b = 0; b < 256; ++b) {
            simples[b][0] = static_cast<char>(b);
            simples[b][1] = '\0';
            if (t.Accepte[b])
                t.Remplacement[b] = simples[b];
        }
        auto pose = [&t](const char *octets, const char *remplacement) {
            for (const char *p = octets; *p; ++p)
                t.Remplacement[static_cast<unsigned char>(*p)] = remplacement;
        };
        pose("&", "+");
        pose("_~=\x96\x97\xAD", "-");
        pose("\"`\x84\x8B\x91\x92\x93\x94\x9B\xAB\xB4\xBB", "'");
        pose("<[{", "(");
        pose(">]}", ")");
        pose("\\\xF7", "/");
        pose(";\x82", ",");
        pose("\t\xA0", " ");
        pose("\x80", "EUR");
        pose("\x83", "f");
        pose("\x8A", "S");
        pose("\x9A", "s");
        pose("\x8C", "OE");
        pose("\x9C", "oe");
        pose("\x8E", "Z");
        pose("\x9E", "z");
        pose("\x9F\xDD", "Y");
        pose("\xFD\xFF", "y");
        pose("\xAA", "a");
        pose("\xBA", "o");
        pose("\xB9", "1");
        pose("\xB2", "2");
        pose("\xB3", "3");
        pose("\xC0\xC1\xC2\xC3\xC4\xC5", "A");
        pose("\xC6", "AE");
        pose("\xC7", "C");
        pose("\xC8\xC9\xCA\xCB", "E");
        pose("\xCC\xCD\xCE\xCF", "I");
        pose("\xD0", "D");
        pose("\xD1", "N");
        pose("\xD2\xD3\xD4\xD5\xD6\xD8", "O");
        pose("\xD7", "x");
        pose("\xD9\xDA\xDB\xDC", "U");
        pose("\xDE", "TH");
        pose("\xDF", "ss");
        pose("\xE0\xE1\xE2\xE3\xE4\xE5", "a");
        pose("\xE6", "ae");
        pose("\xE7", "c");
        pose("\xE8\xE9\xEA\xEB", "e");
        pose("\xEC\xED\xEE\xEF", "i");
        pose("\xF0", "d");
        pose("\xF1", "n");
        pose("\xF2\xF3\xF4\xF5\xF6\xF8", "o");
        pose("\xF9\xFA\xFB\xFC", "u");
        pose("\xFE", "th");
        return t;
    }();
    return tables;
}
} // namespace

namespace JeuSEPA
{
bool Accepte(unsigned char octet)
{
    return Tables().Accepte[octet];
}

std::size_t PremierHorsJeu(std::string_view texte)
{
    const auto &accepte = Tables().Accepte;
    for (std::size_t i = 0; i < texte.size(); ++i)
        if (!accepte[static_cast<unsigned char>(texte[i])])
            return i;
    return std::string_view::npos;
}

std::size_t HorsJeu(std::string_view texte)
{
    const auto &accepte = Tables().Accepte;
    std::size_t nombre = 0;
    for (char c : texte)
        nombre += accepte[static_cast<unsigned char>(c)] ? 0 : 1;
    return nombre;
}

void Translitere(std::string_view texte, std::string &sortie)
{
    const auto &remplacement = Tables().Remplacement;
    for (char c : texte)
        sortie += remplacement[static_cast<unsigned char>(c)];
}
} // namespace JeuSEPA
