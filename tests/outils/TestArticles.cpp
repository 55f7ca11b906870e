// The article tool: reading the CSV file, all-or-nothing import, lookup.

#include "Erreur.h"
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

#include <unistd.h>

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

TLecture LitCsv(const QByteArray &Contenu)
{
    TLecture lecture;
    QBuffer tampon;
    tampon.setData(Contenu);
    tampon.open(QIODevice::ReadOnly);
    ParcourtCsv(
        tampon, [&](int, const TLigneArticle &a) { lecture.Articles.push_back(a); },
        [&](const TRejet &r) { lecture.Rejets.push_back(r); });
    return lecture;
}

TEST(LectureCsv, LitColonnesDansToutOrdreVirgulesEtGuillemets)
{
    // clang-format off
    const QByteArray csv = "\xEF\xBB\xBF" "libelle ; PVTTC;CodeEan;PROMOTTC;PROMODU;PROMOAU\r\n"
                           // clang-format on
                           "\"CR\xC3\x88ME ; \"\"ENTI\xC3\x88RE\"\"\";1,35;1421090063127;;;\r\n"
                           "\r\n"
                           "BAGUETTE;0.95; 2112345000008 ;0,80;2024-03-01;2024-03-31 23:59:59\r\n";
    const TLecture a = LitCsv(csv);
    ASSERT_TRUE(a.Rejets.empty()) << a.Rejets[0].Raison.toStdString();
    ASSERT_EQ(a.Articles.size(), 2u);
    EXPECT_EQ(a.Articles[0].CodeEAN, QStringLiteral("1421090063127"));
    EXPECT_EQ(a.Articles[0].Libelle, QStringLiteral("CRÈME ; \"ENTIÈRE\""));
    EXPECT_EQ(a.Articles[0].PVTTC, 1.35);
    EXPECT_EQ(a.Articles[0].PromoTTC, std::nullopt);
    EXPECT_TRUE(a.Articles[0].PromoDu.isEmpty());
    EXPECT_TRUE(a.Articles[0].CodeInterne.isEmpty());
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
    const struct {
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
        {"1;I;\xC3\x28;1;;;", "texte UTF-8 invalide"},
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
        EXPECT_TRUE(a.Rejets[0].Raison.contains(QString::fromUtf8(c.Raison))) << a.Rejets[0].Raison.toStdString();
        EXPECT_EQ(a.Articles.size(), 2u);
    }
}

// Blanks outside quotes go, blanks inside stay: a label may begin or end
// with one.
TEST(LectureCsv, BlancsEntreGuillemetsGardes)
{
    const TLecture a = LitCsv(EnteteComplet + "  12 ;\" I 1 \"; \"  DEUX  \"ESPACES ;1;;;\"\"\n");
    ASSERT_TRUE(a.Rejets.empty()) << a.Rejets[0].Raison.toStdString();
    ASSERT_EQ(a.Articles.size(), 1u);
    EXPECT_EQ(a.Articles[0].CodeEAN, QStringLiteral("12"));
    EXPECT_EQ(a.Articles[0].CodeInterne, QStringLiteral(" I 1 "));
    EXPECT_EQ(a.Articles[0].Libelle, QStringLiteral("  DEUX  ESPACES"));
    EXPECT_TRUE(a.Articles[0].PromoTTC == std::nullopt);
}

TEST(LectureCsv, EnteteInvalideRejetteLeFichier)
{
    const struct {
        QByteArray Contenu;
        const char *Raison;
    } cas[] = {
        {"", "la ligne d'en-tête manque"},
        {"\n\n", "la ligne d'en-tête manque"},
        {"CODEEAN;LIBELLE;PVTTC;PRIX\n1;A;1;2\n", "colonne inconnue \"PRIX\""},
        {"CODEEAN;PVTTC\n1;1\n", "colonne LIBELLE manquante"},
        {"CODEEAN;LIBELLE;PVTTC;LIBELLE\n1;A;1;B\n", "colonne LIBELLE en double"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Raison);
        const TLecture a = LitCsv(c.Contenu);
        ASSERT_EQ(a.Rejets.size(), 1u);
        EXPECT_EQ(a.Rejets[0].Ligne, 1);
        EXPECT_TRUE(a.Rejets[0].Raison.contains(QString::fromUtf8(c.Raison))) << a.Rejets[0].Raison.toStdString();
        EXPECT_TRUE(a.Articles.empty());
    }
}

