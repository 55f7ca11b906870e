#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit "system code page" of both programs is Windows-1252.
namespace CodePage
{
// Windows-1252 bytes to text. The five bytes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) become the control characters of the same value.
QString Decode(QByteArrayView octets);

// Text to Windows-1252 bytes; a character with no Windows-1252 form becomes "?".
QByteArray Encode(QStringView texte);

// The Windows-1252 byte of one character, or '?' when it has none.
char EncodeCaractere(QChar c);

// One character per byte, byte value = character code (a received datagram).
QString DepuisOctetsBruts(QByteArrayView octets);

// One byte per character below 128, "?" for every other character (a sent frame).
QByteArray VersAscii7(QStringView texte);

// Text made of what the 8-bit code page can hold: each character passes through
// Encode then Decode ("é" stays, "€" stays, "ā" becomes "?").
QString Vers8Bits(QStringView texte);
} // namespace CodePage
