// Opening the article store of a 1,000,000-article database at the start of
// the controller, with the structure check of the table and its indexes that
// finds a damaged page at the start, beside two floors measured in the same
// run: the engine's own opening with one lookup (what the start cost without
// the check), and the engine's own check on a bare connection. Goal: the
// start stays under a second, within 1.2 times the bare check.

#include "BaseArticles.h"
#include "Erreur.h"
#include "UDataModule.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int NombreArticles = 1000000;

const QString &CheminBase()
{
    static const QString chemin = BaseArticles::EnCacheOuArret(NombreArticles);
    return chemin;
}

// The floor: open read-only, prepare the lookup, read one article, close.
void OuvertureNue(benchmark::State &Etat)
{
    const QByteArray chemin = QFile::encodeName(CheminBase());
    const QByteArray code = BaseArticles::CodeNormal(12345).toUtf8();
    for (auto _ : Etat) {
        sqlite3 *base = nullptr;
        sqlite3_open_v2(chemin.constData(), &base, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *requete = nullptr;
        sqlite3_prepare_v2(base, "SELECT LIBELLE, PVTTC FROM ARTICLE WHERE CODEEAN = ?1", -1, &requete, nullptr);
        sqlite3_bind_text(requete, 1, code.constData(), static_cast<int>(code.size()), SQLITE_STATIC);
        if (sqlite3_step(requete) != SQLITE_ROW)
            Etat.SkipWithError("article introuvable");
        sqlite3_finalize(requete);
        sqlite3_close_v2(base);
    }
}

// The floor of the check: the engine's quick_check of the table alone.
void ControleNu(benchmark::State &Etat)
{
    const QByteArray chemin = QFile::encodeName(CheminBase());
    for (auto _ : Etat) {
        sqlite3 *base = nullptr;
        sqlite3_open_v2(chemin.constData(), &base, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *requete = nullptr;
        sqlite3_prepare_v2(base, "PRAGMA quick_check(ARTICLE)", -1, &requete, nullptr);
        while (sqlite3_step(requete) == SQLITE_ROW) {
        }
        sqlite3_finalize(requete);
        sqlite3_close_v2(base);
    }
}

// What the controller's start does: Ouvre, structure check included.
void OuvertureAvecControle(benchmark::State &Etat)
{
    const std::unique_ptr<IMagasinArticles> magasin = CreeMagasinSQLite(CheminBase());
    for (auto _ : Etat) {
        magasin->Ouvre();
        magasin->Ferme();
    }
}
} // namespace

BENCHMARK(OuvertureNue)->Unit(benchmark::kMillisecond);
BENCHMARK(ControleNu)->Unit(benchmark::kMillisecond);
BENCHMARK(OuvertureAvecControle)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
