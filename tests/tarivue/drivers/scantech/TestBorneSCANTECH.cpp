#include "CodePage.h"
#include "ContexteFactice.h"
#include "HorlogeFixe.h"
#include "scantech/__BORNE_SCANTECH.h"

#include <gtest/gtest.h>

namespace
{
// The bytes the kiosk receives for a frame.
QByteArray Octets(const QString &Trame)
{
    return CodePage::VersAscii7(Trame);
}

TEST(TramesSCANTECH, OctetParOctet)
{
    struct Cas {
        const char *Nom;
        QString Trame;
        QByteArray Attendu;
    };
    const QByteArray entete = QByteArray::fromHex("1B42301B251B2E31");
    const Cas cas[] = {
        {"A", TrameSCANTECH::Article(QStringLiteral("CAFE MOULU"), QStringLiteral("3.45")),
         entete + "CAFE MOULU" + QByteArray::fromHex("030D1B42311B2E38") + "3.45" + QByteArray::fromHex("03")},
        {"B", TrameSCANTECH::ArticlePromo(QStringLiteral("CAFE MOULU"), QStringLiteral(".50")),
         entete + "CAFE MOULU" + QByteArray::fromHex("030D1B42311B2E34") + ".50" + QByteArray::fromHex("031B2E37")
             + QByteArray::fromHex("50524F4D4F03")},
        {"C", TrameSCANTECH::Inconnu(QStringLiteral("12345")),
         entete + "12345" + QByteArray::fromHex("030D1B42301B2E38") + "CODE NON TROUVE" + QByteArray::fromHex("03")},
        {"C vide", TrameSCANTECH::Inconnu(QString()),
         entete + QByteArray::fromHex("030D1B42301B2E38") + "CODE NON TROUVE" + QByteArray::fromHex("03")},
        {"A vide", TrameSCANTECH::Article(QString(), QString()), entete + QByteArray::fromHex("030D1B42311B2E3803")},
        // A label's accents are folded; an ESC or an ETX in it would end the
        // field or start a command on the kiosk: they become spaces.
        // clang-format off
        {"A plie", TrameSCANTECH::Article(QStringLiteral("CRÈME\x1B" "B1\x03ŒUF"), QStringLiteral("2.00")),
         // clang-format on
         entete + "CREME B1 OEUF" + QByteArray::fromHex("030D1B42311B2E38") + "2.00" + QByteArray::fromHex("03")},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(Octets(c.Trame).toHex(' '), c.Attendu.toHex(' ')) << c.Nom;
}

TEST(BorneSCANTECH, CodeExtraitDeLaTrame)
{
    struct Cas {
        const char *Trame;
        const char *Code;
    };
    const Cas cas[] = {
        {"F1414260000013\r", "1414260000013"},
        {"FF12345678", "12345678"},
        {"E0123456", "0123456"}, // the 0 after the prefix letter is a digit
        {"#123", "123"},
        {"%123", "123"},
        {"*123", "123"},
        {"A123", "123"},
        {"P123", "123"},
        {"i123", "123"},
        {"148638133393", "148638133393"}, // no check digit added
        {"12 3-4\t5\r\n", "12345"},
        {"F", ""},
        {"", ""},
        {"\x1B\x03\xE9", ""},
    };
    TBorneSCANTECH borne;
    for (const Cas &c : cas) {
        QString code;
        borne.RecupereCodeProduit(CodePage::DepuisOctetsBruts(QByteArray(c.Trame)), code);
        EXPECT_EQ(code, QString::fromLatin1(c.Code)) << c.Trame;
    }
    QString code = QStringLiteral("9");
    borne.RecupereCodeProduit(QString(QChar(0x0661)) + QStringLiteral("12"), code); // an Arabic-Indic one is no digit
    EXPECT_EQ(code, QStringLiteral("912"));
}

TEST(BorneSCANTECH, PortsFixes)
{
    TBorneSCANTECH borne;
    TContexteFactice fiche;
    EXPECT_TRUE(fiche.Initialise(borne, QString()));
    EXPECT_EQ(borne.PortEcoute, 9000);
    EXPECT_EQ(borne.PortEmission, 9000);
    EXPECT_TRUE(fiche.Historique.isEmpty());
}

class BorneSCANTECHScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Contexte.Initialise(Borne, QString());
        Contexte.Articles[QStringLiteral("1414260000013")] = {QStringLiteral("CAFE MOULU"), 12.5, 0, 0, 0.5};
    }

    static TDateTime Jour(const QDateTime &moment) { return DateHeure::DepuisQDateTime(moment); }

    THorlogeFixe HorlogeFixe{QDateTime(QDate(2024, 3, 15), QTime(10, 30))};
    TContexteFactice Contexte;
    TBorneSCANTECH Borne;
};

TEST_F(BorneSCANTECHScan, ArticleAuPrixNormal)
{
    Contexte.Analyse(Borne, QStringLiteral("F1414260000013\r"));
    EXPECT_EQ(Contexte.CodesRecherches, QStringList{QStringLiteral("1414260000013")});
    EXPECT_EQ(Contexte.CodeRecherche, QStringLiteral("1414260000013"));
    EXPECT_EQ(Contexte.Journal, std::vector{TContexteFactice::T(TrameSCANTECH::Article(QStringLiteral("CAFE MOULU"), QStringLiteral("12.50")))});
    EXPECT_EQ(Contexte.ECodeProduit, QStringLiteral("1414260000013"));
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("CAFE MOULU"));
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("12.50"));
    EXPECT_EQ(Contexte.EPrixPromo, QString());
    EXPECT_TRUE(Contexte.Historique.isEmpty());
}

