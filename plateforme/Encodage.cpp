#include "Encodage.h"

#include "CodePage.h"

#include <QStringDecoder>

namespace Encodage
{
TMarque Marque(std::string_view debut)
{
    if (debut.substr(0, 3) == "\xEF\xBB\xBF")
        return {TEncodage::Utf8, 3};
    if (debut.substr(0, 2) == "\xFF\xFE")
        return {TEncodage::Utf16LE, 2};
    if (debut.substr(0, 2) == "\xFE\xFF")
        return {TEncodage::Utf16BE, 2};
    return {};
}

bool Utf8Valide(const unsigned char *s, std::size_t taille, std::size_t &reste, bool &nonAscii)
{
    std::size_t i = 0;
    reste = 0;
    while (i < taille) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        std::size_t suite = 0;
        if (b >= 0xC2 && b <= 0xDF)
            suite = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            suite = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            suite = 3;
        else
            return false;
        if (i + suite >= taille) {
            for (std::size_t k = i + 1; k < taille; ++k)
                if ((s[k] & 0xC0) != 0x80)
                    return false;
            reste = taille - i;
            return true;
        }
        for (std::size_t k = 1; k <= suite; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        // No overlong form, no surrogate, nothing beyond U+10FFFF.
        if ((b == 0xE0 && s[i + 1] < 0xA0) || (b == 0xED && s[i + 1] >= 0xA0) || (b == 0xF0 && s[i + 1] < 0x90) || (b == 0xF4 && s[i + 1] >= 0x90))
            return false;
        i += suite + 1;
    }
    return true;
}

namespace
{
bool Valide(std::string_view octets, bool &nonAscii)
{
    std::size_t reste = 0;
    return Utf8Valide(reinterpret_cast<const unsigned char *>(octets.data()), octets.size(), reste, nonAscii) && reste == 0;
}
} // namespace

bool EstUtf8(std::string_view octets)
{
    bool nonAscii = false;
    return Valide(octets, nonAscii);
}

bool EstUtf8NonAscii(std::string_view octets)
{
    bool nonAscii = false;
    return Valide(octets, nonAscii) && nonAscii;
}

QString Decode(QByteArrayView octets, TEncodage encodage)
{
    switch (encodage) {
    case TEncodage::Windows1252:
        break;
    case TEncodage::Utf8:
        return QString::fromUtf8(octets);
    case TEncodage::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE)(octets);
    case TEncodage::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE)(octets);
    }
    return CodePage::Decode(octets);
}
} // namespace Encodage