class ImportArticles : public ::testing::Test
{
protected:
    QString Fichier(const QByteArray &Contenu)
    {
        const QString chemin = FDossier.filePath(QStringLiteral("articles%1.csv").arg(++FNumero));
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Contenu);
        return chemin;
    }

    QByteArray Empreinte() const
    {
        QFile f(FBase);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }

    void Execute(const char *Sql) const
    {
        sqlite3 *base = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(FBase).constData(), &base), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(base, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(base);
        sqlite3_close(base);
    }

    // Every row of a base with the type of each value, by EAN code.
    static QStringList Table(const QString &Base)
    {
        QStringList lignes;
        sqlite3 *base = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(Base).constData(), &base, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *r = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(base, "SELECT * FROM ARTICLE ORDER BY CODEEAN", -1, &r, nullptr), SQLITE_OK) << sqlite3_errmsg(base);
        while (r && sqlite3_step(r) == SQLITE_ROW) {
            QString ligne;
            for (int k = 0; k < sqlite3_column_count(r); ++k) {
                const int type = sqlite3_column_type(r, k);
                ligne += QStringLiteral("%1:%2|").arg(type).arg(type == SQLITE_FLOAT ? QString::number(sqlite3_column_double(r, k), 'g', 17)
                                                                                     : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(r, k))));
            }
            lignes << ligne;
        }
        sqlite3_finalize(r);
        sqlite3_close(base);
        return lignes;
    }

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
        EXPECT_THROW(ImporteFichier(FBase, Fichier(c.Contenu), suivi), EErreur);
        ASSERT_EQ(rejets.size(), 1u);
        EXPECT_EQ(rejets[0].Ligne, c.Rejet.Ligne);
        EXPECT_EQ(rejets[0].Raison.toStdString(), c.Rejet.Raison.toStdString());
        EXPECT_EQ(Empreinte(), avant);
    }
}

// Every column kind: NULLs, accents, quotes, ";", blanks at the ends of a
// label, prices that only 17 digits tell apart, both date forms. Exporting,
// importing the file into a new base and exporting again gives the same
// table and the same file.
TEST_F(ImportArticles, ExportPuisImportSansPerte)
{
    CreeBase(FBase);
    Execute("INSERT INTO ARTICLE VALUES ('1417620422003', '101', 'PÂTE À TARTINER \"NOISETTE\" ; 400G', 2.49, '2024-01-01', '2024-01-31 23:59:59', 1.99);"
            "INSERT INTO ARTICLE VALUES ('2801234000006', NULL, '  COMTÉ AU POIDS  ', 0.30000000000000004, NULL, NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('15085078', 'I;2', 'Œufs frais ×12 — « plein air »', 123456789.125, '', NULL, 0);"
            "INSERT INTO ARTICLE VALUES ('1', '', '', 3, NULL, '2030-12-31', 1e-7);");
    const QString fichier = FDossier.filePath(QStringLiteral("export.csv"));
    EXPECT_EQ(ExporteFichier(FBase, fichier), 4);

    QTemporaryDir autre;
    const QString copie = CheminBaseArticles(autre.path());
    EXPECT_EQ(ImporteFichier(copie, fichier), 4);
    QStringList attendu = Table(FBase);
    // An empty text comes back as NULL, which the controller reads alike.
    attendu.replaceInStrings(QStringLiteral("3:|"), QStringLiteral("5:|"));
    EXPECT_EQ(Table(copie), attendu);

    const QString fichier2 = autre.filePath(QStringLiteral("export.csv"));
    EXPECT_EQ(ExporteFichier(copie, fichier2), 4);
    QFile a(fichier), b(fichier2);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray texte = a.readAll();
    EXPECT_EQ(texte, b.readAll());
    EXPECT_TRUE(texte.startsWith(EnteteComplet)) << texte.toStdString();
    EXPECT_TRUE(texte.contains("\n2801234000006;;\"  COMT\xC3\x89 AU POIDS  \";0.30000000000000004;;;\n")) << texte.toStdString();
    EXPECT_TRUE(texte.contains("\"P\xC3\x82TE \xC3\x80 TARTINER \"\"NOISETTE\"\" ; 400G\";2.49;2024-01-01;2024-01-31 23:59:59;1.99\n")) << texte.toStdString();
}

