#include "Erreur.h"
#include "ListeSource.h"
#include "OutilsSepafil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

namespace
{
// Every line left, checking the line numbers on the way.
QList<QByteArray> Lignes(TListeSource &liste)
{
    QList<QByteArray> lignes;
    std::string_view l;
    while (liste.Suivante(l)) {
        lignes << QByteArray(l.data(), static_cast<qsizetype>(l.size()));
        EXPECT_EQ(liste.Numero(), lignes.size());
    }
    EXPECT_FALSE(liste.Suivante(l)) << "the end stays the end";
    return lignes;
}

struct CasLecture {
    const char *Nom;
    QByteArray Octets;
    QList<QByteArray> Attendu; // Windows-1252 bytes
};

// Test names in ctest show the case's name rather than its bytes.
void PrintTo(const CasLecture &Cas, std::ostream *Sortie)
{
    *Sortie << Cas.Nom;
}

class LectureSource : public testing::TestWithParam<CasLecture>
{
};

// Read in blocks of every small size too, so that a line break, a CR LF pair,
// a byte order mark or a multi-byte character cut between two reads is met.
TEST_P(LectureSource, LignesEnWindows1252)
{
    for (std::size_t bloc : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5), TListeSource::TailleBlocParDefaut}) {
        TListeSource liste;
        liste.OuvreOctets(GetParam().Octets, bloc);
        EXPECT_EQ(Lignes(liste), GetParam().Attendu) << "blocs de " << bloc;
        liste.Rembobine();
        EXPECT_EQ(Lignes(liste), GetParam().Attendu) << "relu, blocs de " << bloc;
    }
}

QByteArray Utf16(const QString &texte, bool grosBoutiste)
{
    QByteArray o = grosBoutiste ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : texte) {
        const char haut = static_cast<char>(c.unicode() >> 8);
        const char bas = static_cast<char>(c.unicode() & 0xFF);
        o += grosBoutiste ? QByteArray{1, haut} + QByteArray{1, bas} : QByteArray{1, bas} + QByteArray{1, haut};
    }
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Sepafil, LectureSource,
    testing::Values(
        CasLecture{"FichierVide", "", {}},
        CasLecture{"SansFinDeLigne", "VIR", {"VIR"}},
        CasLecture{"CRLF", "a\r\nb\r\n", {"a", "b"}},
        CasLecture{"LF", "a\nb", {"a", "b"}},
        CasLecture{"CR", "a\rb\r", {"a", "b"}},
        CasLecture{"Melange", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        CasLecture{"DeuxSautsALaFin", "a\n\n", {"a", ""}},
        CasLecture{"UnSeulSaut", "\n", {""}},
        CasLecture{"CRPuisCRLF", "a\r\r\nb", {"a", "", "b"}},
        CasLecture{"LFPuisCR", "a\n\rb", {"a", "", "b"}},
        CasLecture{"BlancsGardes", " a |b \t", {" a |b \t"}},
        // The Ctrl-Z old editors end a file with, right after the last value or on its own line.
        CasLecture{"CtrlZApresLaDerniereValeur", "a\r\nb\x1A", {"a", "b"}},
        CasLecture{"CtrlZSurSaLigne", "a\r\n\x1A", {"a", "\x1A"}},
        CasLecture{"Windows1252Tel", "Cr\xE8me \x80\n", {"Cr\xE8me \x80"}},
        // clang-format off
        CasLecture{"Utf8AvecBOM", "\xEF\xBB\xBF" "Cr\xC3\xA8me \xE2\x82\xAC\r\nx", {"Cr\xE8me \x80", "x"}},
        // A letter Windows-1252 lacks as its base letter ("ā", "Ł", "ř"), anything else as "?".
        CasLecture{"Utf8HorsCodePage", "\xEF\xBB\xBF" "a\xC4\x81" "b\xF0\x9F\x98\x80" "c\xC5\x81\xC5\x99", {"aab?cLr"}},
        // Without a byte order mark: UTF-8 when it is valid UTF-8 with other characters than ASCII.
        CasLecture{"Utf8SansMarque", "Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale\n\xC5\x81ukasz", {"Soci\xE9t\xE9 G\xE9n\xE9rale", "Lukasz"}},
        CasLecture{"Windows1252QuiNEstPasDeLUtf8", "Soci\xE9t\xE9\n\xC3\xA9", {"Soci\xE9t\xE9", "\xC3\xA9"}},
        // clang-format on
        CasLecture{"Utf8BOMSeul", "\xEF\xBB\xBF", {}},
        CasLecture{"Utf16PetitBoutiste", Utf16(QStringLiteral("Zo\u00E9\r\n\u20AC"), false), {"Zo\xE9", "\x80"}},
        CasLecture{"Utf16GrosBoutiste", Utf16(QStringLiteral("Zo\u00E9\nx"), true), {"Zo\xE9", "x"}},
        CasLecture{"Utf16PaireDeSubstitution", Utf16(QStringLiteral("a\U0001F600b"), false), {"a?b"}},
        CasLecture{"Utf16OctetImpairALaFin", Utf16(QStringLiteral("ab"), false) + 'x', {"ab"}},
        CasLecture{"LigneLongue", "a\n" + QByteArray(3000, 'x') + "\r\nb", {"a", QByteArray(3000, 'x'), "b"}}),
    NomDuCas());

