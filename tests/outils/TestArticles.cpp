// The article tool: reading the CSV file, all-or-nothing import, lookup.

#include "Erreur.h"
#include "HorlogeFixe.h"
#include "OutilArticles.h"
#include "Recherche.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace
{
const QByteArray EnteteComplet = "CODEEAN;CODEINTERNE;LIBELLE;PVTTC;PROMODU;PROMOAU;PROMOTTC\n";

// What the reading of a small file gives: its articles and its rejected
// lines.
struct TLecture {
    std::vector<TLigneArticle> Articles;
    std::vector<TRejet> Rejets;
};

// Runs ParcourtCsv on bytes held in memory, without a database or a file, and gathers what its two
// callbacks are given. Articles and rejected lines land in separate vectors, so the order between
// a good line and a bad one is lost; within each vector it stays the order of the calls. The first
// argument of the article callback is not kept.
TLecture LitCsv(const QByteArray &Contenu)
{
    TLecture lecture;
    QBuffer tampon;
    // The data goes in before the opening: QBuffer ignores setData once it is open.
    tampon.setData(Contenu);
    tampon.open(QIODevice::ReadOnly);
    ParcourtCsv(
        tampon, [&](int, const TLigneArticle &a) { lecture.Articles.push_back(a); },
        [&](const TRejet &r) { lecture.Rejets.push_back(r); });
    return lecture;
}

// One small file joins the liberties a header and its rows may take: a byte-order mark, a
// lower-case name, blanks around a name, columns out of order, CR LF line ends, a blank line in
// the middle, and CODEINTERNE left out altogether.
TEST(LectureCsv, LitColonnesDansToutOrdreVirgulesEtGuillemets)
{
    // clang-format off
    const QByteArray csv = "\xEF\xBB\xBF" "libelle ; PVTTC;CodeEan;PROMOTTC;PROMODU;PROMOAU\r\n"
                           // clang-format on
                           "\"CR\xC3\x88ME ; \"\"ENTI\xC3\x88RE\"\"\";1,35;1421090063127;;;\r\n"
                           "\r\n"
                           "BAGUETTE;0.95; 2112345000008 ;0,80;2024-03-01;2024-03-31 23:59:59\r\n";
    const TLecture a = LitCsv(csv);
    // The text after << is evaluated only when the assertion fails, that is when Rejets has a
    // first element; on success Rejets[0] is not touched. The same form is used through the whole
    // file. It must be an ASSERT here, since the checks below index into Articles.
    ASSERT_TRUE(a.Rejets.empty()) << a.Rejets[0].Raison.toStdString();
    // The file has three lines after its header, but the blank one between the two articles gives
    // neither an article nor a rejection.
    ASSERT_EQ(a.Articles.size(), 2u);
    EXPECT_EQ(a.Articles[0].CodeEAN, QStringLiteral("1421090063127"));
    // The quoted field keeps its ";" as text, and each doubled quote inside it becomes a single
    // one.
    EXPECT_EQ(a.Articles[0].Libelle, QStringLiteral("CRÈME ; \"ENTIÈRE\""));
    // Compared exactly, without tolerance: "1,35" with its decimal comma must convert to the very
    // double that the literal 1.35 gives.
    EXPECT_EQ(a.Articles[0].PVTTC, 1.35);
    // An empty promotional price is the absence of a price, not 0: the two must stay distinct, as
    // 0 is a price an article can hold.
    EXPECT_EQ(a.Articles[0].PromoTTC, std::nullopt);
    EXPECT_TRUE(a.Articles[0].PromoDu.isEmpty());
    // The file has no CODEINTERNE column; the field is then empty and the line is still accepted.
    EXPECT_TRUE(a.Articles[0].CodeInterne.isEmpty());
    // This code is written with a blank on each side in the file; blanks outside quotes are not
    // part of the value.
    EXPECT_EQ(a.Articles[1].CodeEAN, QStringLiteral("2112345000008"));
    EXPECT_EQ(a.Articles[1].PVTTC, 0.95);
    EXPECT_EQ(a.Articles[1].PromoTTC, 0.8);
    EXPECT_EQ(a.Articles[1].PromoDu, QStringLiteral("2024-03-01"));
    EXPECT_EQ(a.Articles[1].PromoAu, QStringLiteral("2024-03-31 23:59:59"));
}

// Every bad line is reported with its number and reason; the good ones
// around it are read all the same (the caller decides to write nothing).
TEST(LectureCsv, RejetteChaqueLigneInvalideAvecSaRaison)
{
    // Each case is one bad line and a part of the reason it must be given. A complete line has
    // seven fields, so "1;I;A;1" counts 4 and "1;I;A;1;;;;", with its seven separators, counts 8.
    const struct {
        // A QByteArray rather than a C string, because one case holds a zero byte and passes its
        // length, 12, explicitly: without it the text would stop at that byte. In that literal
        // "\0002" is a zero byte followed by the digit 2, as an octal escape takes three digits at
        // most.
        QByteArray Ligne;
        const char *Raison;
    } cas[] = {
        {"1;I;A;1", "4 champ(s) au lieu de 7"},
        {"1;I;A;1;;;;", "8 champ(s) au lieu de 7"},
        {";I;A;1;;;", "CODEEAN vide"},
        {"1;I;A;;;;", "PVTTC vide"},
        {"1;I;A;abc;;;", "PVTTC n'est pas un prix : \"abc\""},
        {"1;I;A;1,2.3;;;", "PVTTC n'est pas un prix"},
        {"1;I;A;-2;;;", "PVTTC est négatif"},
        // Only plain decimal numbers: an exponent, an infinity or a
        // hexadecimal number would be filed as some price.
        {"1;I;A;1e308;;;", "PVTTC n'est pas un prix : \"1e308\""},
        {"1;I;A;1,5e3;;;", "PVTTC n'est pas un prix"},
        {"1;I;A;inf;;;", "PVTTC n'est pas un prix"},
        {"1;I;A;0x10;;;", "PVTTC n'est pas un prix"},
        {"1;I;A;1 000;;;", "PVTTC n'est pas un prix"},
        {"1;I;A;.;;;", "PVTTC n'est pas un prix"},
        {"1;I;A;1;;;2E2", "PROMOTTC n'est pas un prix"},
        {"1;I;A;1;;;x", "PROMOTTC n'est pas un prix"},
        {"1;I;A;1;2024-13-01;;", "PROMODU n'est pas une date"},
        {"1;I;A;1;01/02/2024;;", "PROMODU n'est pas une date"},
        {"1;I;A;1;;2024-02-01 25:00:00;", "PROMOAU n'est pas une date"},
        // What the controller would read but the file's two forms exclude.
        {"1;I;A;1;2024-02-01T10:00:00;;", "PROMODU n'est pas une date"},
        {"1;I;A;1;;2024-02-01 10:00;", "PROMOAU n'est pas une date"},
        {"1;I;A;1;;2024-02-01 10:00:0.5;", "PROMOAU n'est pas une date"},
        // Digits of other scripts (Arabic-Indic two, full-width one).
        // clang-format off
        {"1;I;A;1;\xD9\xA2" "024-02-01;;", "PROMODU n'est pas une date"},
        {"1;I;A;1;;2024-02-0\xEF\xBC\x91;", "PROMOAU n'est pas une date"},
        // clang-format on
        {"1;I;\"A;1;;;", "guillemet non refermé"},
        // Not UTF-8, so Windows-1252, where 81 is left undefined: a control
        // character.
        // clang-format off
        {"1;I;A\x81" "B;1;;;", "LIBELLE contient le caractère de contrôle <81>"},
        // clang-format on
        // A label that would rewrite a SCANTECH screen (end of text, CR, a
        // new line in the price font with another price).
        // clang-format off
        {"1;I;PROMO\x03\r\x1B" "B1\x1B" ".80.01;1;;;", "LIBELLE contient le caractère de contrôle <03>"},
        {"1;I;A\x1B" "B;1;;;", "LIBELLE contient le caractère de contrôle <1B>"},
        // clang-format on
        {"1;I;A\tB;1;;;", "LIBELLE contient le caractère de contrôle <09>"},
        // A code is shown and looked up as well.
        {QByteArray("1\0002;I;A;1;;;", 12), "CODEEAN contient le caractère de contrôle <00>"},
        {"1\x1B[2J;I;A;1;;;", "CODEEAN contient le caractère de contrôle <1B>"},
        {"1;I\x7F;A;1;;;", "CODEINTERNE contient le caractère de contrôle <7F>"},
        {"1;I;\"A\rB\";1;;;", "LIBELLE contient le caractère de contrôle <0D>"},
        // clang-format off
        {"1;I;A\xC2\x9B" "B;1;;;", "LIBELLE contient le caractère de contrôle <9B>"},
        // clang-format on
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Ligne.toStdString());
        const TLecture a = LitCsv(EnteteComplet + "9;I;BON;1;;;\n" + c.Ligne + "\n8;I;BON;2;;;\n");
        ASSERT_EQ(a.Rejets.size(), 1u);
        EXPECT_EQ(a.Rejets[0].Ligne, 3);
        // Only a part of the reason is compared, so a case may leave out the end of the message,
        // such as the quoted value.
        EXPECT_TRUE(a.Rejets[0].Raison.contains(QString::fromUtf8(c.Raison))) << a.Rejets[0].Raison.toStdString();
        EXPECT_EQ(a.Articles.size(), 2u);
    }
}