// What the import could not read back as it is: every such article is named
// and no file is written (an existing one stays as it was).
TEST_F(ImportArticles, ExportRefuseCeQueLImportNeRelirait)
{
    CreeBase(FBase);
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
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ancien");
    }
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
        EXPECT_EQ(Taille, contenu.size());
        progression.push_back(Lus);
    };
    EXPECT_THROW(ImporteFichier(FBase, Fichier(contenu), suivi), EErreur);
    EXPECT_EQ(rejets, (std::vector<TRejet>{{101, QStringLiteral("PVTTC vide")}, {201, QStringLiteral("PVTTC vide")}}));
    EXPECT_FALSE(QFile::exists(FBase)) << "une base créée par un import rejeté doit disparaître";

    contenu.replace(";;X;;;;", ";;X;2;;;");
    progression.clear();
    EXPECT_EQ(ImporteFichier(FBase, Fichier(contenu), suivi), 250);
    ASSERT_GE(progression.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progression.begin(), progression.end()));
    EXPECT_EQ(progression.back(), contenu.size());
}

TEST_F(ImportArticles, ImporteRemplaceLesCodesExistantsEtGardeLesAutres)
{
    EXPECT_EQ(ImporteFichier(FBase, Fichier(EnteteComplet + "1417620422003;101;PATE A TARTINER;2,49;;;\n"
                                                            "15085078;102;CHEWING-GUM;0.80;2024-01-01;2024-01-31;0,5\n")),
              2);
    EXPECT_EQ(ImporteFichier(FBase, Fichier("CODEEAN;LIBELLE;PVTTC\n1417620422003;PATE A TARTINER 750G;4.10\n")), 1);

    const std::optional<TLigneArticle> remplace = LitArticle(FBase, QStringLiteral("1417620422003"));
    ASSERT_TRUE(remplace);
    EXPECT_EQ(remplace->Libelle, QStringLiteral("PATE A TARTINER 750G"));
    EXPECT_EQ(remplace->PVTTC, 4.1);
    EXPECT_TRUE(remplace->CodeInterne.isEmpty()); // the whole row is replaced

    // By internal code when no EAN code matches.
    const std::optional<TLigneArticle> garde = LitArticle(FBase, QStringLiteral("102"));
    ASSERT_TRUE(garde);
    EXPECT_EQ(garde->CodeEAN, QStringLiteral("15085078"));
    EXPECT_EQ(garde->PromoDu, QStringLiteral("2024-01-01"));
    EXPECT_EQ(garde->PromoTTC, 0.5);

    for (const char *absent : {"999", "' OR 1=1 --", "%"})
        EXPECT_FALSE(LitArticle(FBase, QString::fromUtf8(absent))) << absent;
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
    Execute("CREATE TRIGGER REFUS BEFORE INSERT ON ARTICLE WHEN NEW.CODEEAN = '666' BEGIN SELECT RAISE(ABORT, 'refus'); END");
    EXPECT_THROW(ImporteFichier(FBase, Fichier(EnteteComplet + "1;;A;1;;;\n666;;B;1;;;\n")), EErreur);
    EXPECT_FALSE(LitArticle(FBase, QStringLiteral("1")));
}

TEST_F(ImportArticles, BaseIllisibleEstSignalee)
{
    QFile f(FBase);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QByteArray avant = Empreinte();
    EXPECT_THROW(ImporteFichier(FBase, Fichier(EnteteComplet + "1;;A;1;;;\n")), EErreur);
    EXPECT_THROW(LitArticle(FBase, QStringLiteral("1")), EErreur);
    EXPECT_EQ(Empreinte(), avant);
    EXPECT_THROW(ImporteFichier(FBase, FDossier.filePath(QStringLiteral("absent.csv"))), EErreur);
}

