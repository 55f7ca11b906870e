#include "Nombres.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

namespace
{
TEST(Nombres, LitEntier)
{
    struct Cas {
        const char *Texte;
        std::optional<std::int32_t> Valeur;
    };
    const Cas cas[] = {
        {"42", 42},
        {" 042 ", 42},
        {"\t7\r\n", 7},
        {"+7", 7},
        {"-7", -7},
        {"$1F", 31},
        {"x1F", 31},
        {"X1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"4 2", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"1F", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"$-5", std::nullopt},
        {"\xC3\xA9", std::nullopt},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(Nombres::LitEntier(QString::fromUtf8(c.Texte)), c.Valeur) << '"' << c.Texte << '"';
}

TEST(Nombres, LitReel)
{
    struct Cas {
        const char *Texte;
        std::optional<double> Valeur;
    };
    const Cas cas[] = {
        {"01250", 1250.0},
        {"12.5", 12.5},
        {" 2.5 ", 2.5},
        {"1.5e2", 150.0},
        {"1.5E-1", 0.15},
        {"-.5", -0.5},
        {"+3", 3.0},
        {"5.", 5.0},
        {"-0", 0.0},
        {"12,5", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e400", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(Nombres::LitReel(QString::fromUtf8(c.Texte)), c.Valeur) << '"' << c.Texte << '"';
}

struct CasFormat {
    double Valeur;
    const char *Zero00;  // "0.00"
    const char *Diese00; // "#.00"
};

const CasFormat CasFormats[] = {
    {12.5, "12.50", "12.50"},
    {0.5, "0.50", ".50"},
    {0.0, "0.00", ".00"},
    {-0.5, "-0.50", "-.50"},
    {-12.5, "-12.50", "-12.50"},
    {2.675, "2.68", "2.68"},    // stored slightly below 2.675
    {1.005, "1.01", "1.01"},    // stored slightly below 1.005
    {-2.675, "-2.68", "-2.68"}, // half away from zero
    {9.995, "10.00", "10.00"},  // carry into a new digit
    {0.995, "1.00", "1.00"},
    {0.005, "0.01", ".01"},
    {0.004999, "0.00", ".00"},
    {-0.001, "0.00", ".00"}, // rounds to zero: no sign
    {1234567.891, "1234567.89", "1234567.89"},
    {1.91, "1.91", "1.91"},
    {100.0, "100.00", "100.00"},
};

TEST(Nombres, FormatsDePrix)
{
    for (const CasFormat &c : CasFormats) {
        EXPECT_EQ(Nombres::Format000(c.Valeur), QLatin1String(c.Zero00)) << c.Valeur;
        EXPECT_EQ(Nombres::FormatDiese00(c.Valeur), QLatin1String(c.Diese00)) << c.Valeur;
    }
}

TEST(Nombres, Fixe)
{
    EXPECT_EQ(Nombres::Fixe(2.5, 0), QStringLiteral("3"));
    EXPECT_EQ(Nombres::Fixe(-2.5, 0), QStringLiteral("-3"));
    EXPECT_EQ(Nombres::Fixe(0.0005, 3), QStringLiteral("0.001"));
    EXPECT_EQ(Nombres::Fixe(1.0 / 3.0, 5), QStringLiteral("0.33333"));
    EXPECT_EQ(Nombres::Fixe(1e20, 2), QStringLiteral("100000000000000000000.00"));
}

TEST(Nombres, Arrondi)
{
    struct Cas {
        double Valeur;
        int Decimales;
        double Attendu;
    };
    const Cas cas[] = {
        {2.675, 2, 2.68},
        {1.005, 2, 1.01},
        {12.5 / 6.55957, 2, 1.91},
        {12.9 * 0.5, 2, 6.45},
        {0.125, 2, 0.13},
        {-0.125, 2, -0.13},
        {1.0049999, 2, 1.0},
        {2.5, 0, 3.0},
        {-2.5, 0, -3.0},
        {1.23456, 3, 1.235},
        {0.0, 2, 0.0},
    };
    for (const Cas &c : cas)
        EXPECT_DOUBLE_EQ(Nombres::Arrondi(c.Valeur, c.Decimales), c.Attendu) << c.Valeur << " " << c.Decimales;
}

// A French locale (decimal comma) must change nothing: neither Qt's default
// locale nor the C library's.
TEST(Nombres, IndependantsDeLaLocale)
{
    const QLocale localeQt;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const std::string localeC = std::setlocale(LC_ALL, nullptr);
    // The C library's French locale is used where the machine has one.
    if (std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        std::setlocale(LC_ALL, "fr_FR");

    EXPECT_EQ(Nombres::Format000(1234.5), QStringLiteral("1234.50"));
    EXPECT_EQ(Nombres::FormatDiese00(2.675), QStringLiteral("2.68"));
    EXPECT_EQ(Nombres::LitReel(u"12.5"), 12.5);
    EXPECT_EQ(Nombres::LitReel(u"12,5"), std::nullopt);
    EXPECT_DOUBLE_EQ(Nombres::Arrondi(1.005, 2), 1.01);

    std::setlocale(LC_ALL, localeC.c_str());
    QLocale::setDefault(localeQt);
}
} // namespace
