#include "MotsEtNombres.h"

#include <gtest/gtest.h>

namespace
{
TEST(Chaines, EstChiffreEtQueDesChiffres)
{
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(EstChiffre(static_cast<char>(c)), c >= '0' && c <= '9') << c;

    struct Cas {
        QByteArray Texte;
        bool Attendu;
    };
    const Cas cas[] = {
        {"", true}, {"0123456789", true}, {"12a4", false}, {" 12", false}, {"12 ", false}, {"\xB2", false}, // superscript two is no digit
        // clang-format off
        {QByteArray("1\0" "2", 3), false},
        // clang-format on
    };
    for (const Cas &c : cas)
        EXPECT_EQ(QueDesChiffres(c.Texte), c.Attendu) << c.Texte.toStdString();
}

TEST(Chaines, ChaineEnEntier)
{
    struct Cas {
        QByteArray Texte;
        std::int32_t Attendu;
    };
    const Cas cas[] = {
        {" 042 ", 42},
        {"4 2", 0},
        {"", 0},
        {"$1F", 31},
        {"0x1F", 31},
        {"x1F", 31},
        {"-12", -12},
        {"+12", 12},
        {"2147483648", 0},
        {"\t\r7\n", 7},
        {"\xE9", 0},
        {"12.5", 0},
        {"1e3", 0},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(ChaineEnEntier(c.Texte), c.Attendu) << c.Texte.toStdString();
}

TEST(Chaines, ChaineEnReel)
{
    struct Cas {
        QByteArray Texte;
        double Attendu;
    };
    const Cas cas[] = {
        {"01250", 1250.0},
        {"12,5", 0.0},
        {"1.5e2", 150.0},
        {" 12.5 ", 12.5},
        {"", 0.0},
        {"abc", 0.0},
        {"-0.25", -0.25},
    };
    for (const Cas &c : cas)
        EXPECT_DOUBLE_EQ(ChaineEnReel(c.Texte), c.Attendu) << c.Texte.toStdString();
}

struct CasMot {
    QByteArray Texte;
    char Guillemet;
    std::uint16_t N;
    std::uint16_t Position;
    QByteArray Mot;
};

TEST(Chaines, PositionEtExtractionDesMots)
{
    const CasMot cas[] = {
        // Worked examples: single delimiters, empty words, no word after a trailing delimiter.
        {"a;b;;c", '\0', 0, 0, ""},
        {"a;b;;c", '\0', 1, 1, "a"},
        {"a;b;;c", '\0', 2, 3, "b"},
        {"a;b;;c", '\0', 3, 5, ""}, // inner empty word: the position of the second delimiter
        {"a;b;;c", '\0', 4, 6, "c"},
        {"a;b;;c", '\0', 5, 0, ""},
        {";a", '\0', 1, 0, ""}, // empty first word
        {";a", '\0', 2, 2, "a"},
        {";a", '\0', 3, 0, ""},
        {"a;", '\0', 1, 1, "a"},
        {"a;", '\0', 2, 0, ""},
        {"", '\0', 1, 0, ""},
        // The quote suspends the delimiters and stays in the word.
        {"x;'p;q';y", '\'', 1, 1, "x"},
        {"x;'p;q';y", '\'', 2, 3, "'p;q'"},
        {"x;'p;q';y", '\'', 3, 9, "y"},
        // A quote that never closes makes the rest of the text one word.
        {"a;'b;c;d", '\'', 2, 3, "'b;c;d"},
        {"a;'b;c;d", '\'', 3, 0, ""},
        // Without the quote character in the text, quotes are ordinary.
        {"x;'p;q';y", '\0', 2, 3, "'p"},
    };
    const TDelimiteurs pointVirgule = Delimiteurs(";");
    for (const CasMot &c : cas) {
        SCOPED_TRACE(c.Texte.toStdString() + " mot " + std::to_string(c.N));
        EXPECT_EQ(PositionMot(c.N, c.Texte, pointVirgule, c.Guillemet), c.Position);
        EXPECT_EQ(ExtraitMot(c.N, c.Texte, pointVirgule, c.Guillemet), c.Mot);
    }
}

// The drivers take the first tab-separated field of a frame with the quote
// character 0.
TEST(Chaines, PremierChampDUneTrame)
{
    const TDelimiteurs tabulation = Delimiteurs("\t");
    EXPECT_EQ(ExtraitMot(1, "1414260000013\tINFO", tabulation, '\0'), QByteArray("1414260000013"));
    EXPECT_EQ(ExtraitMot(1, "\t1414260000013", tabulation, '\0'), QByteArray());
    EXPECT_EQ(ExtraitMot(2, "\t1414260000013", tabulation, '\0'), QByteArray("1414260000013"));

    const QByteArray long300(300, 'x');
    EXPECT_EQ(ExtraitMot(1, long300, tabulation, '\0'), QByteArray(255, 'x'));
    EXPECT_EQ(ExtraitMot(2, long300 + "\tfin", tabulation, '\0'), QByteArray("fin"));
}

TEST(Chaines, PlusieursDelimiteursEtOctetsHauts)
{
    const TDelimiteurs d = Delimiteurs(" \t\xA0");
    EXPECT_EQ(ExtraitMot(3, "un\tdeux\xA0trois quatre", d, '"'), QByteArray("trois"));
    EXPECT_EQ(ExtraitMot(2, "\xE9t\xE9 \"a b\"", d, '"'), QByteArray("\"a b\""));
}
} // namespace