TEST_F(ImportArticles, LigneDeCommande)
{
    const auto lance = [](const QStringList &arguments, QString &sortie, QString &erreurs) {
        QTextStream s(&sortie);
        QTextStream e(&erreurs);
        return ExecuteOutilArticles(arguments, s, e);
    };
    const QString csv = Fichier("CODEEAN;LIBELLE;PVTTC\n1421090063127;CRÈME FRAÎCHE;1,35\n");
    const struct {
        QStringList Arguments;
        int Code;
        const char *Texte; // in the output or the errors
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
        {{QStringLiteral("--aide")}, 0, "Usage :"},
        {{QStringLiteral("-h")}, 0, "tarivue-articles exporte BASE"},
        {{QStringLiteral("--version")}, 0, "tarivue-articles 1."},
        {{QStringLiteral("-X")}, 2, "Usage incorrect : option inconnue \"-X\"\nPour l'aide : tarivue-articles --aide\n"},
        {{QStringLiteral("importe"), FDossier.path(), csv, QStringLiteral("--verbose")}, 2, "Usage incorrect : option inconnue \"--verbose\"\n"},
        {{QStringLiteral("efface"), FDossier.path()}, 2, "Usage incorrect : commande \"efface\" inconnue ou avec un mauvais nombre d'arguments\n"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        QString sortie;
        QString erreurs;
        EXPECT_EQ(lance(c.Arguments, sortie, erreurs), c.Code);
        EXPECT_TRUE((sortie + erreurs).contains(QString::fromUtf8(c.Texte))) << (sortie + erreurs).toStdString();
        // A usage error: its line and a hint, not the whole usage.
        if (c.Code == 2) {
            EXPECT_EQ(erreurs.count(QLatin1Char('\n')), 2) << erreurs.toStdString();
        }
    }
}
// The export's target is never the base itself, or one of its log files,
// whatever path names it: the base stays as it was.
TEST_F(ImportArticles, ExportRefuseSaPropreBase)
{
    ImporteFichier(FBase, Fichier(EnteteComplet + "1;;A;1;;;\n"));
    const QString lien = FDossier.filePath(QStringLiteral("lien.db"));
    const QString dur = FDossier.filePath(QStringLiteral("dur.csv"));
    ASSERT_TRUE(QFile::link(FBase, lien));
    ASSERT_EQ(::link(QFile::encodeName(FBase).constData(), QFile::encodeName(dur).constData()), 0);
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
    EXPECT_FALSE(QFile::exists(FBase + QStringLiteral("-journal")));
    EXPECT_TRUE(LitArticle(FBase, QStringLiteral("1")));
}

// What the base holds is printed with its control characters written out:
// a label cannot clear or recolour the terminal.
TEST_F(ImportArticles, AfficheEchappeLesCaracteresDeControle)
{
    CreeBase(FBase);
    Execute("INSERT INTO ARTICLE VALUES ('1', 'I' || char(155), 'A' || char(27) || '[2J' || char(7) || 'B', 1, '2024' || char(13), NULL, NULL)");
    QString sortie;
    QString erreurs;
    QTextStream s(&sortie);
    QTextStream e(&erreurs);
    EXPECT_EQ(ExecuteOutilArticles({QStringLiteral("affiche"), FBase, QStringLiteral("1")}, s, e), 0);
    s.flush();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Libellé      : A<1B>[2J<07>B\n"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Code interne : I<9B>\n"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Promo du     : 2024<0D>\n"))) << sortie.toStdString();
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
    texte.replace(QRegularExpression(QStringLiteral("\\{J[-+0-9]*\\}")), QStringLiteral("2024-06-15"));
    const TLecture a = LitCsv(texte.toUtf8());
    ASSERT_TRUE(a.Rejets.empty()) << a.Rejets[0].Ligne << " : " << a.Rejets[0].Raison.toStdString();
    EXPECT_GE(a.Articles.size(), 20u);
    for (const TLigneArticle &article : a.Articles) {
        QString code = article.CodeEAN;
        EanCalculeDernierDigit(code, TPreferences{});
        EXPECT_EQ(code, article.CodeEAN) << "clé EAN fausse";
        // Invented codes only: the in-store range (2...) or the shop's euro
        // price radical 99, never a real product's code.
        EXPECT_TRUE(article.CodeEAN.startsWith(QLatin1Char('2')) || article.CodeEAN.startsWith(QStringLiteral("99")))
            << article.CodeEAN.toStdString();
    }
}
} // namespace
