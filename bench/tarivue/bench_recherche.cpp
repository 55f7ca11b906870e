// Article lookup on a 1,000,000-article database: RechercheArticle for an
// ordinary, a price and a weight barcode, beside a bare prepared SELECT of the
// same columns on the same database. Goal: each lookup within twice the bare
// SELECT.

#include "BaseArticles.h"
#include "Erreur.h"
#include "ContexteRecherche.h"
#include "Recherche.h"
#include "UDataModule.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int NombreArticles = 1000000;
// Codes cycled through by every benchmark, spread over the whole table.
constexpr int NombreCodes = 4096;

const QString &CheminBase()
{
    static const QString chemin = BaseArticles::EnCacheOuArret(NombreArticles);
    return chemin;
}

// Article indexes spread over the table (a multiplicative walk), of one kind.
std::vector<int> Indices(int Genre)
{
    std::vector<int> indices;
    for (long long k = 1; static_cast<int>(indices.size()) < NombreCodes; ++k) {
        const int i = static_cast<int>((k * 48271) % NombreArticles);
        const int genre = i % 10;
        const bool ordinaire = genre != 7 && genre != 8;
        if ((Genre == 0 && ordinaire) || (Genre != 0 && genre == Genre))
            indices.push_back(i);
    }
    return indices;
}

void SelectNu(benchmark::State &Etat)
{
    sqlite3 *base = nullptr;
    const QByteArray chemin = QFile::encodeName(CheminBase());
    sqlite3_open_v2(chemin.constData(), &base, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt *requete = nullptr;
    if (sqlite3_prepare_v2(base, "SELECT LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC FROM ARTICLE WHERE CODEEAN = ?1", -1, &requete, nullptr) != SQLITE_OK) {
        Etat.SkipWithError(sqlite3_errmsg(base));
        sqlite3_close_v2(base);
        return;
    }
    std::vector<QByteArray> codes;
    for (int i : Indices(0))
        codes.push_back(BaseArticles::CodeNormal(i).toUtf8());
    std::size_t n = 0;
    long long trouves = 0;
    for (auto _ : Etat) {
        const QByteArray &code = codes[n++ % codes.size()];
        sqlite3_bind_text(requete, 1, code.constData(), static_cast<int>(code.size()), SQLITE_STATIC);
        if (sqlite3_step(requete) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(requete, 0));
            benchmark::DoNotOptimize(sqlite3_column_double(requete, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(requete, 2));
            benchmark::DoNotOptimize(sqlite3_column_text(requete, 3));
            benchmark::DoNotOptimize(sqlite3_column_double(requete, 4));
            ++trouves;
        }
        sqlite3_reset(requete);
    }
    if (trouves != static_cast<long long>(Etat.iterations()))
        Etat.SkipWithError("article introuvable");
    sqlite3_finalize(requete);
    sqlite3_close_v2(base);
}

// Genre 0: ordinary codes; 7: weight labels; 8: price labels.
void Recherche(benchmark::State &Etat, int Genre)
{
    auto magasin = CreeMagasinSQLite(CheminBase());
    magasin->Ouvre();
    const TPreferences preferences = BaseArticles::Preferences();
    std::vector<QString> codes;
    for (int i : Indices(Genre)) {
        if (Genre == 7)
            codes.push_back(BaseArticles::EtiquettePoids(i / 10, 250 + i % 2000));
        else if (Genre == 8)
            codes.push_back(BaseArticles::EtiquettePrix(i / 10, 100 + i % 9000));
        else
            codes.push_back(BaseArticles::CodeNormal(i));
    }
    std::size_t n = 0;
    long long trouves = 0;
    for (auto _ : Etat) {
        const TResultatRecherche resultat = RechercheArticle(*magasin, RechercheEAN, preferences, codes[n++ % codes.size()]);
        if (resultat.Article)
            ++trouves;
        benchmark::DoNotOptimize(resultat);
    }
    if (trouves != static_cast<long long>(Etat.iterations()))
        Etat.SkipWithError("article introuvable");
}

void RechercheNormale(benchmark::State &Etat)
{
    Recherche(Etat, 0);
}
void RechercheCodePrix(benchmark::State &Etat)
{
    Recherche(Etat, 8);
}
void RechercheCodePoids(benchmark::State &Etat)
{
    Recherche(Etat, 7);
}
} // namespace

BENCHMARK(SelectNu);
BENCHMARK(RechercheNormale);
BENCHMARK(RechercheCodePrix);
BENCHMARK(RechercheCodePoids);

BENCHMARK_MAIN();