// Blanks outside quotes go, blanks inside stay: a label may begin or end
// with one.
TEST(LectureCsv, BlancsEntreGuillemetsGardes)
{
    // The third field mixes both rules: a blank, then the quoted "  DEUX  ", then ESPACES and a
    // blank. The outer blanks go, the inner ones stay, and the quoted and unquoted parts are
    // joined, which gives "  DEUX  ESPACES".
    const TLecture a = LitCsv(EnteteComplet + "  12 ;\" I 1 \"; \"  DEUX  \"ESPACES ;1;;;\"\"\n");
    ASSERT_TRUE(a.Rejets.empty()) << a.Rejets[0].Raison.toStdString();
    ASSERT_EQ(a.Articles.size(), 1u);
    EXPECT_EQ(a.Articles[0].CodeEAN, QStringLiteral("12"));
    EXPECT_EQ(a.Articles[0].CodeInterne, QStringLiteral(" I 1 "));
    EXPECT_EQ(a.Articles[0].Libelle, QStringLiteral("  DEUX  ESPACES"));
    // The last field is a pair of quotes with nothing between them: it counts as an empty price,
    // not as a text that fails to be a number.
    EXPECT_TRUE(a.Articles[0].PromoTTC == std::nullopt);
}

// What holds no article is skipped: a spreadsheet's empty row (separators
// only) and the Ctrl-Z that DOS programs write at the end of a file.
TEST(LectureCsv, RangeesVidesEtFinDeFichierDOSIgnorees)
{
    // The first case also has an empty row before the header: the header is the first row that
    // holds something, not necessarily the first line of the file. Rows with blanks between their
    // separators count as empty too.
    const struct {
        const char *Quoi;
        QByteArray Contenu;
        std::size_t Articles;
    } cas[] = {
        {"rangées vides", ";;;;;;\n" + EnteteComplet + "1;I;A;1;;;\n ; ;;;;; \n;;;;;;\r\n2;I;B;2;;;\n", 2},
        {"Ctrl-Z seul sur la dernière ligne", EnteteComplet + "1;I;A;1;;;\r\n\x1A", 1},
        {"Ctrl-Z après la dernière ligne sans fin", EnteteComplet + "1;I;A;1,5;;;\x1A", 1},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Quoi);
        const TLecture a = LitCsv(c.Contenu);
        EXPECT_TRUE(a.Rejets.empty()) << a.Rejets[0].Raison.toStdString();
        EXPECT_EQ(a.Articles.size(), c.Articles);
    }
    // Here Ctrl-Z directly follows the last separator, so it would otherwise be the content of
    // PROMOTTC and reject the line. The article is read with its price intact, 1,5 giving 1.5.
    EXPECT_EQ(LitCsv(EnteteComplet + "1;I;A;1,5;;;\x1A").Articles.at(0).PVTTC, 1.5);
    // Anywhere else, Ctrl-Z is a control character like any other.
    const TLecture milieu = LitCsv(EnteteComplet + "1;I;A\x1A;1;;;\n2;I;B;1;;;\n");
    ASSERT_EQ(milieu.Rejets.size(), 1u);
    // The whole reason is compared: the character is named by its hexadecimal code, 1A, between
    // angle brackets, so that the message itself carries no control character.
    EXPECT_EQ(milieu.Rejets[0].Raison, QStringLiteral("LIBELLE contient le caractère de contrôle <1A>"));
}

TEST(LectureCsv, EnteteInvalideRejetteLeFichier)
{
    const struct {
        // The UTF-16 cases give their length, 12 for six characters of two bytes each, because
        // every other byte is zero and a plain C string would end at the first of them.
        QByteArray Contenu;
        const char *Raison;
    } cas[] = {
        {"", "la ligne d'en-tête manque"},
        {"\n\n", "la ligne d'en-tête manque"},
        {"CODEEAN;LIBELLE;PVTTC;PRIX\n1;A;1;2\n", "colonne inconnue \"PRIX\""},
        {"CODEEAN;PVTTC\n1;1\n", "colonne LIBELLE manquante"},
        {"CODEEAN;LIBELLE;PVTTC;LIBELLE\n1;A;1;B\n", "colonne LIBELLE en double"},
        {"CODEEAN;LIBELLE;PVTTC;\n1;A;1;\n", "colonne 4 sans nom (un \";\" de trop ?)"},
        // Excel's "texte Unicode" without its byte-order mark, either way.
        {QByteArray("C\0O\0D\0E\0;\0\n\0", 12), "le fichier est en UTF-16"},
        {QByteArray("\0C\0O\0D\0E\0;\0\n", 12), "le fichier est en UTF-16"},
        // Old Mac line ends: the whole file is one line.
        {"CODEEAN;LIBELLE;PVTTC\r1;A;1\r", "finissent par un retour chariot seul"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Raison);
        const TLecture a = LitCsv(c.Contenu);
        // Exactly one: a bad header ends the reading, rather than each data row below being
        // rejected in its turn for the same cause.
        ASSERT_EQ(a.Rejets.size(), 1u);
        EXPECT_EQ(a.Rejets[0].Ligne, 1);
        EXPECT_TRUE(a.Rejets[0].Raison.contains(QString::fromUtf8(c.Raison))) << a.Rejets[0].Raison.toStdString();
        EXPECT_TRUE(a.Articles.empty());
    }
}

// GoogleTest builds a new object of this class for each test, so each starts with its own
// temporary folder, removed at the end, and with no base in it. FBase is only a path until
// CreeBase, an import or Execute makes the file.
class ImportArticles : public ::testing::Test
{
protected:
    // Writes the content to a new file and returns its path. The number in the name goes up at
    // each call (articles1.csv, articles2.csv...), so a file made earlier in the test is not
    // overwritten. The QFile closes as the function returns, which puts the bytes on disk before
    // the caller hands the path to the import.
    QString Fichier(const QByteArray &Contenu)
    {
        const QString chemin = FDossier.filePath(QStringLiteral("articles%1.csv").arg(++FNumero));
        QFile f(chemin);
        // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
        // function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Contenu);
        return chemin;
    }

    // Hash of the bytes of the base's main file, to check that a refused operation left it as it
    // was. The log files beside it are not read. A file that cannot be opened gives an empty
    // array, so two fingerprints taken while the base is missing compare equal.
    QByteArray Empreinte() const
    {
        QFile f(FBase);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }

    // Runs SQL directly on FBase, around the tool, to put in the base what an import would refuse.
    // sqlite3_open creates the file if it is missing, which lets a test build a base with a table
    // of another shape. A failed ASSERT here leaves only this function: the calling test goes on.
    void Execute(const char *Sql) const
    {
        sqlite3 *base = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(FBase).constData(), &base), SQLITE_OK);
        // The error text belongs to the connection, so it is read before sqlite3_close.
        EXPECT_EQ(sqlite3_exec(base, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(base);
        sqlite3_close(base);
    }

    // Every row of a base with the type of each value, by EAN code.
    static QStringList Table(const QString &Base)
    {
        QStringList lignes;
        sqlite3 *base = nullptr;
        // Read only: looking at the table must not create a missing base or write to it.
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(Base).constData(), &base, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *r = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(base, "SELECT * FROM ARTICLE ORDER BY CODEEAN", -1, &r, nullptr), SQLITE_OK) << sqlite3_errmsg(base);
        // If the query could not be prepared, r is still null and the loop is skipped; the failure
        // has been recorded by the EXPECT above.
        while (r && sqlite3_step(r) == SQLITE_ROW) {
            QString ligne;
            for (int k = 0; k < sqlite3_column_count(r); ++k) {
                // The type is asked before the value: sqlite3_column_text may convert the value in
                // place, after which its type is no longer defined.
                const int type = sqlite3_column_type(r, k);
                // Each value is written as type:value|, with SQLite's codes: 2 a real, 3 a text, 5
                // NULL. A price of 0.8 gives "2:0.80000000000000004|", an empty text "3:|" and a
                // NULL "5:|", so the last two stay distinct. Seventeen digits tell any two
                // different doubles apart, where fewer could print them alike.
                ligne += QStringLiteral("%1:%2|").arg(type).arg(type == SQLITE_FLOAT ? QString::number(sqlite3_column_double(r, k), 'g', 17)
                                                                                     : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(r, k))));
            }
            lignes << ligne;
        }
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(r);
        sqlite3_close(base);
        return lignes;
    }

    // Must stay declared before FBase: members are initialised in the order of their declaration,
    // and FBase takes its path from this folder.
    QTemporaryDir FDossier;
    QString FBase = CheminBaseArticles(FDossier.path());
    int FNumero = 0;
};

