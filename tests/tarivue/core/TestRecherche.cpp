#include "Erreur.h"
#include "Recherche.h"
#include "UDataModule.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace
{
// An article store in memory that records the lookups in order.
class TMagasinFactice final : public IMagasinArticles
{
public:
    void Ouvre() override { Ouvert = true; }
    void Ferme() override { Ouvert = false; }
    bool EstOuvert() const override { return Ouvert; }
    std::optional<TFicheArticle> ChercheParEAN(const QString &Code) override
    {
        return Cherche(ParEAN, QStringLiteral("EAN ") + Code, Code);
    }
    std::optional<TFicheArticle> ChercheParCodeInterne(const QString &Code) override
    {
        return Cherche(ParCodeInterne, QStringLiteral("INTERNE ") + Code, Code);
    }

    std::map<QString, TFicheArticle> ParEAN;
    std::map<QString, TFicheArticle> ParCodeInterne;
    QStringList Recherches;
    bool Ouvert = true;

private:
    std::optional<TFicheArticle> Cherche(const std::map<QString, TFicheArticle> &index, const QString &trace,
                                         const QString &code)
    {
        Recherches << trace;
        const auto trouve = index.find(code);
        return trouve == index.end() ? std::nullopt : std::optional(trouve->second);
    }
};

TPreferences PreferencesMagasin()
{
    TPreferences p;
    p.Pref_Radicaux_Code_Prix[0] = QStringLiteral("21");
    p.Pref_Radicaux_Code_Prix[1] = QStringLiteral("99");
    p.Pref_Radicaux_Code_Prix[2] = QStringLiteral("2"); // one character: never matches
    p.Pref_Radicaux_Code_Poids[0] = QStringLiteral("28");
    p.Pref_Radicaux_Code_Poids[8] = QStringLiteral("21"); // also a price radical: price wins
    return p;
}

TEST(EanCalculeDernierDigit, Codes)
{
    struct Cas {
        const char *Code;
        bool Ean8;
        bool Ean13;
        const char *Attendu;
    };
    const Cas cas[] = {
        {"1508507", true, true, "15085078"},
        {"15085074", true, true, "15085078"}, // an existing check digit is replaced
        {"15085078", true, true, "15085078"},
        {"148638133393", true, true, "1486381333934"},
        {"1486381333933", true, true, "1486381333934"},
        {"150123412345", true, true, "1501234123453"},
        {"000000000000", true, true, "0000000000000"},
        {"1508507", false, true, "1508507"},
        {"148638133393", true, false, "148638133393"},
        {"ABC", true, true, "ABC"},
        {"12345", true, true, "12345"},
        {"", true, true, ""},
        {"123456789", true, true, "123456789"},
        {"15085O7", true, true, "15085O7"}, // a letter O
        {"14863813339 ", true, true, "14863813339 "},
        {"１２３４５６７", true, true, "１２３４５６７"}, // full-width digits are no digits
    };
    for (const Cas &c : cas) {
        TPreferences p;
        p.Pref_Norme_EAN8 = c.Ean8;
        p.Pref_Norme_EAN13 = c.Ean13;
        QString code = QString::fromUtf8(c.Code);
        EanCalculeDernierDigit(code, p);
        EXPECT_EQ(code, QString::fromUtf8(c.Attendu)) << c.Code << " EAN8=" << c.Ean8 << " EAN13=" << c.Ean13;
    }
}

TEST(CodesMagasin, PrixEtPoids)
{
    struct Cas {
        const char *Code;
        bool Prix;
        bool Euro;
        bool Poids;
    };
    const Cas cas[] = {
        {"2112345012506", true, false, true}, // weight radical 9 is also 21: EstCodePoids says yes, the lookup takes it as price
        {"9900012012507", true, true, false},
        {"2801234005001", false, false, true},
        {"211234501250", false, false, false},   // 12 characters
        {"21123450125060", false, false, false}, // 14 characters
        {"2012345012506", false, false, false},  // radical "2" has one character
        {"1412345012506", false, false, false},
    };
    const TPreferences p = PreferencesMagasin();
    for (const Cas &c : cas) {
        bool euro = true;
        EXPECT_EQ(EstCodePrix(QString::fromLatin1(c.Code), euro, p), c.Prix) << c.Code;
        EXPECT_EQ(euro, c.Euro) << c.Code;
        EXPECT_EQ(EstCodePoids(QString::fromLatin1(c.Code), p), c.Poids) << c.Code;
    }
}

TEST(CodesMagasin, Decodage)
{
    const TPreferences p = PreferencesMagasin();
    QString code = QStringLiteral("2112345012506");
    double prix = -1;
    DecodeCodePrix(code, prix, false, p);
    EXPECT_EQ(code, QStringLiteral("2112345000008"));
    EXPECT_DOUBLE_EQ(prix, 1.91); // 12.50 francs

    code = QStringLiteral("9900012012507");
    DecodeCodePrix(code, prix, true, p);
    EXPECT_EQ(code, QStringLiteral("9900012000009"));
    EXPECT_DOUBLE_EQ(prix, 12.5);

    code = QStringLiteral("2801234005001");
    double poids = -1;
    DecodeCodePoids(code, poids, p);
    EXPECT_EQ(code, QStringLiteral("2801234000006"));
    EXPECT_DOUBLE_EQ(poids, 0.5);

    code = QStringLiteral("28012340AB001"); // value digits that are no number
    DecodeCodePoids(code, poids, p);
    EXPECT_DOUBLE_EQ(poids, 0.0);
}

class Recherche : public ::testing::Test
{
protected:
    // True when found: Resultat.Article then describes the article.
    bool Cherche(const QString &code, std::uint8_t mode = RechercheEAN)
    {
        Resultat = RechercheArticle(Magasin, mode, Preferences, code);
        return Resultat.Article.has_value();
    }

    TResultatRecherche Resultat;
    TMagasinFactice Magasin;
    TPreferences Preferences = PreferencesMagasin();
};

TEST_F(Recherche, CodePrixEnFrancs)
{
    Magasin.ParEAN[QStringLiteral("2112345000008")] = {QStringLiteral("PAIN"), 3.0, 0, 0, 2.0};
    ASSERT_TRUE(Cherche(QStringLiteral("2112345012506"), RechercheCodeInterne));
    EXPECT_EQ(Magasin.Recherches, QStringList{QStringLiteral("EAN 2112345000008")}); // EAN whatever the mode
    EXPECT_EQ(Resultat.CodeNormalise, QStringLiteral("2112345000008"));
    EXPECT_EQ(Resultat.Article->Libelle, QStringLiteral("PAIN"));
    EXPECT_DOUBLE_EQ(Resultat.Article->PVTTC, 1.91);
    EXPECT_DOUBLE_EQ(Resultat.Article->PromoTTC, 1.91);
}

TEST_F(Recherche, CodePrixEnEuros)
{
    Magasin.ParEAN[QStringLiteral("9900012000009")] = {QStringLiteral("FROMAGE"), 3.0, 0, 0, 2.0};
    ASSERT_TRUE(Cherche(QStringLiteral("9900012012507")));
    EXPECT_DOUBLE_EQ(Resultat.Article->PVTTC, 12.5);
    EXPECT_DOUBLE_EQ(Resultat.Article->PromoTTC, 12.5);
}

// The currency of a price label's value, read from PREFERENCES.INI: per
// radical, else for every radical, else euros behind 99 only. Radical 1 is
// 21, radical 2 is 99; both labels carry 12.50.
TEST_F(Recherche, DeviseDesEtiquettesPrix)
{
    const struct {
        const char *Cles;
        double Prix21;
        double Prix99;
    } cas[] = {
        {"", 1.91, 12.5},
        {"DEVISE_CODE_PRIX=EURO\r\n", 12.5, 12.5},
        {"DEVISE_CODE_PRIX01=euros\r\n", 12.5, 12.5},
        {"DEVISE_CODE_PRIX=FRANC\r\n", 1.91, 1.91},
        {"DEVISE_CODE_PRIX=EURO\r\nDEVISE_CODE_PRIX02=Francs\r\n", 12.5, 1.91},
        {"DEVISE_CODE_PRIX=FRANC\r\nDEVISE_CODE_PRIX01= EURO \r\n", 12.5, 1.91},
        {"DEVISE_CODE_PRIX02=\r\n", 1.91, 12.5}, // empty: the default
    };
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("PREFERENCES.INI"));
    Magasin.ParEAN[QStringLiteral("2112345000008")] = {QStringLiteral("PAIN"), 3.0, 0, 0, 2.0};
    Magasin.ParEAN[QStringLiteral("9900012000009")] = {QStringLiteral("FROMAGE"), 3.0, 0, 0, 2.0};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Cles);
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[COMMUN]\r\nRADICAL_CODE_PRIX01=21\r\nRADICAL_CODE_PRIX02=99\r\n") + c.Cles);
        f.close();
        Preferences = ChargePreferences(chemin);
        ASSERT_TRUE(Cherche(QStringLiteral("2112345012506")));
        EXPECT_DOUBLE_EQ(Resultat.Article->PVTTC, c.Prix21);
        EXPECT_DOUBLE_EQ(Resultat.Article->PromoTTC, c.Prix21);
        ASSERT_TRUE(Cherche(QStringLiteral("9900012012507")));
        EXPECT_DOUBLE_EQ(Resultat.Article->PVTTC, c.Prix99);
    }
}