// A current promotion sends only the promotional price ("#.00"); the window
// still shows the normal price.
TEST_F(BorneSCANTECHScan, ArticleEnPromotion)
{
    auto &article = Contexte.Articles[QStringLiteral("1414260000013")];
    article.PromoDu = Jour(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    article.PromoAu = Jour(QDateTime(QDate(2024, 3, 31), QTime(0, 0)));
    Contexte.EPrixPromo = QStringLiteral("ancien");
    Contexte.Analyse(Borne, QStringLiteral("1414260000013"));
    EXPECT_EQ(Contexte.Trames(), QStringList{TrameSCANTECH::ArticlePromo(QStringLiteral("CAFE MOULU"), QStringLiteral(".50"))});
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("12.50"));
    EXPECT_EQ(Contexte.EPrixPromo, QStringLiteral(".50"));
}

// Both bounds are inclusive, compared with the time of day: a promotion that
// ends on a date at 00:00 is over for the rest of that day.
TEST_F(BorneSCANTECHScan, BornesDeLaPromotion)
{
    struct Cas {
        const char *Nom;
        QDateTime Du, Au, Maintenant;
        bool Promo;
    };
    const QDate jour(2024, 3, 15);
    const Cas cas[] = {
        {"premier instant", QDateTime(jour, QTime(10, 30)), QDateTime(jour.addDays(3), QTime(0, 0)), QDateTime(jour, QTime(10, 30)), true},
        {"dernier instant", QDateTime(jour.addDays(-3), QTime(0, 0)), QDateTime(jour, QTime(10, 30)), QDateTime(jour, QTime(10, 30)), true},
        {"fin a minuit passee", QDateTime(jour.addDays(-3), QTime(0, 0)), QDateTime(jour, QTime(0, 0)), QDateTime(jour, QTime(0, 0, 1)), false},
        {"pas encore", QDateTime(jour, QTime(10, 31)), QDateTime(jour.addDays(1), QTime(0, 0)), QDateTime(jour, QTime(10, 30)), false},
        {"dates vides", QDateTime(), QDateTime(), QDateTime(jour, QTime(10, 30)), false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        auto &article = Contexte.Articles[QStringLiteral("1414260000013")];
        article.PromoDu = c.Du.isValid() ? Jour(c.Du) : 0;
        article.PromoAu = c.Au.isValid() ? Jour(c.Au) : 0;
        HorlogeFixe.Regle(c.Maintenant);
        Contexte.Journal.clear();
        Contexte.Analyse(Borne, QStringLiteral("1414260000013"));
        const QString attendue = c.Promo ? TrameSCANTECH::ArticlePromo(QStringLiteral("CAFE MOULU"), QStringLiteral(".50"))
                                         : TrameSCANTECH::Article(QStringLiteral("CAFE MOULU"), QStringLiteral("12.50"));
        EXPECT_EQ(Contexte.Trames(), QStringList{attendue});
    }
}

TEST_F(BorneSCANTECHScan, FormatsDesPrix)
{
    struct Cas {
        double Prix, Promo;
        const char *P1, *P2;
    };
    const Cas cas[] = {{0.5, 0.5, "0.50", ".50"}, {0, 0, "0.00", ".00"}, {1234.565, 2.675, "1234.57", "2.68"}};
    auto &article = Contexte.Articles[QStringLiteral("1414260000013")];
    article.PromoDu = 1;
    article.PromoAu = 1e6;
    for (const Cas &c : cas) {
        article.PVTTC = c.Prix;
        article.PromoTTC = c.Promo;
        Contexte.Analyse(Borne, QStringLiteral("1414260000013"));
        EXPECT_EQ(Contexte.EPrixProduit, QLatin1String(c.P1));
        EXPECT_EQ(Contexte.EPrixPromo, QLatin1String(c.P2));
    }
}

// Not found: the code and "CODE NON TROUVE"; the fields are not emptied, so
// the previous prices stay on screen, but the frame shows none of them.
TEST_F(BorneSCANTECHScan, ArticleInconnuApresUnArticle)
{
    Contexte.Analyse(Borne, QStringLiteral("1414260000013"));
    Contexte.Journal.clear();
    Contexte.Analyse(Borne, QStringLiteral("F148638133393\r"));
    EXPECT_EQ(Contexte.CodesRecherches.last(), QStringLiteral("148638133393"));
    EXPECT_EQ(Contexte.Trames(), QStringList{TrameSCANTECH::Inconnu(QStringLiteral("148638133393"))});
    EXPECT_EQ(Contexte.ECodeProduit, QStringLiteral("148638133393"));
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("CODE NON TROUVE"));
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("12.50"));
}

TEST_F(BorneSCANTECHScan, TrameSansChiffre)
{
    Contexte.Analyse(Borne, QStringLiteral("FF\r"));
    EXPECT_EQ(Contexte.CodesRecherches, QStringList{QString()});
    EXPECT_EQ(Contexte.Trames(), QStringList{TrameSCANTECH::Inconnu(QString())});
}

// A database error leaves AnalyseTrame for the controller to drop: no frame,
// no history line.
TEST_F(BorneSCANTECHScan, ErreurDeBaseRemonte)
{
    Contexte.ErreurBase = QStringLiteral("database disk image is malformed");
    EXPECT_THROW(Contexte.Analyse(Borne, QStringLiteral("1414260000013")), EErreur);
    EXPECT_TRUE(Contexte.Journal.empty());
    EXPECT_TRUE(Contexte.Historique.isEmpty());
}

} // namespace
