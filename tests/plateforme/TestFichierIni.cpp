#include "SondeFichierIni.h"
#include "CodePage.h"
#include "Erreur.h"
#include "FichierIni.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
class FichierIni : public ::testing::Test
{
protected:
    QString Chemin(const QString &nom = QStringLiteral("test.ini")) const { return FDossier.filePath(nom); }

    void Ecrit(const QByteArray &octets, const QString &nom = QStringLiteral("test.ini")) const
    {
        QFile f(Chemin(nom));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
    }

    QByteArray Lit(const QString &nom = QStringLiteral("test.ini")) const
    {
        QFile f(Chemin(nom));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir FDossier;
};

TEST_F(FichierIni, SectionsEtClesSansEgardALaCasseLignesRognees)
{
    Ecrit("  [Borne Prix]  \r\n"
          "   Type De Borne=2   \r\n"
          "CHEMIN = C:\\Quillon \\ \r\n"
          "VIDE=\r\n"
          "\r\n"
          "[AUTRE]\n"
          "TYPE DE BORNE=7\n"
          "[borne prix]\n" // the same section again: its keys join the first
          "RADICAL=99\n"
          "type de borne=9\n"); // a key met twice: the first counts
    const TFichierIni ini(Chemin());
    EXPECT_EQ(ini.LitEntier(QStringLiteral("BORNE PRIX"), QStringLiteral("TYPE DE BORNE"), 0), 2);
    EXPECT_EQ(ini.LitEntier(QStringLiteral("autre"), QStringLiteral("type de borne"), 0), 7);
    EXPECT_EQ(ini.LitTexte(QStringLiteral("BORNE PRIX"), QStringLiteral("chemin"), QString()), QStringLiteral("C:\\Quillon \\"));
    EXPECT_EQ(ini.LitTexte(QStringLiteral("BORNE PRIX"), QStringLiteral("RADICAL"), QString()), QStringLiteral("99"));
    EXPECT_TRUE(TSondeFichierIni::ExisteCle(ini, QStringLiteral("BORNE PRIX"), QStringLiteral("VIDE")));
    EXPECT_EQ(ini.LitTexte(QStringLiteral("BORNE PRIX"), QStringLiteral("VIDE"), QStringLiteral("défaut")), QString());
    EXPECT_EQ(ini.LitTexte(QStringLiteral("BORNE PRIX"), QStringLiteral("ABSENTE"), QStringLiteral("défaut")), QStringLiteral("défaut"));
    EXPECT_EQ(ini.LitTexte(QStringLiteral("ABSENTE"), QStringLiteral("CHEMIN"), QStringLiteral("défaut")), QStringLiteral("défaut"));
}

TEST_F(FichierIni, FichierAbsentDonneLesDefauts)
{
    const TFichierIni ini(Chemin(QStringLiteral("absent.ini")));
    EXPECT_EQ(ini.LitEntier(QStringLiteral("S"), QStringLiteral("K"), 1234), 1234);
    EXPECT_TRUE(ini.LitBooleen(QStringLiteral("S"), QStringLiteral("K"), true));
    EXPECT_EQ(ini.LitTexte(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(FichierIni, EntiersEtBooleens)
{
    struct Cas {
        const char *Valeur;
        std::int32_t Entier; // read with default -99
        bool Booleen;        // read with default true
    };
    const Cas cas[] = {
        {"12", 12, true},
        {" 7 ", 7, true},
        {"$1F", 31, true},
        {"0x10", 16, true},
        {"-3", -3, true},
        {"0", 0, false},
        {"$0", 0, false},
        {"oui", -99, true},
        {"", -99, true},
        {"1.5", -99, true},
        {"99999999999", -99, true},
    };
    for (const Cas &c : cas) {
        Ecrit(QByteArray("[S]\r\nK=") + c.Valeur + "\r\n");
        const TFichierIni ini(Chemin());
        EXPECT_EQ(ini.LitEntier(QStringLiteral("S"), QStringLiteral("K"), -99), c.Entier) << c.Valeur;
        EXPECT_EQ(ini.LitBooleen(QStringLiteral("S"), QStringLiteral("K"), true), c.Booleen) << c.Valeur;
    }
    Ecrit("[S]\r\nK=oui\r\n");
    EXPECT_FALSE(TFichierIni(Chemin()).LitBooleen(QStringLiteral("S"), QStringLiteral("K"), false));
}

// A byte-order mark names the encoding, and the file is written back in it;
// without one the file is Windows-1252.
TEST_F(FichierIni, EncodagesConservesALaSauvegarde)
{
    struct Cas {
        const char *Nom;
        QByteArray Marque;
        QStringConverter::Encoding Encodage; // unused for Windows-1252
        TFichierIni::Encodage Attendu;
    };
    const Cas cas[] = {
        {"windows-1252", QByteArray(), QStringConverter::Latin1, TFichierIni::Encodage::Windows1252},
        {"utf-8", QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8, TFichierIni::Encodage::Utf8},
        // A UTF-8 editor's file, without a mark: read as UTF-8, written back
        // in Windows-1252 as every file without a mark.
        {"utf-8 sans marque", QByteArray(""), QStringConverter::Utf8, TFichierIni::Encodage::Utf8SansMarque},
        {"utf-16le", QByteArray("\xFF\xFE"), QStringConverter::Utf16LE, TFichierIni::Encodage::Utf16LE},
        {"utf-16be", QByteArray("\xFE\xFF"), QStringConverter::Utf16BE, TFichierIni::Encodage::Utf16BE},
    };
    const QString contenu = QStringLiteral("[COMMUN]\r\nLIBELLE=Café 2€\r\n");
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        const auto encode = [&](const QString &texte) {
            if (c.Marque.isNull())
                return CodePage::Encode(texte);
            return c.Marque + QByteArray(QStringEncoder(c.Encodage)(texte));
        };
        Ecrit(encode(contenu));
        TFichierIni ini(Chemin());
        EXPECT_EQ(TSondeFichierIni::EncodageFichier(ini), c.Attendu);
        EXPECT_EQ(ini.LitTexte(QStringLiteral("COMMUN"), QStringLiteral("LIBELLE"), QString()), QStringLiteral("Café 2€"));

        ini.EcritTexte(QStringLiteral("COMMUN"), QStringLiteral("NOUVELLE"), QStringLiteral("élève"));
        ini.Enregistre();
        const QString ecrit = QStringLiteral("[COMMUN]\r\nLIBELLE=Café 2€\r\nNOUVELLE=élève\r\n\r\n");
        EXPECT_EQ(Lit(), c.Marque.isEmpty() ? CodePage::Encode(ecrit) : encode(ecrit));
        EXPECT_EQ(TFichierIni(Chemin()).LitTexte(QStringLiteral("COMMUN"), QStringLiteral("NOUVELLE"), QString()),
                  QStringLiteral("élève"));
    }
}

TEST_F(FichierIni, NouveauFichierEnWindows1252SansMarque)
{
    TFichierIni ini(Chemin(QStringLiteral("neuf.ini")));
    ini.EcritTexte(QStringLiteral("BORNE PRIX"), QStringLiteral("TEXTE"), QStringLiteral("Prix à payer ā"));
    ini.EcritEntier(QStringLiteral("BORNE PRIX"), QStringLiteral("PORT"), -5);
    ini.Enregistre();
    EXPECT_EQ(Lit(QStringLiteral("neuf.ini")), QByteArray("[BORNE PRIX]\r\nTEXTE=Prix \xE0 payer ?\r\nPORT=-5\r\n\r\n"));
}

// A save writes back every other section, key and comment in its place; a
// new key goes at the end of its section, a changed one stays where it was.
TEST_F(FichierIni, SauvegardeGardeLeResteDuFichier)
{
    Ecrit("; en-tête\r\n"
          "[BORNE PRIX]\r\n"
          "PORT ECOUTE GEMPSY=4000\r\n"
          "TYPE DE BORNE=0\r\n"
          "; commentaire\r\n"
          "PRIX POLICE WINDOWSCE=Arial\r\n"
          "\r\n"
          "[AUTRE]\r\n"
          "CLE=valeur\r\n");
    TFichierIni ini(Chemin());
    ini.EcritEntier(QStringLiteral("borne prix"), QStringLiteral("type de borne"), 2);
    ini.EcritEntier(QStringLiteral("BORNE PRIX"), QStringLiteral("TYPE RECHERCHE"), 3);
    ini.EcritTexte(QStringLiteral("NOUVELLE"), QStringLiteral("A"), QStringLiteral("b"));
    ini.Enregistre();
    // Read as UTF-8 (its "ê"), written back in the suite's Windows-1252.
    EXPECT_EQ(Lit(), QByteArray("; en-t\xEA"
                                "te\r\n\r\n"
                                "[BORNE PRIX]\r\n"
                                "PORT ECOUTE GEMPSY=4000\r\n"
                                "TYPE DE BORNE=2\r\n"
                                "; commentaire\r\n"
                                "PRIX POLICE WINDOWSCE=Arial\r\n"
                                "TYPE RECHERCHE=3\r\n"
                                "\r\n"
                                "[AUTRE]\r\n"
                                "CLE=valeur\r\n"
                                "\r\n"
                                "[NOUVELLE]\r\n"
                                "A=b\r\n"
                                "\r\n"));
}

// A file that exists but cannot be read gives the defaults, is told apart
// from a missing one with its reason, and is never written over: saving it
// would lose what it holds.
TEST_F(FichierIni, FichierIllisibleNiLuNiEcrase)
{
    ASSERT_TRUE(QDir(FDossier.path()).mkdir(QStringLiteral("illisible.ini")));
    EXPECT_NO_THROW(TFichierIni(Chemin(QStringLiteral("absent.ini"))).VerifieLisible());
    TFichierIni ini(Chemin(QStringLiteral("illisible.ini")));
    try {
        ini.VerifieLisible();
        ADD_FAILURE() << "pas d'exception";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le fichier \"%1\" existe mais ne peut pas être lu : ").arg(Chemin(QStringLiteral("illisible.ini")))))
            << e.what();
        EXPECT_GT(e.Message.size(), e.Message.indexOf(QStringLiteral(" : ")) + 3) << "la raison manque : " << e.what();
    }
    EXPECT_EQ(ini.LitEntier(QStringLiteral("S"), QStringLiteral("K"), 5), 5);
    // Those who must not take the defaults for the file's values ask first.
    try {
        ini.VerifieLisible();
        FAIL() << "pas d'exception";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.startsWith(
            QStringLiteral("Le fichier \"%1\" existe mais ne peut pas être lu : ").arg(Chemin(QStringLiteral("illisible.ini")))))
            << e.what();
    }
    // A missing file is only empty.
    EXPECT_NO_THROW(TFichierIni(Chemin(QStringLiteral("absent.ini"))).VerifieLisible());
    ini.EcritEntier(QStringLiteral("S"), QStringLiteral("K"), 6);
    try {
        ini.Enregistre();
        FAIL() << "pas d'exception";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("n'a pas pu être lu"))) << e.what();
    }
    EXPECT_TRUE(QFileInfo(Chemin(QStringLiteral("illisible.ini"))).isDir());
}