// A code given twice in the file rejects the second line, also when the base
// already held that code before the import.
TEST_F(ImportArticles, CodeEnDoubleRejeteLaSecondeLigne)
{
    ImporteFichier(FBase, Fichier(EnteteComplet + "7;;AVANT;1;;;\n"));
    const QByteArray avant = Empreinte();
    const struct {
        QByteArray Contenu;
        TRejet Rejet;
    } cas[] = {
        {EnteteComplet + "7;;A;1;;;\n8;;B;1;;;\n7;;C;1;;;\n", {4, QStringLiteral("code EAN 7 déjà donné ligne 2")}},
        {EnteteComplet + "8;;B;1;;;\n9;;A;1;;;\n\n9;;C;1;;;\n", {5, QStringLiteral("code EAN 9 déjà donné ligne 3")}},
    };
    for (const auto &c : cas) {
        std::vector<TRejet> rejets;
        TSuiviImport suivi;
        suivi.Rejet = [&](const TRejet &r) { rejets.push_back(r); };
        // The rejection reaches the callback during the call, before the exception leaves it; that
        // is why rejets can be checked afterwards.
        EXPECT_THROW(ImporteFichier(FBase, Fichier(c.Contenu), suivi), EErreur);
        ASSERT_EQ(rejets.size(), 1u);
        EXPECT_EQ(rejets[0].Ligne, c.Rejet.Ligne);
        EXPECT_EQ(rejets[0].Raison.toStdString(), c.Rejet.Raison.toStdString());
        // The lines accepted before the duplicate, such as the new label of article 7, must have
        // left no trace in the file.
        EXPECT_EQ(Empreinte(), avant);
    }

    // Into a base being created, where the import inserts without looking
    // up first.
    QTemporaryDir neuf;
    const QString base = CheminBaseArticles(neuf.path());
    std::vector<TRejet> rejets;
    TSuiviImport suivi;
    suivi.Rejet = [&](const TRejet &r) { rejets.push_back(r); };
    EXPECT_THROW(ImporteFichier(base, Fichier(EnteteComplet + "8;;B;1;;;\n9;;A;1;;;\n8;;C;1;;;\n"), suivi), EErreur);
    // Compares the whole list at once: the number of rejections, the line and the full reason.
    EXPECT_EQ(rejets, (std::vector<TRejet>{{4, QStringLiteral("code EAN 8 déjà donné ligne 2")}}));
    // The base did not exist before the call, so leaving it as it was means that no file remains.
    EXPECT_FALSE(QFile::exists(base));
}

// Every column kind: NULLs, accents, quotes, ";", blanks at the ends of a
// label, prices that only 17 digits tell apart, both date forms. Exporting,
// importing the file into a new base and exporting again gives the same
// table and the same file.
TEST_F(ImportArticles, ExportPuisImportSansPerte)
{
    CreeBase(FBase);
    // Inserted by SQL so that the base holds values to be told apart: empty texts beside NULLs, a
    // promotional price of 0 beside none, and 0.30000000000000004, which a shorter notation would
    // turn into 0.3.
    Execute("INSERT INTO ARTICLE VALUES ('1417620422003', '101', 'PÂTE À TARTINER \"NOISETTE\" ; 400G', 2.49, '2024-01-01', '2024-01-31 23:59:59', 1.99);"
            "INSERT INTO ARTICLE VALUES ('2801234000006', NULL, '  COMTÉ AU POIDS  ', 0.30000000000000004, NULL, NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('15085078', 'I;2', 'Œufs frais ×12 — « plein air »', 123456789.125, '', NULL, 0);"
            "INSERT INTO ARTICLE VALUES ('1', '', '', 3, NULL, '2030-12-31', 1e-7);");
    const QString fichier = FDossier.filePath(QStringLiteral("export.csv"));
    EXPECT_EQ(ExporteFichier(FBase, fichier), 4);

    QTemporaryDir autre;
    const QString copie = CheminBaseArticles(autre.path());
    EXPECT_EQ(ImporteFichier(copie, fichier).Crees, 4);
    // The one difference allowed between the two tables. Article 1 has an empty CODEINTERNE and
    // LIBELLE, and 15085078 an empty PROMODU: their "3:|" in the first base becomes "5:|" in the
    // copy, since a CSV field cannot say whether an empty value was NULL.
    QStringList attendu = Table(FBase);
    // An empty text comes back as NULL, which the controller reads alike.
    attendu.replaceInStrings(QStringLiteral("3:|"), QStringLiteral("5:|"));
    EXPECT_EQ(Table(copie), attendu);

    const QString fichier2 = autre.filePath(QStringLiteral("export.csv"));
    EXPECT_EQ(ExporteFichier(copie, fichier2), 4);
    QFile a(fichier), b(fichier2);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray texte = a.readAll();
    // Once through the file, nothing changes any more: the second export is the same byte for
    // byte, although empty texts have meanwhile become NULL.
    EXPECT_EQ(texte, b.readAll());
    EXPECT_TRUE(texte.startsWith(EnteteComplet)) << texte.toStdString();
    // The label is quoted because of the blanks at its ends, which the reading would otherwise
    // drop. The NULL internal code and the three NULL promotion columns are empty fields.
    EXPECT_TRUE(texte.contains("\n2801234000006;;\"  COMT\xC3\x89 AU POIDS  \";0.30000000000000004;;;\n")) << texte.toStdString();
    // Here the quotes are needed for the ";" in the label, and the quotes that belong to it are
    // doubled, which the reading undoes.
    EXPECT_TRUE(texte.contains("\"P\xC3\x82TE \xC3\x80 TARTINER \"\"NOISETTE\"\" ; 400G\";2.49;2024-01-01;2024-01-31 23:59:59;1.99\n")) << texte.toStdString();
}

// What the import could not read back as it is: every such article is named
// and no file is written (an existing one stays as it was).
TEST_F(ImportArticles, ExportRefuseCeQueLImportNeRelirait)
{
    CreeBase(FBase);
    // Article 10 is the only good one; 11 to 16 each have a single fault of a different kind,
    // which makes the 6 of the message. In 16, the byte C3 announces a two-byte UTF-8 character,
    // but 28 cannot be its second byte.
    Execute("INSERT INTO ARTICLE VALUES ('10', NULL, 'BON', 1, NULL, NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('11', NULL, 'SANS PRIX', NULL, NULL, NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('12', NULL, 'PRIX EN TEXTE', 'douze', NULL, NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('13', NULL, 'DEUX' || char(10) || 'LIGNES', 1, NULL, NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('14', NULL, 'DATE', 1, '31/01/2024', NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('15', NULL, 'NEGATIF', -1, NULL, NULL, NULL);"
            // Not UTF-8: it would come back as another text.
            "INSERT INTO ARTICLE VALUES ('16', NULL, CAST(x'43C328' AS TEXT), 1, NULL, NULL, NULL);");
    const QString fichier = FDossier.filePath(QStringLiteral("export.csv"));
    {
        // The block closes this file, and so writes its content out, before the export looks at
        // the same path.
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ancien");
    }
    // A try block rather than EXPECT_THROW, to read the message: it must name every refused
    // article at once, not only the first one met. FAIL leaves the test if nothing was thrown.
    try {
        ExporteFichier(FBase, fichier);
        FAIL() << "export accepté";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("6 article(s) ne peuvent pas s'écrire"))) << e.Message.toStdString();
        for (const char *raison : {"article \"11\" : PVTTC vide", "article \"12\" : PVTTC n'est pas un nombre : \"douze\"",
                                   "article \"13\" : un texte contient un retour à la ligne", "article \"14\" : PROMODU n'est pas une date",
                                   "article \"15\" : PVTTC est négatif", "article \"16\" : LIBELLE n'est pas un texte UTF-8 valide"})
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(raison))) << raison << "\n"
                                                                       << e.Message.toStdString();
    }
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ancien"));
    // Nothing beside the export and the base with its log files.
    QStringList fichiers = QDir(FDossier.path()).entryList(QDir::Files | QDir::Hidden);
    // Takes out the base and the files whose names start with its own. What is left must be the
    // old export alone: a temporary file left behind by the refused export would show here, even a
    // hidden one, as the list includes those.
    fichiers.removeIf([](const QString &Nom) { return Nom.startsWith(QLatin1String("QUILLON_FICHIERS.db")); });
    EXPECT_EQ(fichiers, QStringList{QStringLiteral("export.csv")});
}

