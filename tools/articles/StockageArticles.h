#pragma once

#include "CsvArticles.h"

#include <QString>
#include <QStringList>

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

// What a writing did to the table.
struct TBilanEcriture {
    int Crees = 0;     // articles new to the table
    int Modifies = 0;  // articles filed before, changed
    int Inchanges = 0; // articles filed before, given as they were
    int Supprimes = 0;
    int Ecrits() const { return Crees + Modifies + Inchanges; }
    bool operator==(const TBilanEcriture &) const = default;
};

// Writes articles in one transaction: all or nothing. An article already
// filed under the same EAN code has the columns the file names replaced
// (every column until Colonnes says otherwise) and keeps the others; a new
// one gets its missing columns empty. The same code given twice within the
// transaction is refused. Until Valide, the destructor rolls everything
// back, and a writer killed meanwhile leaves the base as it was, readable by
// the controller.
class TEcritureArticles
{
public:
    explicit TEcritureArticles(const QString &CheminBase);
    ~TEcritureArticles();
    TEcritureArticles(const TEcritureArticles &) = delete;
    TEcritureArticles &operator=(const TEcritureArticles &) = delete;

    // The columns that the articles written next change in an article
    // already filed: those the file's header names.
    void Colonnes(const TEnteteCsv &Entete);

    // Writes the article read at line `Ligne`. When this transaction already
    // wrote its code, writes nothing and returns the line that gave it.
    std::optional<int> Ecrit(const TLigneArticle &Article, int Ligne);
    // Removes the article filed under this EAN code; false when there is
    // none.
    bool Supprime(const QString &CodeEAN);
    // Removes every article filed before this transaction that it did not
    // write (the file gives the whole table); returns how many.
    int SupprimeAbsents();
    const TBilanEcriture &Bilan() const;
    void Valide();

private:
    struct TEtat;
    std::unique_ptr<TEtat> F;
};

// Writes the articles in one transaction (TEcritureArticles); the database is
// unchanged on failure, also when a code is given twice.
void EcritArticles(const QString &CheminBase, const std::vector<TLigneArticle> &Articles);

// Removes the articles filed under these EAN codes in one transaction. A
// code that no article has is named in the EErreur and nothing is removed.
// Returns how many were removed.
int SupprimeArticles(const QString &CheminBase, const QStringList &Codes);

// The article filed under this EAN code, else the first one (by EAN code)
// under this internal code.
std::optional<TLigneArticle> LitArticle(const QString &CheminBase, const QString &Code);
// The article filed under this EAN code; the first one (by EAN code) under
// this internal code: the controller's two lookups.
std::optional<TLigneArticle> LitArticleParEAN(const QString &CheminBase, const QString &Code);
std::optional<TLigneArticle> LitArticleParCodeInterne(const QString &CheminBase, const QString &Code);

// Every article of the table by EAN code, read from one snapshot. `Defaut`
// is empty, or tells why the row cannot be given as it is stored (a price
// that is text, a text that is not valid UTF-8): `Article` then holds what
// could be read.
void ParcourtArticles(const QString &CheminBase, const std::function<void(const TLigneArticle &Article, const QString &Defaut)> &Rangee);