TEST_F(FichierIni, EcritureImpossibleSignaleeEnFrancais)
{
    TFichierIni ini(FDossier.filePath(QStringLiteral("absent/test.ini")));
    ini.EcritEntier(QStringLiteral("S"), QStringLiteral("K"), 1);
    try {
        ini.Enregistre();
        FAIL() << "pas d'exception";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Impossible d'écrire le fichier"))) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(FDossier.filePath(QStringLiteral("absent"))));
}

// The same bytes read as what they most likely are: Windows-1252 unless they
// are valid UTF-8 with a byte above 127 (plain ASCII is both); a mark of UTF-8
// over bytes that are not UTF-8 does not change that.
TEST_F(FichierIni, EncodageDevineSansMarque)
{
    struct Cas {
        const char *Nom;
        QByteArray Octets;
        QString Attendu;
        TFichierIni::Encodage Encodage;
    };
    const Cas cas[] = {
        {"utf-8", "[C]\nT=adressez-vous \xC3\xA0 l'accueil\n", QStringLiteral("adressez-vous à l'accueil"), TFichierIni::Encodage::Utf8SansMarque},
        {"windows-1252", "[C]\nT=adressez-vous \xE0 l'accueil\n", QStringLiteral("adressez-vous à l'accueil"), TFichierIni::Encodage::Windows1252},
        // Windows-1252 that is not UTF-8 as a whole, though it holds a valid pair.
        {"windows-1252 avec une paire", "[C]\nT=\xC3\xA9t\xE9\n", QStringLiteral("Ã©té"), TFichierIni::Encodage::Windows1252},
        {"ascii", "[C]\nT=prix\n", QStringLiteral("prix"), TFichierIni::Encodage::Windows1252},
        // The mark of UTF-8 before Windows-1252 bytes: every byte kept, none
        // turned into a replacement character.
        {"marque utf-8, octets windows-1252", "\xEF\xBB\xBF[C]\nT=adressez-vous \xE0 l'accueil\n", QStringLiteral("adressez-vous à l'accueil"),
         TFichierIni::Encodage::Windows1252},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        Ecrit(c.Octets);
        const TFichierIni ini(Chemin());
        EXPECT_EQ(ini.LitTexte(QStringLiteral("C"), QStringLiteral("T"), QString()), c.Attendu);
        EXPECT_EQ(TSondeFichierIni::EncodageFichier(ini), c.Encodage);
    }
}

// What is not a regular file of at most TailleMax bytes is refused with its
// path, at once: a FIFO without a writer, an endless device, a huge file.
TEST_F(FichierIni, FichiersQuiNeSontPasDesParametresRefusesSansAttendre)
{
    const QByteArray fifo = QFile::encodeName(Chemin(QStringLiteral("fifo.ini")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Chemin(QStringLiteral("zero.ini"))));
    ASSERT_TRUE(QDir().mkdir(Chemin(QStringLiteral("dossier.ini"))));
    ASSERT_TRUE(QFile::link(Chemin(QStringLiteral("parti.ini")), Chemin(QStringLiteral("lien.ini"))));
    Ecrit(QByteArray(TFichierIni::TailleMax + 1, ';'), QStringLiteral("gros.ini"));
    Ecrit(QByteArray(TFichierIni::TailleMax, ';'), QStringLiteral("juste.ini"));
    // UTF-16 without its mark: read as 8-bit text, it would give every default.
    Ecrit(QByteArray(QStringEncoder(QStringConverter::Utf16LE)(QStringLiteral("[BORNE PRIX]\r\nTYPE DE BORNE=1\r\n"))),
          QStringLiteral("utf16.ini"));
    struct Cas {
        const char *Nom;
        QString Raison; // empty: read
    };
    const Cas cas[] = {
        {"fifo.ini", QStringLiteral("c'est un tube (FIFO)")},
        {"zero.ini", QStringLiteral("c'est un périphérique")},
        {"dossier.ini", QStringLiteral("c'est un dossier")},
        {"gros.ini", QStringLiteral("il fait 1048577 octets, plus que les 1048576")},
        {"utf16.ini", QStringLiteral("il contient des octets nuls (UTF-16 sans marque d'ordre des octets ?)")},
        // A link to nothing: the settings were put elsewhere, not removed.
        {"lien.ini", QStringLiteral("c'est un lien vers \"%1\", qui n'existe pas").arg(Chemin(QStringLiteral("parti.ini")))},
        {"juste.ini", QString()},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        const QString chemin = Chemin(QString::fromLatin1(c.Nom));
        const TFichierIni ini(chemin);
        if (c.Raison.isEmpty()) {
            EXPECT_NO_THROW(ini.VerifieLisible());
            continue;
        }
        try {
            ini.VerifieLisible();
            ADD_FAILURE() << "accepté";
        } catch (const EErreur &e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le fichier \"%1\" existe mais ne peut pas être lu : %2").arg(chemin, c.Raison)))
                << e.Message.toStdString();
        }
        EXPECT_THROW(ini.Enregistre(), EErreur);
    }
}