// A currency that is neither EURO nor FRANC is refused with its key and file:
// read as the default, every label of the shop would show another price.
TEST(Preferences, DeviseInconnueRefusee)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("PREFERENCES.INI"));
    for (const char *ligne : {"DEVISE_CODE_PRIX=E", "DEVISE_CODE_PRIX03=DOLLAR", "DEVISE_CODE_PRIX=EUR"}) {
        SCOPED_TRACE(ligne);
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[COMMUN]\r\n") + ligne + "\r\n");
        f.close();
        try {
            ChargePreferences(chemin);
            ADD_FAILURE() << "devise acceptée";
        } catch (const EErreur &e) {
            const QString cle = QString::fromLatin1(ligne).section(QLatin1Char('='), 0, 0);
            EXPECT_TRUE(e.Message.contains(QStringLiteral("\"%1\"").arg(cle))) << e.Message.toStdString();
            EXPECT_TRUE(e.Message.contains(chemin)) << e.Message.toStdString();
            EXPECT_TRUE(e.Message.contains(QStringLiteral("EURO ou FRANC"))) << e.Message.toStdString();
        }
    }
}

TEST_F(Recherche, CodePoids)
{
    Magasin.ParEAN[QStringLiteral("2801234000006")] = {QStringLiteral("JAMBON"), 12.90, 45000, 46000, 10.00};
    ASSERT_TRUE(Cherche(QStringLiteral("2801234005001"), RechercheCodeInternePuisEAN));
    EXPECT_EQ(Magasin.Recherches, QStringList{QStringLiteral("EAN 2801234000006")});
    EXPECT_DOUBLE_EQ(Resultat.Article->PVTTC, 6.45);
    EXPECT_DOUBLE_EQ(Resultat.Article->PromoTTC, 5.00);
    EXPECT_DOUBLE_EQ(Resultat.Article->PromoDu, 45000);
    EXPECT_DOUBLE_EQ(Resultat.Article->PromoAu, 46000);

    // A weight of zero leaves the table's prices per kilogram.
    ASSERT_TRUE(Cherche(QStringLiteral("2801234000006")));
    EXPECT_DOUBLE_EQ(Resultat.Article->PVTTC, 12.90);
    EXPECT_DOUBLE_EQ(Resultat.Article->PromoTTC, 10.00);
}

