#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The SEPA Latin character set that every bank accepts in text fields:
// a-z A-Z 0-9 / - ? : ( ) . , ' + and the space. Texts are 8-bit text in the
// system code page (Windows-1252).
namespace JeuSEPA
{
// Whether the byte is in the set.
bool Accepte(unsigned char octet);

// Position of the first byte outside the set, or npos.
std::size_t PremierHorsJeu(std::string_view texte);

// Number of bytes outside the set.
std::size_t HorsJeu(std::string_view texte);

// `texte` brought into the set, appended to `sortie`: letters with a mark to
// their base letter, ligatures and "ß" to two letters ("AE", "OE", "ss"),
// "&" to "+", "_" and dashes to "-", quotes to "'", brackets to "(" and ")",
// the euro sign to "EUR", blanks (tab, no-break space) to a space, anything
// else to ".".
void Translitere(std::string_view texte, std::string &sortie);
} // namespace JeuSEPA