// The import reads as it goes: each rejected line is told when it is read, in
// order, and the progress ends at the file's size.
TEST_F(ImportArticles, RejetsEtProgressionAuFilDeLaLecture)
{
    QByteArray contenu = EnteteComplet;
    for (int i = 1; i <= 250; ++i)
        contenu += QByteArray::number(i) + (i % 100 == 0 ? ";;X;;;;\n" : ";;X;1;;;\n");
    std::vector<TRejet> rejets;
    std::vector<qint64> progression;
    TSuiviImport suivi;
    suivi.LignesParProgression = 100;
    suivi.Rejet = [&](const TRejet &r) { rejets.push_back(r); };
    suivi.Progression = [&](qint64 Lus, qint64 Taille, int) {
        // contenu is captured by reference, so the same callback serves both imports: after the
        // replacement below, it expects the new size.
        EXPECT_EQ(Taille, contenu.size());
        progression.push_back(Lus);
    };
    EXPECT_THROW(ImporteFichier(FBase, Fichier(contenu), suivi), EErreur);
    EXPECT_EQ(rejets, (std::vector<TRejet>{{101, QStringLiteral("PVTTC vide")}, {201, QStringLiteral("PVTTC vide")}}));
    EXPECT_FALSE(QFile::exists(FBase)) << "une base créée par un import rejeté doit disparaître";

    // Gives the two bad lines a price, which makes the content two bytes longer. The pattern, with
    // its four separators after the X, does not occur in the good lines.
    contenu.replace(";;X;;;;", ";;X;2;;;");
    // The positions of the rejected import would break the order checked below, since the second
    // file is read from its start again.
    progression.clear();
    // The rejected import left no base, so the 250 articles are all written this time.
    EXPECT_EQ(ImporteFichier(FBase, Fichier(contenu), suivi).Ecrits(), 250);
    // With 250 articles and a step of 100 lines, the progress has to be told during the reading
    // and not just once at the end.
    ASSERT_GE(progression.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progression.begin(), progression.end()));
    // Ends at exactly the size of the file, so that a display based on it reaches 100 %.
    EXPECT_EQ(progression.back(), contenu.size());
}

// A file changes the columns it names and nothing else: a price update keeps
// the internal code and the promotion; a new article gets the columns the
// file lacks empty. The report tells each kind apart.
TEST_F(ImportArticles, LesColonnesNommeesSeulesChangent)
{
    const QByteArray depart = EnteteComplet + "1417620422003;101;PATE A TARTINER;2,49;2024-01-01;2024-01-31;1,99\n"
                                              "15085078;102;CHEWING-GUM;0.80;;;\n";
    // The two starting rows as Table writes them, for the cases that leave one untouched. 2.49
    // reads 2.4900000000000002 because of the seventeen digits.
    const QString avant1 = QStringLiteral("3:1417620422003|3:101|3:PATE A TARTINER|2:2.4900000000000002|3:2024-01-01|3:2024-01-31|2:1.99|");
    const QString avant2 = QStringLiteral("3:15085078|3:102|3:CHEWING-GUM|2:0.80000000000000004|5:|5:|5:|");
    const struct {
        const char *Quoi;
        QByteArray Contenu;
        TBilanEcriture Bilan; // created, changed, unchanged, removed
        // The complete table expected after the import, so that a change to an article the file
        // does not name would be seen too.
        QStringList Table;
    } cas[] = {
        {"prix seul : code interne et promotion gardés",
         "CODEEAN;LIBELLE;PVTTC\n1417620422003;PATE A TARTINER 750G;4.10\n",
         {0, 1, 0, 0},
         {QStringLiteral("3:1417620422003|3:101|3:PATE A TARTINER 750G|2:4.0999999999999996|3:2024-01-01|3:2024-01-31|2:1.99|"), avant2}},
        {"colonnes dans un autre ordre, promotion vidée, code interne gardé",
         "PROMOAU;PVTTC;PROMOTTC;LIBELLE;PROMODU;CODEEAN\n;2.49;;PATE A TARTINER;;1417620422003\n",
         {0, 1, 0, 0},
         {QStringLiteral("3:1417620422003|3:101|3:PATE A TARTINER|2:2.4900000000000002|5:|5:|5:|"), avant2}},
        {"nouvel article : colonnes absentes vides",
         "libelle;pvttc;codeean;promottc\nNOUVEAU;3;1450390000552;2,5\n",
         {1, 0, 0, 0},
         {QStringLiteral("3:1450390000552|5:|3:NOUVEAU|2:3|5:|5:|2:2.5|"), avant1, avant2}},
        {"mêmes valeurs : inchangés",
         EnteteComplet + "1417620422003;101;PATE A TARTINER;2.49;2024-01-01;2024-01-31;1.99\n15085078;102;CHEWING-GUM;0,8;;;\n",
         {0, 0, 2, 0},
         {avant1, avant2}},
        {"code interne changé seul", "CODEEAN;CODEINTERNE;LIBELLE;PVTTC\n15085078;;CHEWING-GUM;0.8\n", {0, 1, 0, 0}, {avant1, QStringLiteral("3:15085078|5:|3:CHEWING-GUM|2:0.80000000000000004|5:|5:|5:|")}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Quoi);
        // A new base for each case, filled with the same two articles: the counts and rows
        // expected do not depend on the cases before it.
        QTemporaryDir dossier;
        const QString base = CheminBaseArticles(dossier.path());
        EXPECT_EQ(ImporteFichier(base, Fichier(depart)), (TBilanEcriture{2, 0, 0, 0}));
        const TBilanImport bilan = ImporteFichier(base, Fichier(c.Contenu));
        // Compares the four counts only. The cast to the base type leaves out what TBilanImport
        // adds, such as the encoding found.
        EXPECT_EQ(static_cast<const TBilanEcriture &>(bilan), c.Bilan)
            << bilan.Crees << " " << bilan.Modifies << " " << bilan.Inchanges << " " << bilan.Supprimes;
        QStringList attendu = c.Table;
        // Table gives the rows in the order of their codes, while the new article is listed first
        // in its case: 1450390000552 belongs between the two others. Each row begins with "3:" and
        // its code, so sorting the texts gives the same order.
        attendu.sort();
        EXPECT_EQ(Table(base), attendu);
    }

    // By internal code when no EAN code matches; nothing for what no article has.
    ImporteFichier(FBase, Fichier(depart));
    // No article has the EAN code 102, but one has it as its internal code, and its EAN code comes
    // back.
    const std::optional<TLigneArticle> garde = LitArticle(FBase, QStringLiteral("102"));
    ASSERT_TRUE(garde);
    EXPECT_EQ(garde->CodeEAN, QStringLiteral("15085078"));
    // A piece of SQL and a wildcard are looked up as plain text: neither may match an article.
    for (const char *absent : {"999", "' OR 1=1 --", "%"})
        EXPECT_FALSE(LitArticle(FBase, QString::fromUtf8(absent))) << absent;
}

// --complet: the file is the whole table, the articles it does not name go,
// in the same transaction. A file without any article would empty the base:
// refused. A rejected line leaves everything, the absent ones included.
TEST_F(ImportArticles, ImportCompletSupprimeLesAbsents)
{
    ImporteFichier(FBase, Fichier(EnteteComplet + "1;I1;A;1;;;\n2;I2;B;2;;;\n3;I3;C;3;;;\n"));
    const QByteArray avant = Empreinte();
    TOptionsImport complet;
    complet.Complet = true;
    for (const QByteArray &refuse : {QByteArray("CODEEAN;LIBELLE;PVTTC\n"), QByteArray("CODEEAN;LIBELLE;PVTTC\n\n\n"),
                                     QByteArray("CODEEAN;LIBELLE;PVTTC\n2;B;2\n4;D;x\n")}) {
        SCOPED_TRACE(refuse.toStdString());
        EXPECT_THROW(ImporteFichier(FBase, Fichier(refuse), {}, complet), EErreur);
        EXPECT_EQ(Empreinte(), avant);
    }
    const TBilanImport bilan = ImporteFichier(FBase, Fichier("CODEEAN;LIBELLE;PVTTC\n2;B;2\n4;D;4\n"), {}, complet);
    // Article 4 is created, 2 is unchanged, 1 and 3 are removed. Article 2 counts as unchanged
    // because the file has no CODEINTERNE column: its code I2 is kept, not emptied.
    EXPECT_EQ(static_cast<const TBilanEcriture &>(bilan), (TBilanEcriture{1, 0, 1, 2}));
    EXPECT_EQ(Table(FBase), (QStringList{QStringLiteral("3:2|3:I2|3:B|2:2|5:|5:|5:|"), QStringLiteral("3:4|5:|3:D|2:4|5:|5:|5:|")}));
}

