#pragma once

// Helpers of the controller tests: message boxes answered by the test, an
// article database written as the suite's other programs write it, and a wait
// that keeps the event loop turning.

#include "Messages.h"
#include "UDataModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <deque>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

// Installed for its lifetime; records every text; answers questions from
// `Reponses` (Yes once they run out).
class TBoitesFactices final : public IBoitesMessage
{
public:
    TBoitesFactices() { Boites::Installe(this); }
    ~TBoitesFactices() override { Boites::Installe(nullptr); }

    void Avertissement(const QString &Texte) override { Avertissements << Texte; }
    void Information(const QString &Texte) override { Informations << Texte; }
    bool Question(const QString &Texte) override
    {
        Questions << Texte;
        if (Reponses.empty())
            return true;
        const bool reponse = Reponses.front();
        Reponses.pop_front();
        return reponse;
    }

    QStringList Avertissements;
    QStringList Informations;
    QStringList Questions;
    std::deque<bool> Reponses;
};

// A writable connection to an article database, such as the back office holds.
class TBaseEcriture
{
public:
    explicit TBaseEcriture(const QString &Chemin)
    {
        if (sqlite3_open_v2(Chemin.toUtf8().constData(), &Base, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("ouverture de la base de test impossible");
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

// Turns the event loop until `Condition` holds or a generous delay has passed.
template <typename F>
bool Attend(F Condition, int Millisecondes = 5000)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!Condition()) {
        if (chrono.elapsed() > Millisecondes)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
