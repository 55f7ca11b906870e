#pragma once

#include <QByteArray>
#include <QString>

#include <bitset>
#include <cstdint>

// Helpers on 8-bit text (Windows-1252), used to cut kiosk frames into fields
// and to read digits and numbers out of barcodes. Characters are numbered from 1.

using TDelimiteurs = std::bitset<256>;

TDelimiteurs Delimiteurs(QByteArrayView Caracteres);

bool EstChiffre(char C);

// True when every character is a digit; true for the empty text.
bool QueDesChiffres(QByteArrayView S);

// Integer with blanks around it ignored, sign, decimal or "$"/"x"/"0x"
// hexadecimal; 0 when it is not one or does not fit in 32 bits.
std::int32_t ChaineEnEntier(QByteArrayView S);

// Floating-point number with "." as separator, blanks around it ignored; 0 when
// it is not one.
double ChaineEnReel(QByteArrayView S);

// Position of the first character of word N, 0 when there is no such word.
// Delimiters are single (two in a row enclose an empty word); the quote
// character suspends them and stays in the word.
std::uint16_t PositionMot(std::uint16_t N, QByteArrayView S, const TDelimiteurs &Delims, char Guillemet);

// Text of word N (at most 255 characters), empty when there is no such word.
QByteArray ExtraitMot(std::uint16_t N, QByteArrayView S, const TDelimiteurs &Delims, char Guillemet);