// Excel writes its CSV in Windows-1252: read as such when a line is not
// UTF-8, and told. A file whose lines mix both encodings cannot be read
// right: refused at the first line that disagrees, nothing written.
TEST_F(ImportArticles, EncodagesDuFichier)
{
    // clang-format off
    const QByteArray entete = "CODEEAN;LIBELLE;PVTTC\r\n";
    // The literal is cut after \xCE because the C that follows is a hexadecimal digit and would be
    // taken into the escape. Byte 80 is the euro sign in Windows-1252, while in ISO 8859-1 it is a
    // control character: the label read back shows which of the two was used.
    const QByteArray creme1252 = "1;CR\xC8ME FRA\xCE" "CHE \x80;1,35\r\n";
    // The same label as above in UTF-8, where È takes two bytes and the euro sign three.
    const QByteArray creme8 = "1;CR\xC3\x88ME FRA\xC3\x8E" "CHE \xE2\x82\xAC;1,35\r\n";
    const QByteArray pain1252 = "2;PAIN \xC0 L'ANCIENNE;2\r\n";
    const QByteArray pain8 = "2;PAIN \xC3\x80 L'ANCIENNE;2\r\n";
    // clang-format on
    const struct {
        const char *Quoi;
        QByteArray Contenu;
        // The encoding asked of the import. Automatique lets the content decide; either of the two
        // others is kept to even if the content disagrees.
        TEncodageCsv Encodage;
        TEncodageLu Lu; // when accepted
        TRejet Rejet;   // when refused (Ligne 0: accepted)
    } cas[] = {
        {"Windows-1252 reconnu", entete + "3;ASCII;1\r\n" + creme1252 + pain1252, TEncodageCsv::Automatique, {TEncodageCsv::Windows1252, 3}, {}},
        {"UTF-8 reconnu", entete + creme8 + pain8, TEncodageCsv::Automatique, {TEncodageCsv::Utf8, 2}, {}},
        {"UTF-8 avec marque", "\xEF\xBB\xBF" + entete + creme8 + pain8, TEncodageCsv::Automatique, {TEncodageCsv::Utf8, 1}, {}},
        {"Windows-1252 imposé", entete + creme1252 + pain1252, TEncodageCsv::Windows1252, {TEncodageCsv::Windows1252, 0}, {}},
        {"UTF-8 puis Windows-1252", entete + creme8 + pain1252, TEncodageCsv::Automatique, {}, {3, QStringLiteral("texte UTF-8 invalide (Windows-1252 ?), alors que la ligne 2 est en UTF-8 : le fichier mélange deux encodages")}},
        {"Windows-1252 puis UTF-8", entete + creme1252 + pain8, TEncodageCsv::Automatique, {}, {3, QStringLiteral("texte en UTF-8, alors que la ligne 2 est en Windows-1252 : le fichier mélange deux encodages")}},
        {"marque UTF-8 puis Windows-1252", "\xEF\xBB\xBF" + entete + creme8 + pain1252, TEncodageCsv::Automatique, {}, {3, QStringLiteral("texte UTF-8 invalide, alors que le fichier commence par la marque d'ordre des octets de l'UTF-8")}},
        {"UTF-8 imposé", entete + creme1252 + pain1252, TEncodageCsv::Utf8, {}, {2, QStringLiteral("texte UTF-8 invalide")}},
        {"marque UTF-8 et Windows-1252 imposé", "\xEF\xBB\xBF" + entete + creme8, TEncodageCsv::Windows1252, {}, {1, QStringLiteral("le fichier commence par la marque d'ordre des octets de l'UTF-8")}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Quoi);
        QTemporaryDir dossier;
        const QString base = CheminBaseArticles(dossier.path());
        std::vector<TRejet> rejets;
        TSuiviImport suivi;
        suivi.Rejet = [&](const TRejet &r) { rejets.push_back(r); };
        TOptionsImport options;
        options.Encodage = c.Encodage;
        // The line number tells both kinds of case apart: rejections are numbered from 1, so 0
        // means that the file must be accepted.
        if (c.Rejet.Ligne > 0) {
            EXPECT_THROW(ImporteFichier(base, Fichier(c.Contenu), suivi, options), EErreur);
            // Only the first rejection is compared, as it is the one that names the line where the
            // encodings disagree; there must be one before it is indexed.
            ASSERT_FALSE(rejets.empty());
            EXPECT_EQ(rejets[0].Ligne, c.Rejet.Ligne);
            // The start of the reason is enough: a case may give just its fixed part.
            EXPECT_TRUE(rejets[0].Raison.startsWith(c.Rejet.Raison)) << rejets[0].Raison.toStdString();
            EXPECT_FALSE(QFile::exists(base));
            continue;
        }
        const TBilanImport bilan = ImporteFichier(base, Fichier(c.Contenu), suivi, options);
        EXPECT_TRUE(rejets.empty()) << rejets[0].Raison.toStdString();
        EXPECT_EQ(bilan.Lu.Encodage, c.Lu.Encodage);
        EXPECT_EQ(bilan.Lu.Ligne, c.Lu.Ligne);
        // The expected label is the same for all the accepted files, whichever encoding their
        // bytes were in.
        EXPECT_EQ(LitArticle(base, QStringLiteral("1"))->Libelle, QStringLiteral("CRÈME FRAÎCHE €"));
        EXPECT_EQ(LitArticle(base, QStringLiteral("2"))->Libelle, QStringLiteral("PAIN À L'ANCIENNE"));
    }
}

TEST_F(ImportArticles, FichierRejeteLaisseLaBaseIntacte)
{
    ImporteFichier(FBase, Fichier(EnteteComplet + "1417620422003;101;PATE A TARTINER;2,49;;;\n"));
    const QByteArray avant = Empreinte();

    try {
        ImporteFichier(FBase, Fichier(EnteteComplet + "1417620422003;101;AUTRE;9;;;\n"
                                                      "1490112637925;;X;douze;;;\n"
                                                      "1450390000552;;Y;1;2024-02-30;;\n"));
        FAIL() << "import accepté";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("2 ligne(s) rejetée(s)"))) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.contains(QStringLiteral("ligne 3 : PVTTC n'est pas un prix : \"douze\""))) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.contains(QStringLiteral("ligne 4 : PROMODU n'est pas une date"))) << e.Message.toStdString();
    }
    EXPECT_EQ(Empreinte(), avant);
    EXPECT_EQ(LitArticle(FBase, QStringLiteral("1417620422003"))->Libelle, QStringLiteral("PATE A TARTINER"));
}

// A write refused by the database halfway leaves none of the file's lines.
TEST_F(ImportArticles, EchecEnCoursDEcritureAnnuleTout)
{
    CreeBase(FBase);
    // Makes SQLite itself refuse one article, at a point where the line has been read and found
    // good, so the failure comes from the writing and not from the CSV.
    Execute("CREATE TRIGGER REFUS BEFORE INSERT ON ARTICLE WHEN NEW.CODEEAN = '666' BEGIN SELECT RAISE(ABORT, 'refus'); END");
    // The failure is the base's, not a line's: told once, the reading
    // stopped there, no line listed as rejected.
    std::vector<TRejet> rejets;
    TSuiviImport suivi;
    suivi.Rejet = [&](const TRejet &r) { rejets.push_back(r); };
    try {
        // Article 1 is written before the failure on 666. The bad price of 668 comes after it: if
        // the reading went on, that line would be told as rejected.
        ImporteFichier(FBase, Fichier(EnteteComplet + "1;;A;1;;;\n666;;B;1;;;\n667;;C;1;;;\n668;;D;x;;;\n"), suivi);
        FAIL() << "import accepté";
    } catch (const EErreur &e) {
        // The whole message is compared: the article, the text given by SQLite, and the fact that
        // nothing was kept.
        EXPECT_EQ(e.Message, QStringLiteral("Impossible d'écrire l'article 666 : refus ; rien n'a été importé"));
    }
    EXPECT_TRUE(rejets.empty()) << rejets[0].Raison.toStdString();
    // Article 1 had gone through before the failure, so only undoing the whole transaction makes
    // it absent.
    EXPECT_FALSE(LitArticle(FBase, QStringLiteral("1")));
}

