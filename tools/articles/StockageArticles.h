#pragma once

#include "CsvArticles.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The article table ARTICLE of a dossier's database, as the tool writes and
// reads it. The base is kept in write-ahead-log mode: the controller's
// lookups go on, never held up, while an import writes, and see the whole
// import at once when it is committed. Every failure throws EErreur with the
// reason.

// Creates the database file with the article table when missing (an existing
// one is kept).
void CreeBase(const QString &CheminBase);

// Writes articles in one transaction: all or nothing. An article already
// filed under the same EAN code is replaced whole; the same code given twice
// within the transaction is refused. Until Valide, the destructor rolls
// everything back, and a writer killed meanwhile leaves the base as it was,
// readable by the controller.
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

// Writes the articles in one transaction (TEcritureArticles); the database is
// unchanged on failure, also when a code is given twice.
void EcritArticles(const QString &CheminBase, const std::vector<TLigneArticle> &Articles);

// The article filed under this EAN code, else the first one (by EAN code)
// under this internal code.
std::optional<TLigneArticle> LitArticle(const QString &CheminBase, const QString &Code);

// Every article of the table by EAN code, read from one snapshot. `Defaut`
// is empty, or tells why the row cannot be given as it is stored (a price
// that is text, a text that is not valid UTF-8): `Article` then holds what
// could be read.
void ParcourtArticles(const QString &CheminBase, const std::function<void(const TLigneArticle &Article, const QString &Defaut)> &Rangee);
