#include "Encodage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using Encodage::TEncodage;

TEST(Encodage, MarqueDOrdreDesOctets)
{
    struct Cas {
        std::string_view Debut;
        TEncodage Attendu;
        std::size_t Taille;
    } cas[] = {
        {"\xEF\xBB\xBFVIR", TEncodage::Utf8, 3},
        {"\xFF\xFEV\0", TEncodage::Utf16LE, 2},
        {"\xFE\xFF\0V", TEncodage::Utf16BE, 2},
        {"\xEF\xBB", TEncodage::Windows1252, 0}, // a mark cut short is none
        {"VIR", TEncodage::Windows1252, 0},
        {"", TEncodage::Windows1252, 0},
    };
    for (const Cas &c : cas) {
        const Encodage::TMarque m = Encodage::Marque(c.Debut);
        EXPECT_EQ(m.Encodage, c.Attendu) << c.Debut;
        EXPECT_EQ(m.Taille, c.Taille) << c.Debut;
    }
}

// What a Windows-1252 file may hold that looks like UTF-8, and what UTF-8
// forbids: each must be told apart from valid text.
TEST(Encodage, Utf8ValideOuNon)
{
    struct Cas {
        std::string_view Octets;
        bool Utf8;
        bool NonAscii;
    } cas[] = {
        {"Dupont", true, false},
        {"Soci\xC3\xA9t\xC3\xA9", true, true}, // "Société"
        {"\xE2\x82\xAC 10", true, true},       // "€ 10"
        {"\xF0\x9F\x98\x80", true, true},      // beyond the BMP
        {"Soci\xE9t\xE9", false, true},        // Windows-1252 "Société"
        {"\xC3\xA9\xC3", false, true},         // a sequence cut at the end
        {"\xC0\xAF", false, true},             // overlong "/"
        {"\xE0\x80\xAF", false, true},         // overlong, three bytes
        {"\xED\xA0\x80", false, true},         // a surrogate
        {"\xF4\x90\x80\x80", false, true},     // beyond U+10FFFF
        {"\xC3\xA9 \x80", false, true},        // a lone continuation byte
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(Encodage::EstUtf8(c.Octets), c.Utf8) << c.Octets;
        EXPECT_EQ(Encodage::EstUtf8NonAscii(c.Octets), c.Utf8 && c.NonAscii) << c.Octets;
    }
}

TEST(Encodage, Utf8ValideParMorceaux)
{
    // "é" cut between two blocks: its first byte is kept for the next one.
    const std::string texte = "ab\xC3\xA9";
    std::size_t reste = 0;
    bool nonAscii = false;
    ASSERT_TRUE(Encodage::Utf8Valide(reinterpret_cast<const unsigned char *>(texte.data()), 3, reste, nonAscii));
    EXPECT_EQ(reste, 1u);
    EXPECT_TRUE(nonAscii);
    const std::string suite = texte.substr(2);
    EXPECT_TRUE(Encodage::Utf8Valide(reinterpret_cast<const unsigned char *>(suite.data()), suite.size(), reste, nonAscii));
    EXPECT_EQ(reste, 0u);
}

TEST(Encodage, DecodeSelonLEncodage)
{
    EXPECT_EQ(Encodage::Decode("Soci\xE9t\xE9 \x80", TEncodage::Windows1252), QStringLiteral("Société €"));
    EXPECT_EQ(Encodage::Decode("Soci\xC3\xA9t\xC3\xA9", TEncodage::Utf8), QStringLiteral("Société"));
    EXPECT_EQ(Encodage::Decode(QByteArrayView("\xE9\0", 2), TEncodage::Utf16LE), QStringLiteral("é"));
    EXPECT_EQ(Encodage::Decode(QByteArrayView("\0\xE9", 2), TEncodage::Utf16BE), QStringLiteral("é"));
}