// A file that changes while it is read (a back office's export still being
// written, or written again in place) would be imported in part; with
// --complet the articles of the part not read would be removed. Refused,
// the base left as it was.
TEST_F(ImportArticles, FichierModifiePendantLaLecture)
{
    QByteArray contenu = EnteteComplet;
    for (int i = 1; i <= 50; ++i)
        contenu += QByteArray::number(i) + ";;X;1;;;\n";
    // The base already holds the 50 articles: with the complete import below, a file read only in
    // part would remove the others.
    ImporteFichier(FBase, Fichier(contenu));
    const QByteArray avant = Empreinte();
    const struct {
        const char *Quoi;
        // Receives the file opened a second time, for writing, while the import is reading it
        // through its own handle.
        std::function<void(QFile &)> Modifie;
    } cas[] = {
        {"tronqué", [](QFile &f) { f.resize(EnteteComplet.size() + 10); }},
        {"complété", [](QFile &f) { f.write("51;;Y;1;;;\n"); }},
        {"réécrit à la même taille",
         [](QFile &f) {
             // Leaves the access time alone and sets the modification time to one second after the
             // epoch. Neither the size nor the content changes, so this case can be noticed only
             // by the date of the file.
             const struct timespec dates[2] = {{0, UTIME_OMIT}, {1, 0}};
             ::futimens(f.handle(), dates);
         }},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Quoi);
        const QString chemin = Fichier(contenu);
        TSuiviImport suivi;
        // A short step, so that the progress is first told while lines are still to be read: this
        // callback is the test's way into the middle of the reading.
        suivi.LignesParProgression = 10;
        bool modifie = false;
        suivi.Progression = [&](qint64, qint64, int) {
            // The file is changed once, at the first call; the later calls must not append or cut
            // again.
            if (modifie)
                return;
            modifie = true;
            QFile f(chemin);
            // Append keeps the content and sends each write to the end of the file, which the
            // added article needs. The cut goes to the header plus 10 bytes, exactly the length of
            // the first line "1;;X;1;;;" and its newline: what remains is a well-formed file of
            // one article, with no broken line to give it away.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Append));
            c.Modifie(f);
        };
        TOptionsImport complet;
        complet.Complet = true;
        try {
            ImporteFichier(FBase, chemin, suivi, complet);
            FAIL() << "import accepté";
        } catch (const EErreur &e) {
            EXPECT_TRUE(e.Message.contains(QStringLiteral("a changé pendant sa lecture"))) << e.Message.toStdString();
        }
        // Makes sure that the change took place during the import; without it the case would prove
        // nothing.
        EXPECT_TRUE(modifie);
        EXPECT_EQ(Empreinte(), avant);
    }
}

// A path to something that is not an article base is refused saying what
// it is, the file left as it was.
TEST_F(ImportArticles, BaseIllisibleEstSignalee)
{
    const struct {
        const char *Quoi;
        // Puts a file at FBase that is not an article base. It runs after the previous case's file
        // has been removed and before the state to compare is taken.
        std::function<void()> Prepare;
        const char *Raison;
        bool FichierSQLite; // compared by its rows: the import puts an existing base in write-ahead-log mode first
    } cas[] = {
        {"pas une base SQLite",
         [&] {
             QFile f(FBase);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         },
         "ce fichier n'est pas une base SQLite", false},
        {"table ARTICLE d'un autre programme", [&] { Execute("CREATE TABLE ARTICLE(CODEEAN TEXT, LIBELLE TEXT); INSERT INTO ARTICLE VALUES('9', 'X')"); },
         "la table ARTICLE de cette base n'a pas la colonne CODEINTERNE", true},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Quoi);
        QFile::remove(FBase);
        c.Prepare();
        const bool sqlite = c.FichierSQLite;
        // Bytes are compared for the file that is not SQLite, since its rows cannot be read, and
        // rows for the one that is.
        const QByteArray avant = sqlite ? QByteArray() : Empreinte();
        const QStringList rangees = sqlite ? Table(FBase) : QStringList();
        // The import and the lookup open the base separately, so both must refuse it, and with the
        // same reason. std::function gives the two lambdas a common type, which the list needs.
        for (const std::function<void()> &action : std::initializer_list<std::function<void()>>{
                 [&] { ImporteFichier(FBase, Fichier(EnteteComplet + "1;;A;1;;;\n")); }, [&] { LitArticle(FBase, QStringLiteral("1")); }}) {
            try {
                action();
                // Unlike FAIL, this does not leave the test: the second action and the comparison
                // below still run.
                ADD_FAILURE() << "accepté";
            } catch (const EErreur &e) {
                EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.Raison))) << e.Message.toStdString();
            }
        }
        if (sqlite)
            EXPECT_EQ(Table(FBase), rangees);
        else
            EXPECT_EQ(Empreinte(), avant);
    }
    EXPECT_THROW(ImporteFichier(FBase, FDossier.filePath(QStringLiteral("absent.csv"))), EErreur);
}