TEST_F(Recherche, SansNormeEAN13LeCodeReecritGarde12Caracteres)
{
    Preferences.Pref_Norme_EAN13 = false;
    EXPECT_FALSE(Cherche(QStringLiteral("2112345012506")));
    EXPECT_EQ(Magasin.Recherches, QStringList{QStringLiteral("EAN 211234500000")});
}

TEST_F(Recherche, CodesOrdinairesChercheTelQuel)
{
    for (const char *code : {"211234501250", "2012345012506", "ABC 12", ""}) {
        Magasin.Recherches.clear();
        EXPECT_FALSE(Cherche(QString::fromLatin1(code)));
        EXPECT_EQ(Magasin.Recherches, QStringList{QStringLiteral("EAN ") + QString::fromLatin1(code)});
    }
}

TEST_F(Recherche, ModesDeRecherche)
{
    const QString code = QStringLiteral("12345");
    struct Cas {
        std::uint8_t Mode;
        bool SousEAN;
        bool SousInterne;
        bool Trouve;
        QStringList Recherches;
    };
    const QString ean = QStringLiteral("EAN 12345");
    const QString interne = QStringLiteral("INTERNE 12345");
    const Cas cas[] = {
        {RechercheEAN, false, true, false, {ean}},
        {RechercheEAN, true, false, true, {ean}},
        {RechercheCodeInterne, true, false, false, {interne}},
        {RechercheCodeInterne, false, true, true, {interne}},
        {RechercheEANPuisCodeInterne, false, true, true, {ean, interne}},
        {RechercheEANPuisCodeInterne, true, true, true, {ean}},
        {RechercheEANPuisCodeInterne, false, false, false, {ean, interne}},
        {RechercheCodeInternePuisEAN, true, false, true, {interne, ean}},
        {RechercheCodeInternePuisEAN, true, true, true, {interne}},
        {4, true, true, false, {}},
        {255, true, true, false, {}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.Mode) << " EAN " << c.SousEAN << " interne " << c.SousInterne);
        Magasin.ParEAN.clear();
        Magasin.ParCodeInterne.clear();
        Magasin.Recherches.clear();
        if (c.SousEAN)
            Magasin.ParEAN[code] = {QStringLiteral("PAR EAN"), 1, 0, 0, 0};
        if (c.SousInterne)
            Magasin.ParCodeInterne[code] = {QStringLiteral("PAR CODE INTERNE"), 2, 0, 0, 0};
        EXPECT_EQ(Cherche(code, c.Mode), c.Trouve);
        EXPECT_EQ(Magasin.Recherches, c.Recherches);
    }
}

