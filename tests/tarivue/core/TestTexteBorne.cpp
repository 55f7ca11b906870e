#include "CodePage.h"
#include "Impression.h"
#include "TexteBorne.h"

#include <gtest/gtest.h>

namespace
{
struct CasPliage {
    const char *Nom;
    QString Texte;
    QString Attendu;
};

class PliageTexteBorne : public ::testing::TestWithParam<CasPliage>
{
};

TEST_P(PliageTexteBorne, LettresSansAccentsEtControlesEnEspaces)
{
    EXPECT_EQ(TexteBorne::Plie(GetParam().Texte), GetParam().Attendu);
}

INSTANTIATE_TEST_SUITE_P(
    Tableau, PliageTexteBorne,
    ::testing::Values(
        CasPliage{"ascii_inchange", QStringLiteral("PATE A TARTINER 400G ;|~"), QStringLiteral("PATE A TARTINER 400G ;|~")},
        CasPliage{"accents_francais", QStringLiteral("CRÈME FRAÎCHE ÉPAISSE à 30% çà où ÿ"), QStringLiteral("CREME FRAICHE EPAISSE a 30% ca ou y")},
        CasPliage{"ligatures_et_lettres_propres", QStringLiteral("ŒUF Œœ Ææ ß Øø Ðð Þþ ƒ"), QStringLiteral("OEUF OEoe AEae ss Oo Dd THth f")},
        CasPliage{"autres_lettres_1252", QStringLiteral("Š š Ž ž Ÿ ÀÁÂÃÄÅ Ñ ñ Ý"), QStringLiteral("S s Z z Y AAAAAA N n Y")},
        CasPliage{"euro_et_ponctuation", QStringLiteral("2€ “bio” ‘x’ – — … « » \u00A0™"), QStringLiteral("2EUR \"bio\" 'x' - - ... \" \"  TM")},
        CasPliage{"sans_forme_simple", QStringLiteral("° ¤ ½ 中"), QStringLiteral("? ? ? ?")},
        // clang-format off
        CasPliage{"controles_c0_del_c1", QStringLiteral("A\tB\x1B" "C\x1F" "D\x7F" "E") + QChar(0x85) + QChar(0x9B) + QStringLiteral("F\r\n"),
                  // clang-format on
                  QStringLiteral("A B C D E  F  ")},
        CasPliage{"nul", QString(QChar(0)) + QStringLiteral("X"), QStringLiteral(" X")},
        CasPliage{"vide", QString(), QString()}),
    NomDuCas());

// Every character of Windows-1252 folds to printable 7-bit text: a frame
// never carries a control character or a byte above 127 that came from a
// text.
TEST(PliageTexteBorneCodePage, ToutCaractere1252DonneDeLAsciiImprimable)
{
    for (int octet = 0; octet < 256; ++octet) {
        const QString caractere = CodePage::Decode(QByteArray(1, static_cast<char>(octet)));
        const QString plie = TexteBorne::Plie(caractere);
        ASSERT_FALSE(plie.isEmpty()) << octet;
        for (const QChar c : plie)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << "octet " << octet << " -> " << int(c.unicode());
    }
}
} // namespace