// A value that is not an integer is named with its file, line and value,
// instead of becoming the default; a missing key still gives the default.
TEST_F(FichierIni, EntiersStrictsNommentLigneEtValeur)
{
    Ecrit("; commentaire\r\n[BORNE PRIX]\r\nA=12\r\nB=1 ; SCANTECH\r\n\r\nC=12O4\r\nD=\r\nE=0x10\r\nF=99999999999\r\nG=1\r\n");
    const TFichierIni ini(Chemin());
    const QString s = QStringLiteral("BORNE PRIX");
    EXPECT_EQ(ini.LitEntierStrict(s, QStringLiteral("a"), 5), 12);
    EXPECT_EQ(ini.LitEntierStrict(s, QStringLiteral("absente"), 5), 5);
    EXPECT_EQ(ini.LitEntierStrict(s, QStringLiteral("E"), 5), 16);
    EXPECT_TRUE(ini.LitBooleenStrict(s, QStringLiteral("G"), false));
    // An integer other than 0 and 1 is no clearer a choice than a word.
    EXPECT_THROW(ini.LitBooleenStrict(s, QStringLiteral("A"), false), EErreur);
    struct Cas {
        const char *Cle;
        const char *Valeur;
        int Ligne;
    };
    for (const Cas c : {Cas{"B", "1 ; SCANTECH", 4}, Cas{"C", "12O4", 6}, Cas{"D", "", 7}, Cas{"F", "99999999999", 9}}) {
        SCOPED_TRACE(c.Cle);
        const QString debut = QStringLiteral("Le paramètre \"%1\" vaut \"%2\" dans \"%3\", ligne %4 : ")
                                  .arg(QLatin1String(c.Cle), QLatin1String(c.Valeur), Chemin())
                                  .arg(c.Ligne);
        for (int booleen = 0; booleen < 2; ++booleen) {
            try {
                if (booleen)
                    ini.LitBooleenStrict(s, QLatin1String(c.Cle), true);
                else
                    ini.LitEntierStrict(s, QLatin1String(c.Cle), 0);
                ADD_FAILURE() << "accepté";
            } catch (const EErreur &e) {
                EXPECT_TRUE(e.Message.startsWith(debut)) << e.Message.toStdString();
            }
        }
    }
    // Digits beyond an integer are said to be too big, not "not a number".
    try {
        ini.LitEntierStrict(s, QStringLiteral("F"), 0);
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.endsWith(QStringLiteral(" : ce nombre est bien trop grand"))) << e.Message.toStdString();
    }
    std::vector<std::pair<QString, int>> cles;
    for (const TFichierIni::TCle &c : ini.Cles(QStringLiteral("borne prix")))
        cles.emplace_back(c.Cle, c.Ligne);
    std::vector<std::pair<QString, int>> sections;
    for (const TFichierIni::TCle &c : ini.Sections())
        sections.emplace_back(c.Cle, c.Ligne);
    EXPECT_EQ(sections, (std::vector<std::pair<QString, int>>{{QStringLiteral("BORNE PRIX"), 2}}));
    Ecrit("CLE=1\r\n[A]\r\n[b]\r\n[a]\r\n");
    sections.clear();
    for (const TFichierIni::TCle &c : TFichierIni(Chemin()).Sections())
        sections.emplace_back(c.Cle, c.Ligne);
    EXPECT_EQ(sections, (std::vector<std::pair<QString, int>>{{QString(), 1}, {QStringLiteral("A"), 2}, {QStringLiteral("b"), 3}}));
    // No name: the keys before any section.
    const std::vector<TFichierIni::TCle> avant = TFichierIni(Chemin()).Cles(QString());
    ASSERT_EQ(avant.size(), 1U);
    EXPECT_EQ(avant[0].Cle, QStringLiteral("CLE"));
    EXPECT_EQ(cles, (std::vector<std::pair<QString, int>>{{QStringLiteral("A"), 3}, {QStringLiteral("B"), 4}, {QStringLiteral("C"), 6}, {QStringLiteral("D"), 7}, {QStringLiteral("E"), 8}, {QStringLiteral("F"), 9}, {QStringLiteral("G"), 10}}));
}
} // namespace