struct CasCodageRefuse {
    const char *Nom;
    QByteArray Octets;
    QString Message;
};

void PrintTo(const CasCodageRefuse &Cas, std::ostream *Sortie)
{
    *Sortie << Cas.Nom;
}

class CodageRefuse : public testing::TestWithParam<CasCodageRefuse>
{
};

QByteArray SansMarque(const QByteArray &octets)
{
    return octets.mid(2);
}

QByteArray Utf32(const QByteArray &ascii, bool grosBoutiste)
{
    QByteArray o = grosBoutiste ? QByteArray("\0\0\xFE\xFF", 4) : QByteArray("\xFF\xFE\0\0", 4);
    for (char c : ascii)
        o += grosBoutiste ? QByteArray(3, '\0') + c : c + QByteArray(3, '\0');
    return o;
}

const QString NonLu = QStringLiteral(", un codage que Sepafil ne lit pas");
const QString AEnregistrer = QStringLiteral(" : enregistrez-le en UTF-8 ou en Windows-1252");
QString Utf8Faux(int ligne)
{
    return QStringLiteral("Le fichier source est déclaré en UTF-8 par sa marque d'ordre des octets (BOM), mais sa ligne %1 n'est pas de l'UTF-8 valide (du "
                          "texte Windows-1252 collé dedans ?) : rien n'est fait ; enregistrez de nouveau tout le fichier en UTF-8")
        .arg(ligne);
}

// Refused before any line is given as a line of something else: nothing
// written with "?" or NUL bytes in it.
TEST_P(CodageRefuse, RienNEstDonne)
{
    for (std::size_t bloc : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5), TListeSource::TailleBlocParDefaut}) {
        TListeSource liste;
        liste.OuvreOctets(GetParam().Octets, bloc);
        try {
            std::string_view ligne;
            while (liste.Suivante(ligne))
                ;
            ADD_FAILURE() << "lu jusqu'au bout, blocs de " << bloc;
        } catch (const EErreur &e) {
            EXPECT_EQ(e.Message, GetParam().Message) << "blocs de " << bloc;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sepafil, CodageRefuse,
    testing::Values(
        CasCodageRefuse{"Utf16PetitBoutisteSansMarque", SansMarque(Utf16(QStringLiteral("VIR\r\nx"), false)),
                        QStringLiteral("Le fichier source est en UTF-16 sans marque d'ordre des octets (BOM)") + NonLu + QStringLiteral(" (des octets nuls entre les lettres)") + AEnregistrer},
        CasCodageRefuse{"Utf16GrosBoutisteSansMarque", SansMarque(Utf16(QStringLiteral("VIR\r\nx"), true)),
                        QStringLiteral("Le fichier source est en UTF-16 sans marque d'ordre des octets (BOM)") + NonLu + QStringLiteral(" (des octets nuls entre les lettres)") + AEnregistrer},
        CasCodageRefuse{"Utf32PetitBoutiste", Utf32("VIR\r\n", false), QStringLiteral("Le fichier source est en UTF-32") + NonLu + AEnregistrer},
        CasCodageRefuse{"Utf32GrosBoutiste", Utf32("VIR\r\n", true), QStringLiteral("Le fichier source est en UTF-32") + NonLu + AEnregistrer},
        CasCodageRefuse{"Utf32SansMarque", Utf32("VIR\r\n", false).mid(4), QStringLiteral("Le fichier source est en UTF-32") + NonLu + AEnregistrer},
        // clang-format off
        // Windows-1252 letters in a file marked UTF-8: the line they are on.
        CasCodageRefuse{"Utf8AvecMarqueEtWindows1252", "\xEF\xBB\xBF" "VIR\r\nSoci\xC3\xA9t\xC3\xA9\r\nSoci\xE9t\xE9\r\n", Utf8Faux(3)},
        CasCodageRefuse{"Utf8AvecMarqueFinsDeLigneMelees", "\xEF\xBB\xBF" "a\rb\nc\r\n\nd\xFF", Utf8Faux(5)},
        CasCodageRefuse{"Utf8AvecMarqueTronque", "\xEF\xBB\xBF" "a\r\nb\xC3", Utf8Faux(2)}),
    // clang-format on
    NomDuCas());

TEST(LectureSource, FichierLuEntierEtFichierAbsent)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("source été.txt"));
    OutilsSepafil::Ecrit(chemin, "VIR\r\nligne 2\r\n");
    TListeSource liste;
    liste.Ouvre(QFile::encodeName(chemin));
    EXPECT_EQ(Lignes(liste), (QList<QByteArray>{"VIR", "ligne 2"}));
    liste.Rembobine();
    EXPECT_EQ(Lignes(liste), (QList<QByteArray>{"VIR", "ligne 2"}));

    // A file changed between the two passes is not read again.
    OutilsSepafil::Ecrit(chemin, "VIR\r\nligne 2 modifiee\r\n");
    try {
        liste.Rembobine();
        ADD_FAILURE() << "un fichier modifié a été relu";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.endsWith(QStringLiteral("a changé pendant la conversion"))) << e.Message.toStdString();
    }

    try {
        liste.Ouvre(QFile::encodeName(dossier.filePath(QStringLiteral("absent.txt"))));
        ADD_FAILURE() << "un fichier absent a été lu";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Impossible d'ouvrir le fichier \""))) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.endsWith(QStringLiteral("absent.txt\" : le fichier n'existe pas"))) << e.Message.toStdString();
    }
    // A folder is no source file, nor a pipe, which cannot be read twice.
    EXPECT_THROW(liste.Ouvre(QFile::encodeName(dossier.path())), EErreur);
    const QByteArray tube = QFile::encodeName(dossier.filePath(QStringLiteral("tube")));
    ASSERT_EQ(::mkfifo(tube.constData(), 0600), 0);
    // Refused at once, whether a program writes into it or none does (the
    // opening must not wait for a writer that never comes).
    for (const bool avecEcrivain : {false, true}) {
        const int ecrivain = avecEcrivain ? ::open(tube.constData(), O_RDWR | O_NONBLOCK) : -1;
        try {
            liste.Ouvre(tube);
            ADD_FAILURE() << "un tube a été accepté";
        } catch (const EErreur &e) {
            EXPECT_TRUE(e.Message.contains(QStringLiteral("n'est pas un fichier ordinaire (un tube ou un périphérique) : il doit être lu deux fois")))
                << e.Message.toStdString();
        }
        if (ecrivain >= 0)
            ::close(ecrivain);
    }
}

