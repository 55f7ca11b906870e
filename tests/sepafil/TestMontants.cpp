#include "Erreur.h"
#include "Montants.h"
#include "Nombres.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CasNombre {
    const char *Texte;
    bool Nombre;
};

// The amounts and the platform read numbers by one grammar; the rest of the
// project relies on it, so an amount may be nothing else.
TEST(SommeDecimale, MontantsLusCommeLaConversionDeLaPlateforme)
{
    const CasNombre cas[] = {
        {"12.5", true}, {"100", true}, {" 12.50 ", true}, {"\t3\t", true}, {"+1", true}, {"-1", true}, {"1e5", true}, {"1E+5", true}, {"2.5e-3", true}, {"1.", true}, {".5", true}, {"0", true}, {"1e-300", true}, {"1e308", true}, {"", false}, {" ", false}, {".", false}, {"+", false}, {"1e", false}, {"e5", false}, {"12,50", false}, {"1 000", false}, {"1,000.00", false}, {"nan", false}, {"NaN", false}, {"inf", false}, {"Infinity", false}, {"0x10", false}, {"$10", false}, {"1.2.3", false}, {"--1", false}, {"+-1", false}, {"12a", false}, {"1e400", false}, {"1e-400", false},
        // clang-format off
        {"12\xE9", false}, {"\xA0" "12", false},
        // clang-format on
    };
    for (const CasNombre &c : cas) {
        bool lu = true;
        try {
            TSommeDecimale().Ajoute(c.Texte);
        } catch (const EErreur &) {
            lu = false;
        }
        EXPECT_EQ(lu, c.Nombre) << c.Texte;
        EXPECT_EQ(Nombres::LitReel(QString::fromLatin1(c.Texte)).has_value(), c.Nombre) << c.Texte;
    }
}

struct CasSomme {
    std::vector<std::string> Montants;
    const char *Attendu;
};

TEST(SommeDecimale, ExacteEtFormatee)
{
    const CasSomme cas[] = {
        {{}, "0.00"},
        {{"10.5", "2.25"}, "12.75"},
        {{"100"}, "100.00"},
        {{"0.1", "0.2"}, "0.30"},
        {{"1.005"}, "1.01"}, // 1.00499999... as a double
        {{"2.675"}, "2.68"},
        {{"0.005"}, "0.01"},
        {{"0.0049"}, "0.00"},
        {{"-0.005"}, "-0.01"},
        {{"-0.004"}, "0.00"},
        {{"10", "-10.001"}, "0.00"},
        {{"-3.5", "1"}, "-2.50"},
        {{"1", "-3.5"}, "-2.50"},
        {{" +7.25 "}, "7.25"},
        {{".5", "5."}, "5.50"},
        {{"1e2", "1.5E-1"}, "100.15"},
        {{"0.000"}, "0.00"},
        {{"-0"}, "0.00"},
        {{"999999999999999999.99", "0.01"}, "1000000000000000000.00"},
        // Exact far beyond a double: the two make 0.005 exactly.
        {{"0.000000000000000000001", "0.004999999999999999999"}, "0.01"},
        {{"12345678901234567890.125"}, "12345678901234567890.13"},
        {{"1e20", "-1e20", "0.015"}, "0.02"},
    };
    for (const CasSomme &c : cas) {
        TSommeDecimale somme;
        for (const std::string &m : c.Montants)
            somme.Ajoute(m);
        EXPECT_EQ(somme.Format000(), QByteArray(c.Attendu)) << testing::PrintToString(c.Montants);
    }
}

// The cents of a long file add up exactly, whatever their number.
TEST(SommeDecimale, SansDeriveSurUnLongFichier)
{
    TSommeDecimale somme;
    for (int i = 0; i < 300000; ++i) {
        somme.Ajoute("0.01");
        somme.Ajoute("1234.565");
    }
    EXPECT_EQ(somme.Format000(), QByteArray("370372500.00"));
}

TEST(SommeDecimale, MontantQuiNEstPasUnNombre)
{
    for (const char *texte : {"12,50", "", "abc", "1 000", "nan"}) {
        TSommeDecimale somme;
        try {
            somme.Ajoute(texte);
            ADD_FAILURE() << texte;
        } catch (const EErreur &e) {
            EXPECT_EQ(e.Message, QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte").arg(QString::fromLatin1(texte)));
        }
    }
}

// The sums of the payment blocks add up to the file's, whatever their
// decimals, as if every amount had been added to one sum.
TEST(SommeDecimale, SommeDeSommes)
{
    const std::vector<std::vector<const char *>> blocs = {{"0.005", "10"}, {"-2.5", "1e-12"}, {}, {"999999999.995", "0.000000000001"}};
    TSommeDecimale totale;
    TSommeDecimale directe;
    for (const auto &bloc : blocs) {
        TSommeDecimale somme;
        for (const char *montant : bloc) {
            somme.Ajoute(montant);
            directe.Ajoute(montant);
        }
        totale.Ajoute(somme);
    }
    EXPECT_EQ(totale.Format000(), directe.Format000());
    EXPECT_EQ(totale.Format000(), "1000000007.50");
}
} // namespace
