#include "CodePage.h"

#include <gtest/gtest.h>

namespace
{
struct CasOctet {
    unsigned char Octet;
    char16_t Caractere;
};

TEST(CodePage, DecodeSuitWindows1252)
{
    const CasOctet cas[] = {
        {0x00, 0x0000},
        {0x41, u'A'},
        {0x7F, 0x007F},
        {0x80, 0x20AC},
        {0x81, 0x0081},
        {0x8A, 0x0160},
        {0x8D, 0x008D},
        {0x9C, 0x0153},
        {0x9F, 0x0178},
        {0xA0, 0x00A0},
        {0xE9, 0x00E9},
        {0xFF, 0x00FF},
    };
    for (const CasOctet &c : cas) {
        const char octet = static_cast<char>(c.Octet);
        const QString texte = CodePage::Decode(QByteArrayView(&octet, 1));
        ASSERT_EQ(texte.size(), 1);
        EXPECT_EQ(texte[0].unicode(), c.Caractere) << "octet " << int(c.Octet);
    }
}

TEST(CodePage, ChaqueOctetSurvitDecodePuisEncode)
{
    QByteArray tous;
    for (int i = 0; i < 256; ++i)
        tous.append(static_cast<char>(i));
    EXPECT_EQ(CodePage::Encode(CodePage::Decode(tous)), tous);
}

TEST(CodePage, EncodeRemplaceParPointDInterrogation)
{
    struct Cas {
        QString Texte;
        QByteArray Octets;
    };
    const Cas cas[] = {
        {QStringLiteral("é€œŸ"), QByteArray("\xE9\x80\x9C\x9F")},
        {QStringLiteral("aā"), QByteArray("a?")},                      // no Windows-1252 form
        {QString(QChar(0x0080)), QByteArray("?")},                     // U+0080 has no byte: 80 is the euro sign
        {QStringLiteral("x\U0001F600y"), QByteArray("x?y")},           // one character, two UTF-16 units
        {QString(QChar(0xD800)) + QLatin1Char('z'), QByteArray("?z")}, // lone surrogate
        {QString(), QByteArray()},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(CodePage::Encode(c.Texte), c.Octets) << c.Texte.toStdString();
}

TEST(CodePage, OctetsBrutsUnCaractereParOctet)
{
    const QString texte = CodePage::DepuisOctetsBruts(QByteArray("A\xE9\x80\x00", 4));
    ASSERT_EQ(texte.size(), 4);
    EXPECT_EQ(texte[0], QLatin1Char('A'));
    EXPECT_EQ(texte[1].unicode(), 0x00E9);
    EXPECT_EQ(texte[2].unicode(), 0x0080); // the byte value itself, not the euro sign
    EXPECT_EQ(texte[3].unicode(), 0x0000);
}

TEST(CodePage, Ascii7GardeSeulementLesCaracteresSous128)
{
    EXPECT_EQ(CodePage::VersAscii7(QStringLiteral("Prix 2€ café\x7F")), QByteArray("Prix 2? caf?\x7F"));
    EXPECT_EQ(CodePage::VersAscii7(QStringLiteral("\U0001F600")), QByteArray("?"));
    EXPECT_EQ(CodePage::VersAscii7(QString(QChar(0x0000))), QByteArray(1, '\0'));
}

TEST(CodePage, Vers8BitsNeGardeQueCeQueLaPageDeCodeContient)
{
    EXPECT_EQ(CodePage::Vers8Bits(QStringLiteral("é€ā")), QStringLiteral("é€?"));
}
} // namespace
