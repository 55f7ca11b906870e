#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The one decoder of the project's text files (a source file, an INI file, a
// CSV file): which encoding a file's bytes are in, whether they are valid
// UTF-8, and the text they hold. An 8-bit file without mark is Windows-1252
// (CodePage) unless it is valid UTF-8 holding a byte above 127, which a
// Windows-1252 text of accented words almost never is.
namespace Encodage
{
enum class TEncodage : std::uint8_t {
    Windows1252,
    Utf8,
    Utf16LE,
    Utf16BE,
};

// The byte-order mark at the start of a file: its encoding and its length;
// Windows-1252 and 0 when there is none (the encoding is then the content's).
struct TMarque {
    TEncodage Encodage = TEncodage::Windows1252;
    std::size_t Taille = 0;
};
TMarque Marque(std::string_view debut);

// UTF-8 checked a piece at a time, for a file read in blocks: false at the
// first byte that cannot be UTF-8 (an overlong form, a surrogate, beyond
// U+10FFFF); `reste`, the bytes of a sequence the piece ends inside of, to
// check again at the start of the next one; `nonAscii` set at a byte above 127.
bool Utf8Valide(const unsigned char *octets, std::size_t taille, std::size_t &reste, bool &nonAscii);

// The whole of `octets` is valid UTF-8 (plain ASCII is).
bool EstUtf8(std::string_view octets);
// ... and holds at least one byte above 127.
bool EstUtf8NonAscii(std::string_view octets);

// The text of bytes in `encodage`, without their mark.
QString Decode(QByteArrayView octets, TEncodage encodage);
} // namespace Encodage
