#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class QTextStream;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
};

// A line of the file that cannot be imported: its number (from 1, the header
// being line 1) and why.
struct TRejet {
    int Ligne = 0;
    QString Raison;
    bool operator==(const TRejet &) const = default;
};

struct TAnalyseCsv {
    std::vector<TLigneArticle> Articles;
    std::vector<TRejet> Rejets;
};

// The columns of an article file, as its header line names them.
struct TEnteteCsv {
    std::vector<int> Colonnes; // for each field of a line, its column (CODEEAN...)
};

// The article file's format: UTF-8 (a byte-order mark is allowed),
// ";"-separated, a header line naming the columns CODEEAN, CODEINTERNE,
// LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC in any order (CODEEAN, LIBELLE
// and PVTTC required). A field in double quotes may hold ";" (a doubled quote
// stands for one) and keeps the blanks inside its quotes; blanks outside
// quotes are dropped. Prices with a decimal comma or point; dates
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" or empty. A label holding a control
// character is rejected (the kiosks would take it for a command). Blank lines
// are skipped.

// The header line; throws EErreur with the reason ("en-tête invalide : ...").
TEnteteCsv LitEnteteCsv(const QString &Ligne);
// One line of articles (without its line end): the article, or EErreur with
// the reason the line is rejected. Every check of a line is here.
TLigneArticle LitLigneCsv(const QString &Ligne, const TEnteteCsv &Entete);

// Reads an article file from `Source` line by line, in the file's order:
// `Article` receives each article read with its line number (from 1, the
// header being line 1), `Rejet` each line that cannot be read. A bad header
// rejects line 1 and nothing else is read. Memory does not grow with the file.
void ParcourtCsv(QIODevice &Source, const std::function<void(int Ligne, const TLigneArticle &)> &Article,
                 const std::function<void(const TRejet &)> &Rejet);

// The whole content at once (a small file; the same rules).
TAnalyseCsv AnalyseCsv(const QByteArray &Contenu);

// Creates the database file with the article table when missing (an existing
// one is kept). Throws EErreur.
void CreeBase(const QString &CheminBase);

// Writes articles in one transaction: all or nothing. An article already
// filed under the same EAN code is replaced whole; the same code given twice
// within the transaction is refused. Throws EErreur; until Valide, the
// destructor rolls everything back.
class TEcritureArticles
{
public:
    explicit TEcritureArticles(const QString &CheminBase);
    ~TEcritureArticles();
    TEcritureArticles(const TEcritureArticles &) = delete;
    TEcritureArticles &operator=(const TEcritureArticles &) = delete;

    // Writes the article read at line `Ligne`. When this transaction already
    // wrote its code, writes nothing and returns the line that gave it.
    std::optional<int> Ecrit(const TLigneArticle &Article, int Ligne);
    void Valide();

private:
    struct TEtat;
    std::unique_ptr<TEtat> F;
};

// Writes the articles in one transaction (TEcritureArticles). Throws EErreur
// (the database is then unchanged), also when a code is given twice.
void EcritArticles(const QString &CheminBase, const std::vector<TLigneArticle> &Articles);

// What an import tells as it goes.
struct TSuiviImport {
    // Each rejected line, as soon as it is read. Without it, the rejected
    // lines are listed in the exception's message.
    std::function<void(const TRejet &)> Rejet;
    // Bytes read so far, size of the file, lines read: called now and then.
    std::function<void(qint64 Lus, qint64 Taille, int Lignes)> Progression;
};

// Imports a file while reading it, in one transaction: when any line is
// rejected, or the file cannot be read, nothing is written. Returns the number
// of articles written. Throws EErreur telling how many lines were rejected.
int ImporteFichier(const QString &CheminBase, const QString &CheminCsv, const TSuiviImport &Suivi = {});

// Writes the whole table, by EAN code, into `CheminCsv` in the import's
// format, so that importing the file gives the same table back. An article
// that the import would not read back as it is (a missing price, a line
// break in a text, a date that does not read...) is refused: every such
// article is listed in the EErreur and no file is written. Returns the number
// of articles written.
int ExporteFichier(const QString &CheminBase, const QString &CheminCsv);

// The article filed under this EAN code, else the first one (by EAN code)
// under this internal code. Throws EErreur when the database cannot be read.
std::optional<TLigneArticle> LitArticle(const QString &CheminBase, const QString &Code);

// The path of the database: `Chemin` itself for a file name ending in ".db",
// else "QUILLON_FICHIERS.db" inside the folder `Chemin`.
QString CheminBaseArticles(const QString &Chemin);

// The whole run of tarivue-articles. Exit code 0 on success, 1 on a failure
// (rejected file, unknown article, database error), 2 on bad usage. The
// progress of an import goes to `Erreurs` when `Progression` is set (standard
// error is a terminal).
int ExecuteOutilArticles(const QStringList &Arguments, QTextStream &Sortie, QTextStream &Erreurs, bool Progression = false);
