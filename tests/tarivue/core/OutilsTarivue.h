#pragma once

// Helpers of the controller tests: an article database written as the suite's
// other programs write it, with the shared message boxes and waits.

#include "Attente.h"
#include "BoitesFactices.h"
#include "UDataModule.h"

#include <stdexcept>
#include <string>

#include <sqlite3.h>

// A writable connection to an article database, such as the back office holds.
class TBaseEcriture
{
public:
    explicit TBaseEcriture(const QString &Chemin)
    {
        if (sqlite3_open_v2(Chemin.toUtf8().constData(), &Base, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("ouverture de la base de test impossible");
        // What a test writes need not survive a power cut: no disk sync,
        // which a busy disk makes cost tens of milliseconds per statement.
        // Locks and journals are as the back office's.
        Execute("PRAGMA synchronous = OFF");
        Execute(SqlSchemaArticle);
    }
    ~TBaseEcriture() { sqlite3_close_v2(Base); }
    TBaseEcriture(const TBaseEcriture &) = delete;
    TBaseEcriture &operator=(const TBaseEcriture &) = delete;

    void Execute(const char *Sql)
    {
        char *erreur = nullptr;
        if (sqlite3_exec(Base, Sql, nullptr, nullptr, &erreur) != SQLITE_OK) {
            const std::string message = erreur ? erreur : "?";
            sqlite3_free(erreur);
            throw std::runtime_error(message);
        }
    }
    void Execute(const QString &Sql) { Execute(Sql.toUtf8().constData()); }

    sqlite3 *Base = nullptr;
};
