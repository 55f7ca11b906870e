#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

// One article as the suite files it in the table ARTICLE. Empty optional
// fields are stored as NULL (the controller reads them as 0).
struct TLigneArticle {
    QString CodeEAN;
    QString CodeInterne;
    QString Libelle;
    std::optional<double> PVTTC;
    QString PromoDu; // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", or empty
    QString PromoAu;
    std::optional<double> PromoTTC;
    bool operator==(const TLigneArticle &) const = default;
};

// A line of the file that cannot be imported: its number (from 1, the header
// being line 1) and why.
struct TRejet {
    int Ligne = 0;
    QString Raison;
    bool operator==(const TRejet &) const = default;
};

// The columns of an article file, as its header line names them.
struct TEnteteCsv {
    // The columns of the table ARTICLE, in table order.
    enum Colonne : int {
        CODEEAN,
        CODEINTERNE,
        LIBELLE,
        PVTTC,
        PROMODU,
        PROMOAU,
        PROMOTTC,
        NombreColonnes,
    };
    std::vector<int> Colonnes; // for each field of a line, its column (CODEEAN...)
    // The file names this column (an import changes only those).
    bool Nomme(Colonne C) const;
};

// The text encoding of an article file: told by the user, or found by the
// reading (UTF-8 when every line is valid UTF-8 or the file begins with its
// byte-order mark, else Windows-1252, Excel's CSV).
enum class TEncodageCsv {
    Automatique,
    Utf8,
    Windows1252,
};

// The article file's format: UTF-8 (a byte-order mark is allowed) or
// Windows-1252 (see TEncodageCsv),
// ";"-separated, a header line naming the columns CODEEAN, CODEINTERNE,
// LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC in any order (CODEEAN, LIBELLE
// and PVTTC required). A field in double quotes may hold ";" (a doubled quote
// stands for one) and keeps the blanks inside its quotes; blanks outside
// quotes are dropped. Prices are plain decimal numbers with a decimal comma
// or point (no exponent); dates "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" or
// empty. A code or a label holding a control character is rejected (the
// kiosks would take it for a command). Blank lines, and lines of separators only
// (a spreadsheet's empty row), are skipped, as is a Ctrl-Z ending the file
// (the end-of-file mark of DOS programs); a line may
// not be longer than LongueurMaxLigneCsv bytes.
// The header line naming the seven columns in table order.
extern const char *const EnteteCsvComplet;

// Longest line read: past it the file is not an article file (a line
// without end, such as /dev/zero), and reading stops.
inline constexpr qsizetype LongueurMaxLigneCsv = 1 << 20;

// The header line; throws EErreur with the reason ("en-tête invalide : ...").
TEnteteCsv LitEnteteCsv(const QString &Ligne);
// One line of articles (without its line end): the article, or EErreur with
// the reason the line is rejected. Every check of a line is here.
TLigneArticle LitLigneCsv(const QString &Ligne, const TEnteteCsv &Entete);

// The line (without its end) that LitLigneCsv reads back as `Article` under
// EnteteCsvComplet, with prices as the shortest decimal that reads back as the
// same number. Throws EErreur when there is none (a line break in a text, a
// value the import refuses).
QByteArray EcritLigneCsv(const TLigneArticle &Article);

// Reads an article file from `Source` line by line, in the file's order:
// `Article` receives each article read with its line number (from 1, the
// header being line 1), `Rejet` each line that cannot be read. A bad header,
// or a line longer than LongueurMaxLigneCsv, rejects that line and nothing more
// is read. An exception thrown by `Article` (or `Entete`) is no line's fault:
// it ends the reading and goes to the caller. Memory does not grow with the
// file.
void ParcourtCsv(QIODevice &Source, const std::function<void(int Ligne, const TLigneArticle &)> &Article,
                 const std::function<void(const TRejet &)> &Rejet);

// The same reading, with the header told once read and the encoding chosen.
struct TParcoursCsv {
    std::function<void(const TEnteteCsv &)> Entete; // once, before the first article
    std::function<void(int Ligne, const TLigneArticle &)> Article;
    std::function<void(const TRejet &)> Rejet;
    TEncodageCsv Encodage = TEncodageCsv::Automatique;
};
// How the file was read: its encoding (Utf8 when nothing told it apart: a
// file of ASCII only) and the line that decided it (0 when none did: the
// switch, or ASCII only). In automatic mode, the first line that is not
// ASCII decides (a byte-order mark decides UTF-8); a later line in the other
// encoding is rejected: a file that mixes them cannot be read right.
struct TEncodageLu {
    TEncodageCsv Encodage = TEncodageCsv::Utf8;
    int Ligne = 0;
};
TEncodageLu ParcourtCsv(QIODevice &Source, const TParcoursCsv &Parcours);

// `Texte` with every control character (C0, DEL, C1) written as "<1B>", so
// that it can be shown on a terminal or a kiosk as it stands; line breaks are
// kept when `GardeLignes`.
QString Lisible(const QString &Texte, bool GardeLignes = false);
