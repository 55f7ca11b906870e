#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextStream;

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

// Reads an article file: UTF-8 (a byte-order mark is allowed), ";"-separated,
// a header line naming the columns CODEEAN, CODEINTERNE, LIBELLE, PVTTC,
// PROMODU, PROMOAU, PROMOTTC in any order (CODEEAN, LIBELLE and PVTTC
// required), a field in double quotes may hold ";" (a doubled quote stands
// for one). Prices with a decimal comma or point; dates "YYYY-MM-DD" or
// "YYYY-MM-DD HH:MM:SS" or empty. A label holding a control character is
// rejected (the kiosks would take it for a command). Blank lines are skipped. Every line that
// cannot be read is listed in Rejets with its reason; a bad header rejects
// line 1 and nothing else is read.
TAnalyseCsv AnalyseCsv(const QByteArray &Contenu);

// Creates the database file with the article table when missing (an existing
// one is kept). Throws EErreur.
void CreeBase(const QString &CheminBase);

// Writes the articles in one transaction, replacing those filed under the same
// EAN code: all or nothing. Throws EErreur (the database is then unchanged).
void EcritArticles(const QString &CheminBase, const std::vector<TLigneArticle> &Articles);

// Imports a file: when any line is rejected, or the file cannot be read,
// nothing is written. Returns the number of articles written. Throws EErreur
// whose message lists every rejected line.
int ImporteFichier(const QString &CheminBase, const QString &CheminCsv);

// The article filed under this EAN code, else the first one (by EAN code)
// under this internal code. Throws EErreur when the database cannot be read.
std::optional<TLigneArticle> LitArticle(const QString &CheminBase, const QString &Code);

// The path of the database: `Chemin` itself for a file name ending in ".db",
// else "QUILLON_FICHIERS.db" inside the folder `Chemin`.
QString CheminBaseArticles(const QString &Chemin);

// The whole run of tarivue-articles. Exit code 0 on success, 1 on a failure
// (rejected file, unknown article, database error), 2 on bad usage.
int ExecuteOutilArticles(const QStringList &Arguments, QTextStream &Sortie, QTextStream &Erreurs);