// The cases run in order on one base and build on each other: created, filled, read, replaced by a
// complete import, then emptied by a removal. A case inserted or moved changes what the following
// ones find.
TEST_F(ImportArticles, LigneDeCommande)
{
    // Runs the tool in the test's own process. The two streams are destroyed as the lambda
    // returns, which flushes them: the caller's strings are complete only after the call.
    const auto lance = [](const QStringList &arguments, QString &sortie, QString &erreurs) {
        QTextStream s(&sortie);
        QTextStream e(&erreurs);
        return ExecuteOutilArticles(arguments, s, e);
    };
    const QString csv = Fichier("CODEEAN;LIBELLE;PVTTC\n1421090063127;CRÈME FRAÎCHE;1,35\n");
    // Excel's CSV: Windows-1252, CR LF.
    const QString excel = Fichier("CODEEAN;LIBELLE;PVTTC\r\n2000000000077;P\xC2TE \xC0 TARTINER;3,49\r\n");
    const struct {
        QStringList Arguments;
        // The expected exit code: 0 when the command is done, 1 when it was understood but failed,
        // as for an absent article or file, and 2 when the command line itself is wrong.
        int Code;
        std::string Texte; // in the output or the errors
    } cas[] = {
        {{QStringLiteral("cree"), FDossier.path()}, 0, "Base des articles prête"},
        {{QStringLiteral("importe"), FDossier.path(), csv}, 0, "1 article(s) importé(s)"},
        {{QStringLiteral("affiche"), FDossier.path(), QStringLiteral("1421090063127")}, 0, "Libellé      : CRÈME FRAÎCHE"},
        {{QStringLiteral("affiche"), FBase, QStringLiteral("1421090063127")}, 0, "Prix TTC     : 1.35"},
        {{QStringLiteral("affiche"), FDossier.path(), QStringLiteral("1")}, 1, "Aucun article sous le code \"1\""},
        {{QStringLiteral("affiche"), FDossier.filePath(QStringLiteral("absent")), QStringLiteral("1")}, 1, "est introuvable"},
        {{QStringLiteral("importe"), FDossier.path()}, 2, "Usage incorrect"},
        {{QStringLiteral("supprime"), FDossier.path()}, 2, "Usage incorrect"},
        {{QStringLiteral("exporte"), FDossier.path(), FDossier.filePath(QStringLiteral("sortie.csv"))}, 0, "1 article(s) exporté(s)"},
        {{QStringLiteral("exporte"), FDossier.filePath(QStringLiteral("absent")), FDossier.filePath(QStringLiteral("x.csv"))}, 1, "est introuvable"},
        {{QStringLiteral("exporte"), FDossier.path()}, 2, "Usage incorrect"},
        // A line without end: refused without holding it in memory.
        {{QStringLiteral("importe"), FDossier.path(), QStringLiteral("/dev/zero")}, 1, "ligne 1 : ligne de plus de 1 Mo"},
        {{QStringLiteral("affiche"), FDossier.path(), QStringLiteral("1421090063127")}, 0, "Libellé      : CRÈME FRAÎCHE"},
        {{QStringLiteral("importe"), FDossier.path(), csv}, 0, ": 0 créé(s), 0 modifié(s), 1 inchangé(s), 0 supprimé(s)\n"},
        {{QStringLiteral("importe"), FDossier.path(), csv, QStringLiteral("--encodage"), QStringLiteral("latin9")}, 2, "--encodage attend utf-8 ou windows-1252 (et non \"latin9\")"},
        {{QStringLiteral("importe"), FDossier.path(), csv, QStringLiteral("--encodage")}, 2, "--encodage attend utf-8 ou windows-1252\n"},
        {{QStringLiteral("importe"), FDossier.path(), csv, QStringLiteral("--encodage=cp850")}, 2, "--encodage attend utf-8 ou windows-1252 (et non \"cp850\")"},
        {{QStringLiteral("importe"), FDossier.path(), FDossier.path()}, 1, "est un dossier, pas un fichier d'articles"},
        {{QStringLiteral("importe"), FDossier.path(), Fichier(QByteArray("\xFF\xFE"
                                                                         "C\0O\0D\0",
                                                                         8))},
         1,
         "ligne 1 : le fichier est en UTF-16"},
        {{QStringLiteral("importe"), FDossier.path(), csv, QStringLiteral("--complete")}, 2, "Usage incorrect : option inconnue \"--complete\""},
        {{QStringLiteral("importe"), FDossier.path(), csv, QStringLiteral("--complet"), QStringLiteral("--complet")}, 2, "Usage incorrect : option répétée \"--complet\""},
        {{QStringLiteral("importe"), FDossier.path(), excel, QStringLiteral("--encodage=UTF-8")}, 1, "ligne 2 : texte UTF-8 invalide"},
        {{QStringLiteral("importe"), QStringLiteral("--complet"), FDossier.path(), excel}, 0, "1 article(s) importé(s) dans " + FBase.toStdString() + " : 1 créé(s), 0 modifié(s), 0 inchangé(s), 1 supprimé(s)\n"
                                                                                                                                                      "Fichier lu en Windows-1252 : sa ligne 2 n'est pas de l'UTF-8"},
        {{QStringLiteral("affiche"), FDossier.path(), QStringLiteral("2000000000077")}, 0, "Libellé      : PÂTE À TARTINER"},
        {{QStringLiteral("affiche"), FDossier.path(), QStringLiteral("1421090063127")}, 1, "Aucun article sous le code \"1421090063127\""},
        {{QStringLiteral("supprime"), FDossier.path(), QStringLiteral("2000000000077"), QStringLiteral("999")}, 1, "Aucun article sous le(s) code(s) EAN \"999\" : rien n'a été supprimé"},
        {{QStringLiteral("affiche"), FDossier.path(), QStringLiteral("2000000000077")}, 0, "Code EAN     : 2000000000077"},
        {{QStringLiteral("supprime"), FDossier.path(), QStringLiteral("2000000000077"), QStringLiteral("2000000000077")}, 0, "1 article(s) supprimé(s)"},
        {{QStringLiteral("affiche"), FDossier.path(), QStringLiteral("2000000000077")}, 1, "Aucun article sous le code"},
        {{QStringLiteral("supprime"), FDossier.filePath(QStringLiteral("absent")), QStringLiteral("1")}, 1, "est introuvable"},
        {{QStringLiteral("importe"), FDossier.path(), FDossier.filePath(QStringLiteral("absent.csv"))}, 1, "\" : le fichier n'existe pas"},
        {{QStringLiteral("importe"), FDossier.path(), FDossier.filePath(QStringLiteral("absent/a.csv"))}, 1, "absent\" n'existe pas"},
        {{QStringLiteral("exporte"), FDossier.path(), FDossier.filePath(QStringLiteral("absent/a.csv"))}, 1, "absent\" n'existe pas"},
        // A usage error: its reason and one line of hint, not the whole help.
        {{QStringLiteral("importe"), FDossier.path()}, 2, "Usage incorrect : tarivue-articles importe BASE FICHIER.csv [--complet] [--encodage ENC] (tarivue-articles --aide pour l'aide)\n"},
        {{QStringLiteral("improte"), FDossier.path(), csv}, 2, "Usage incorrect : commande inconnue \"improte\""},
        {{}, 2, "Usage incorrect : une commande manque"},
        {{QStringLiteral("--aide")}, 0, "Usage :"},
        {{QStringLiteral("-h")}, 0, "tarivue-articles exporte BASE"},
        {{QStringLiteral("--version")}, 0, "tarivue-articles 1."},
        {{QStringLiteral("-X")}, 2, "Usage incorrect : option inconnue \"-X\" (tarivue-articles --aide pour l'aide)\n"},
        {{QStringLiteral("importe"), FDossier.path(), csv, QStringLiteral("--verbose")}, 2, "Usage incorrect : option inconnue \"--verbose\" (tarivue-articles --aide pour l'aide)\n"},
        {{QStringLiteral("efface"), FDossier.path()}, 2, "Usage incorrect : commande inconnue \"efface\""},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        QString sortie;
        QString erreurs;
        EXPECT_EQ(lance(c.Arguments, sortie, erreurs), c.Code);
        // The two outputs are searched together, so a case does not say which of them carries the
        // text.
        EXPECT_TRUE((sortie + erreurs).contains(QString::fromStdString(c.Texte))) << (sortie + erreurs).toStdString();
        // A usage error must stay short enough for its reason to be seen: at most two line ends in
        // the errors, where the full help would take more.
        if (c.Code == 2) {
            EXPECT_LE(erreurs.count(QLatin1Char('\n')), 2) << erreurs.toStdString();
        }
    }
}

// The export to a pipe or a device that exists writes into it, rather than
// replacing it by a regular file nobody reads.
TEST_F(ImportArticles, ExportVersUnTube)
{
    ImporteFichier(FBase, Fichier(EnteteComplet + "1;I;A;1;;;\n"));
    const QByteArray tube = QFile::encodeName(FDossier.filePath(QStringLiteral("tube")));
    ASSERT_EQ(::mkfifo(tube.constData(), 0600), 0);
    // The reader there first, so that the export's opening does not wait.
    const int lecteur = ::open(tube.constData(), O_RDONLY | O_NONBLOCK);
    // Opened without blocking, so this returns although nobody writes to the pipe yet; a normal
    // opening would wait for a writer, which in this single thread would never come.
    ASSERT_GE(lecteur, 0);
    // The writing ends before anything is read, as both are done by this thread. That works
    // because the text, 70 bytes with its header, fits in the pipe's own buffer; a large export
    // would wait here for a reader.
    EXPECT_EQ(ExporteFichier(FBase, QFile::decodeName(tube)), 1);
    char tampon[4096];
    const ssize_t n = ::read(lecteur, tampon, sizeof tampon);
    ::close(lecteur);
    // read returns -1 on failure, and a negative length would make QByteArray look for a final
    // zero in a buffer that was not filled; 0 gives an empty array, and the comparison simply
    // fails.
    EXPECT_EQ(QByteArray(tampon, std::max<ssize_t>(n, 0)), EnteteComplet + "1;I;A;1;;;\n");
    struct stat etat {};
    ASSERT_EQ(::stat(tube.constData(), &etat), 0);
    // The path must still be a pipe: an export written beside it and then renamed over it would
    // have left a regular file there.
    EXPECT_TRUE(S_ISFIFO(etat.st_mode));
}
// The export's target is never the base itself, or one of its log files,
// whatever path names it: the base stays as it was.
TEST_F(ImportArticles, ExportRefuseSaPropreBase)
{
    ImporteFichier(FBase, Fichier(EnteteComplet + "1;;A;1;;;\n"));
    const QString lien = FDossier.filePath(QStringLiteral("lien.db"));
    const QString dur = FDossier.filePath(QStringLiteral("dur.csv"));
    ASSERT_TRUE(QFile::link(FBase, lien));
    // A hard link is the same file under another name, with nothing in its path that leads to the
    // base: only the identity of the file can tell it.
    ASSERT_EQ(::link(QFile::encodeName(FBase).constData(), QFile::encodeName(dur).constData()), 0);
    // Needed for the path that goes up and comes back down through the folder's own name, which is
    // chosen at random for each run.
    const QString nomDossier = QDir(FDossier.path()).dirName();
    const QByteArray avant = Empreinte();
    for (const QString &cible : {FBase, FDossier.filePath(QStringLiteral("./QUILLON_FICHIERS.db")),
                                 FDossier.filePath(QStringLiteral("../%1/QUILLON_FICHIERS.db").arg(nomDossier)), lien, dur,
                                 FBase + QStringLiteral("-wal"), FBase + QStringLiteral("-journal")}) {
        SCOPED_TRACE(cible.toStdString());
        QString sortie;
        QString erreurs;
        QTextStream s(&sortie);
        QTextStream e(&erreurs);
        EXPECT_EQ(ExecuteOutilArticles({QStringLiteral("exporte"), FDossier.path(), cible}, s, e), 1);
        EXPECT_TRUE(erreurs.contains(QStringLiteral("est la base des articles elle-même"))) << erreurs.toStdString();
        EXPECT_EQ(Empreinte(), avant);
    }
    // The names of the log files are refused even when there is no such file, and the attempt must
    // not have created one.
    EXPECT_FALSE(QFile::exists(FBase + QStringLiteral("-journal")));
    EXPECT_TRUE(LitArticle(FBase, QStringLiteral("1")));
}

