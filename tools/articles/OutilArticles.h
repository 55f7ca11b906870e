#pragma once

// The article tool, tarivue-articles: its commands over the CSV format
// (CsvArticles.h) and the article table (StockageArticles.h).

#include "CsvArticles.h"
#include "StockageArticles.h"

#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

// What an import tells as it goes.
struct TSuiviImport {
    // Each rejected line, as soon as it is read. Without it, the rejected
    // lines are listed in the exception's message.
    std::function<void(const TRejet &)> Rejet;
    // Bytes read so far, size of the file, lines read: called every
    // `LignesParProgression` lines and once at the end.
    std::function<void(qint64 Lus, qint64 Taille, int Lignes)> Progression;
    int LignesParProgression = 20000;
};

// How an import reads its file and what it does with the articles absent
// from it.
struct TOptionsImport {
    // The file gives the whole table: the articles it does not name are
    // removed (a file without any article is refused).
    bool Complet = false;
    TEncodageCsv Encodage = TEncodageCsv::Automatique;
};

// What an import did, and how it read the file.
struct TBilanImport : TBilanEcriture {
    TEncodageLu Lu;
};

// Imports a file while reading it, in one transaction: when any line is
// rejected, or the file cannot be read, nothing is written. An article
// already filed keeps the columns the file does not name (TEcritureArticles).
// Throws EErreur telling how many lines were rejected.
TBilanImport ImporteFichier(const QString &CheminBase, const QString &CheminCsv, const TSuiviImport &Suivi = {},
                            const TOptionsImport &Options = {});

// Writes the whole table, by EAN code, into `CheminCsv` in the import's
// format, so that importing the file gives the same table back. An article
// that the import would not read back as it is (a missing price, a line
// break in a text, a date that does not read, a text that is not UTF-8...)
// is refused: every such article is listed in the EErreur and no file is
// written. The base itself, or one of its log files, is refused as the
// target, under any path. Returns the number of articles written.
int ExporteFichier(const QString &CheminBase, const QString &CheminCsv);

// The path of the database: `Chemin` itself for a file name ending in ".db",
// else "QUILLON_FICHIERS.db" inside the folder `Chemin`.
QString CheminBaseArticles(const QString &Chemin);

// The whole run of tarivue-articles. Exit code 0 on success, 1 on a failure
// (rejected file, unknown article, database error, not enough memory), 2 on
// bad usage. The progress of an import goes to `Erreurs` when `Progression`
// is set (standard error is a terminal). Texts from the base or the file are
// printed with their control characters written out ("<1B>").
int ExecuteOutilArticles(const QStringList &Arguments, QTextStream &Sortie, QTextStream &Erreurs, bool Progression = false);