// A file rewritten in place between two readings, same size and time put
// back: the second reading sums differently and fails once it reaches the end.
TEST(LectureSource, SecondeLectureDifferente)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("source.txt"));
    OutilsSepafil::Ecrit(chemin, "VIR\r\n12.50\r\n");
    const QByteArray nom = QFile::encodeName(chemin);
    struct stat avant {};
    ASSERT_EQ(::stat(nom.constData(), &avant), 0);
    TListeSource liste;
    liste.Ouvre(nom);
    EXPECT_EQ(Lignes(liste), (QList<QByteArray>{"VIR", "12.50"}));

    OutilsSepafil::Ecrit(chemin, "VIR\r\nxxxxx\r\n");
    const timespec dates[2] = {avant.st_atim, avant.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, nom.constData(), dates, 0), 0);
    liste.Rembobine();
    std::string_view ligne;
    ASSERT_TRUE(liste.Suivante(ligne));
    ASSERT_TRUE(liste.Suivante(ligne));
    EXPECT_EQ(ligne, "xxxxx") << "read as it now is";
    try {
        liste.Suivante(ligne);
        ADD_FAILURE() << "la seconde lecture n'a pas vu le changement";
    } catch (const EErreur &e) {
        EXPECT_EQ(e.Message, QStringLiteral("le fichier source a changé pendant la conversion"));
    }

    // The same bytes again read as before.
    OutilsSepafil::Ecrit(chemin, "VIR\r\n12.50\r\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, nom.constData(), dates, 0), 0);
    liste.Rembobine();
    EXPECT_EQ(Lignes(liste), (QList<QByteArray>{"VIR", "12.50"}));
}

struct CasDecoupe {
    const char *Ligne;
    std::vector<std::string_view> Champs;
};

TEST(DecoupeChamps, ChampsVidesCompris)
{
    const CasDecoupe cas[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a|b", {"a", "b"}},
        {"a||b", {"a", "", "b"}},
        {"a|", {"a", ""}},
        {"|", {"", ""}},
        {" x | y ", {" x ", " y "}},
    };
    std::vector<std::string_view> champs{"reste d'un appel précédent"};
    for (const CasDecoupe &c : cas) {
        DecoupeChamps(c.Ligne, champs);
        EXPECT_EQ(champs, c.Champs) << c.Ligne;
    }
    DecoupeChamps("a|b", champs);
    EXPECT_EQ(Champ(champs, 1), "b");
    try {
        Champ(champs, 4);
        ADD_FAILURE();
    } catch (const EErreur &e) {
        EXPECT_EQ(e.Message, QStringLiteral("Index de liste hors limites (4)"));
    }
}
} // namespace