// What the base holds is printed with its control characters written out:
// a label cannot clear or recolour the terminal.
TEST_F(ImportArticles, AfficheEchappeLesCaracteresDeControle)
{
    CreeBase(FBase);
    // Put in by SQL, since the import rejects control characters. 27 is 1B, 7 is 07, 13 is 0D, and
    // 155 is 9B, which lies beyond ASCII: escaping only the characters below 32 would let it
    // through.
    Execute("INSERT INTO ARTICLE VALUES ('1', 'I' || char(155), 'A' || char(27) || '[2J' || char(7) || 'B', 1, '2024' || char(13), NULL, NULL)");
    QString sortie;
    QString erreurs;
    QTextStream s(&sortie);
    QTextStream e(&erreurs);
    EXPECT_EQ(ExecuteOutilArticles({QStringLiteral("affiche"), FBase, QStringLiteral("1")}, s, e), 0);
    // The streams still exist here and may hold text back, so they are flushed before the strings
    // are looked at.
    s.flush();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Libellé      : A<1B>[2J<07>B\n"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Code interne : I<9B>\n"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Promo du     : 2024<0D>\n"))) << sortie.toStdString();
    // The code typed on the command line is repeated in the error message, so it needs the same
    // treatment as what comes from the base.
    EXPECT_EQ(ExecuteOutilArticles({QStringLiteral("affiche"), FBase, QStringLiteral("\x1b]0;titre\x07")}, s, e), 1);
    e.flush();
    EXPECT_TRUE(erreurs.contains(QStringLiteral("\"<1B>]0;titre<07>\""))) << erreurs.toStdString();
}

// The demo shop's file must import as it stands (its promotion dates are
// filled in by the demo script) and carry valid EAN codes.
TEST(DemoArticles, FichierImportableEtCodesValides)
{
    QFile fichier(QStringLiteral(QUILLON_SOURCE_DIR "/demo/articles.csv"));
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    QString texte = QString::fromUtf8(fichier.readAll());
    // The dates of the file are marks such as {J+3}; each becomes one fixed day, without which the
    // reading would reject the line for its date.
    texte.replace(QRegularExpression(QStringLiteral("\\{J[-+0-9]*\\}")), QStringLiteral("2024-06-15"));
    const TLecture a = LitCsv(texte.toUtf8());
    ASSERT_TRUE(a.Rejets.empty()) << a.Rejets[0].Ligne << " : " << a.Rejets[0].Raison.toStdString();
    EXPECT_GE(a.Articles.size(), 20u);
    for (const TLigneArticle &article : a.Articles) {
        QString code = article.CodeEAN;
        // Works on a copy, so that the code with its recomputed last digit can be compared with
        // the one in the file. For 2112345000008, the first twelve digits weighted 1 and 3 in turn
        // add up to 32, and 8 is what is missing to reach 40.
        EanCalculeDernierDigit(code, TPreferences{});
        EXPECT_EQ(code, article.CodeEAN) << "clé EAN fausse";
        // Invented codes only: the in-store range (2...), never a real
        // product's code.
        EXPECT_TRUE(article.CodeEAN.startsWith(QLatin1Char('2'))) << article.CodeEAN.toStdString();
    }
}

// The demo shop set up as the package sets a dossier up: the template
// PREFERENCES.INI (labels in euros) in a folder "$DEMO" of a suite base
// folder. `affiche` finds what a kiosk finds, by the controller's own lookup:
// weight and price labels, the search mode of Quillon_Borne.ini.
TEST(DemoArticles, AfficheCommeLaBorne)
{
    // The promotions of the file run on the day the test puts today.
    const THorlogeFixe horloge(QDateTime(QDate(2024, 6, 15), QTime(12, 0)));
    QTemporaryDir suite;
    const QString dossier = suite.filePath(QStringLiteral("$DEMO"));
    ASSERT_TRUE(QDir().mkpath(dossier));
    const QString preferences = dossier + QStringLiteral("/PREFERENCES.INI");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_SOURCE_DIR "/paquet/PREFERENCES.INI"), preferences));
    QFile demo(QStringLiteral(QUILLON_SOURCE_DIR "/demo/articles.csv"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    QString texte = QString::fromUtf8(demo.readAll());
    // Beginnings and ends of promotions all become 15 June, so each promotion lasts that one day:
    // running at the noon set above, over at midnight on the 16th, which one case below uses.
    texte.replace(QRegularExpression(QStringLiteral("\\{J[-+0-9]*\\}")), QStringLiteral("2024-06-15"));
    const QString csv = suite.filePath(QStringLiteral("articles.csv"));
    QFile fichier(csv);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(texte.toUtf8());
    // Closed by hand because the import opens the same path next, while this object lives until
    // the end of the test.
    fichier.close();
    ImporteFichier(CheminBaseArticles(dossier), csv);

    // Replaces the whole file: opening it for writing only drops the former content, so a case
    // that writes PREFERENCES.INI leaves none of the template's settings.
    const auto ecrit = [](const QString &Chemin, const QByteArray &Contenu) {
        QFile f(Chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Contenu);
    };
    // Lies in the folder above the dossier. It does not exist for the first cases, which shows the
    // lookup used without it: the EAN code first, then the internal code.
    const QString parametres = suite.filePath(QStringLiteral("Quillon_Borne.ini"));
    // A weight label carries the article and the weight: in 2801234005001, after 28 come 01234 for
    // the article, then 00500 for 0.500 kg. The article is filed as 2801234000006, with zeros for
    // the weight and its own last digit, and at 24.90 a kilo it costs 12.45. A price label works
    // alike: 00110 in 2112345001104 is 1.10.
    const struct {
        const char *Quoi;
        // What it changes lasts for the cases after it: once moved, the clock stays on 16 June,
        // and the files written stay in place. The order of the cases therefore matters.
        std::function<void()> Prepare;
        const char *Code;
        int Sortie;
        std::vector<const char *> Textes;
    } cas[] = {
        {"étiquette poids", {}, "2801234005001", 0, {"Étiquette    : poids de 0.500 kg\n", "Code EAN     : 2801234000006\n", "Prix TTC     : 24.90\n", "À la borne   : 12.45\n"}},
        {"étiquette poids, article en promotion", {}, "2809012001009", 0, {"Code EAN     : 2809012000002\n", "Prix promo   : 14.90\n", "À la borne   : 1.75, en promotion 1.49\n"}},
        {"étiquette poids, promotion finie", [] { Horloge::Remplace([] { return QDateTime(QDate(2024, 6, 16), QTime(0, 0)); }); }, "2809012001009", 0, {"À la borne   : 1.75\n"}},
        {"étiquette prix en euros", {}, "2112345001104", 0, {"Étiquette    : prix de 1.10 euros\n", "Code EAN     : 2112345000008\n", "À la borne   : 1.10\n"}},
        {"étiquette prix, second radical", {}, "2200012012505", 0, {"Code EAN     : 2200012000007\n", "À la borne   : 12.50\n"}},
        {"étiquette poids d'un article absent", {}, "2899999005008", 1, {"Aucun article sous le code \"2899999005008\" (étiquette : poids de 0.500 kg ; article cherché sous le code EAN 2899999000003)"}},
        {"code interne, sans Quillon_Borne.ini : EAN puis code interne", {}, "10015", 0, {"Code EAN     : 20001070\n"}},
        {"recherche stricte par code EAN", [&] { ecrit(parametres, "[BORNE PRIX]\r\nTYPE RECHERCHE=0\r\n"); }, "10015", 1, {"Aucun article sous le code \"10015\" (recherche par code EAN)"}},
        {"recherche par code interne", [&] { ecrit(parametres, "[BORNE PRIX]\r\nTYPE RECHERCHE=1\r\n"); }, "10015", 0, {"Libellé      : CHEWING-GUM MENTHE\n"}},
        {"étiquette prix en francs, sans devise", [&] { ecrit(preferences, "[COMMUN]\r\nRADICAL_CODE_PRIX01=21\r\n"); }, "2112345001104", 0, {"Étiquette    : prix de 1.10 francs, soit 0.17 euros\n", "À la borne   : 0.17\n"}},
        {"devise inconnue", [&] { ecrit(preferences, "[COMMUN]\r\nRADICAL_CODE_PRIX01=21\r\nDEVISE_CODE_PRIX=EUROS!\r\n"); }, "2112345001104", 1, {"Le paramètre \"DEVISE_CODE_PRIX\" vaut \"EUROS!\""}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Quoi);
        // Several cases have nothing to prepare and leave this empty; calling an empty
        // std::function throws.
        if (c.Prepare)
            c.Prepare();
        QString sortie;
        QString erreurs;
        QTextStream s(&sortie);
        QTextStream e(&erreurs);
        EXPECT_EQ(ExecuteOutilArticles({QStringLiteral("affiche"), dossier, QString::fromLatin1(c.Code)}, s, e), c.Sortie);
        s.flush();
        e.flush();
        // A case may expect several fragments, and all must be there: the label as decoded, the
        // article found and the price shown at the kiosk.
        for (const char *t : c.Textes)
            EXPECT_TRUE((sortie + erreurs).contains(QString::fromUtf8(t))) << t << "\n"
                                                                           << (sortie + erreurs).toStdString();
    }
}
} // namespace