// Nothing found: no article, whatever an earlier lookup found, and the code
// the barcode is filed under (the unknown codes are counted under it).
TEST_F(Recherche, RienTrouveNeDonneQueLeCode)
{
    Magasin.ParEAN[QStringLiteral("111")] = {QStringLiteral("AVANT"), 4.5, 45000, 46000, 3.5};
    ASSERT_TRUE(Cherche(QStringLiteral("111")));
    EXPECT_EQ(Resultat.CodeNormalise, QStringLiteral("111"));
    EXPECT_FALSE(Cherche(QStringLiteral("2112345012506")));
    EXPECT_EQ(Resultat.CodeNormalise, QStringLiteral("2112345000008"));
}

TEST(Preferences, LuesDuFichier)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("PREFERENCES.INI"));

    const TPreferences defauts = ChargePreferences(chemin); // missing file
    EXPECT_TRUE(defauts.Pref_Norme_EAN8);
    EXPECT_TRUE(defauts.Pref_Norme_EAN13);
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(defauts.Pref_Radicaux_Code_Prix[i].isEmpty());
        EXPECT_TRUE(defauts.Pref_Radicaux_Code_Poids[i].isEmpty());
    }

    const auto ecrit = [&](const QByteArray &Octets) {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Octets);
    };
    ecrit("[commun]\r\n"
          "NORME_EAN13=0\r\n"
          "RADICAL_CODE_PRIX01=21\r\n"
          "RADICAL_CODE_PRIX09= 99 \r\n"
          "RADICAL_CODE_POIDS05=\r\n");
    const TPreferences p = ChargePreferences(chemin);
    EXPECT_FALSE(p.Pref_Norme_EAN13);
    EXPECT_TRUE(p.Pref_Norme_EAN8);
    EXPECT_EQ(p.Pref_Radicaux_Code_Prix[0], QStringLiteral("21"));
    EXPECT_EQ(p.Pref_Radicaux_Code_Prix[8], QStringLiteral("99"));
    EXPECT_TRUE(p.Pref_Radicaux_Code_Poids[4].isEmpty());
}

// A hand edit a little wrong would silently turn a kind of label into
// "CODE NON TROUVE", or a check-digit rule off: it is refused with its line.
TEST(Preferences, ValeursFautivesRefuseesAvecLeurLigne)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("PREFERENCES.INI"));
    struct Cas {
        QByteArray Ligne;
        QString Attendu;
    };
    const Cas cas[] = {
        {"NORME_EAN8=non", QStringLiteral("\"NORME_EAN8\" vaut \"non\"")},
        {"NORME_EAN13=1 ; oui", QStringLiteral("\"NORME_EAN13\" vaut \"1 ; oui\"")},
        {"RADICAL_CODE_POIDS02=2B", QStringLiteral("\"RADICAL_CODE_POIDS02\" vaut \"2B\"")},
        {"RADICAL_CODE_PRIX01=213", QStringLiteral("\"RADICAL_CODE_PRIX01\" vaut \"213\"")},
        {"RADICAL_CODE_PRIX03=2", QStringLiteral("\"RADICAL_CODE_PRIX03\" vaut \"2\"")},
        {"RADICAL_CODE_PRIX04=21 ; francs", QStringLiteral("\"RADICAL_CODE_PRIX04\" vaut \"21 ; francs\"")},
        {"RADICAL_CODE_POIDS06=\xE9\x80", QStringLiteral("\"RADICAL_CODE_POIDS06\" vaut \"é€\"")},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Ligne.toStdString());
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[COMMUN]\r\nRADICAL_CODE_PRIX09=99\r\n" + c.Ligne + "\r\n");
        f.close();
        try {
            ChargePreferences(chemin);
            ADD_FAILURE() << "accepté";
        } catch (const EErreur &e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le paramètre %1 dans \"%2\", ligne 3 : ").arg(c.Attendu, chemin))) << e.Message.toStdString();
        }
    }
}
} // namespace
