/*
 * Converts between UTF-16 text and single bytes, through Windows-1252, raw byte values or 7-bit
 * ASCII. Both encoders share EncodeParCaractere, which walks the text and leaves each character to
 * the conversion it is given. Only bytes 80 to 9F need the table, since the others equal their
 * character codes.
 */
#include "CodePage.h"

#include <array>

namespace
{
// Characters of bytes 80 to 9F; 0 marks a byte with no character.
// clang-format off
constexpr std::array<char16_t, 32> Table80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on
} // namespace

namespace CodePage
{
QString Decode(QByteArrayView octets)
{
    QString texte(octets.size(), Qt::Uninitialized);
    QChar *sortie = texte.data();
    for (qsizetype i = 0; i < octets.size(); ++i) {
        // char may be signed: without this cast, byte E9 would be negative and miss both the range
        // test and its character.
        const auto octet = static_cast<unsigned char>(octets[i]);
        sortie[i] = (octet >= 0x80 && octet < 0xA0) ? QChar(Table80[octet - 0x80]) : QChar(char16_t(octet));
    }
    return texte;
}

char EncodeCaractere(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    // The table is searched backwards from character to byte: "€" is found at index 0 and gives
    // 80. The undefined bytes stand there as themselves, so every decoded byte encodes back to
    // itself.
    for (std::size_t i = 0; i < Table80.size(); ++i)
        if (Table80[i] == u)
            return static_cast<char>(0x80 + i);
    return '?';
}

// A character outside the basic plane is two UTF-16 units but one character:
// it gives one "?".
template <typename Conversion>
QByteArray EncodeParCaractere(QStringView texte, Conversion conversion)
{
    QByteArray octets;
    octets.reserve(texte.size());
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        // A surrogate without its partner falls to the conversion, which gives "?" for it too.
        if (c.isHighSurrogate() && i + 1 < texte.size() && texte[i + 1].isLowSurrogate()) {
            octets.append('?');
            ++i;
        } else {
            octets.append(conversion(c));
        }
    }
    return octets;
}

QByteArray Encode(QStringView texte)
{
    return EncodeParCaractere(texte, EncodeCaractere);
}

QString DepuisOctetsBruts(QByteArrayView octets)
{
    QString texte(octets.size(), Qt::Uninitialized);
    QChar *sortie = texte.data();
    // No table here: byte 80 becomes U+0080, not "€".
    for (qsizetype i = 0; i < octets.size(); ++i)
        sortie[i] = QChar(char16_t(static_cast<unsigned char>(octets[i])));
    return texte;
}

QByteArray VersAscii7(QStringView texte)
{
    return EncodeParCaractere(texte, [](QChar c) {
        return c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?';
    });
}

QString Vers8Bits(QStringView texte)
{
    return Decode(Encode(texte));
}
} // namespace CodePage
