#pragma once

#include "CodesRaison.h"
#include "Erreur.h"
#include "Montants.h"
#include "Retour.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The matching of a bank's status report to the source lines it answers:
// each transaction of the report that is not plainly accepted is placed on
// the lines it may stand for, by payment block and end-to-end id, then by
// amount and IBAN where the id repeats or is NOTPROVIDED; an ambiguous match
// is told, never guessed. Fed by the report's reader (Retour.h), then by one
// reading of the source; the output (SortieRetour.h) reads its results.

// The report cannot be used with this source: exit code 2.
class EIncompatible : public EErreur
{
public:
    using EErreur::EErreur;
};

// Text as 8-bit text (Windows-1252), as the source holds it.
std::string En8Bits(const QString &texte);

// A text as a file converted with -L holds it: brought into the SEPA Latin set.
std::string Translittere(std::string_view texte);

// Two amounts compare by value, "12.5" as "12.50": the significant digits
// and the power of ten of the last one. Nothing for a text that is no number.
std::optional<std::string> MontantCanonique(std::string_view texte);

// The source lines a payment block of the report stands for. Line 5 names
// the one block of a file; a file comes in one block per requested date
// (DATE=), per category purpose (CATEGORIE=) and, for direct debits, per
// sequence type, named after line 5, then "-AAAAMMJJ" when there are several
// dates, then the type when there are several types, then the category
// ("-SANS" for none) when there are several.
enum class TPortee {
    Fichier,  // the whole file
    Sequence, // the transactions of one date, sequence type or category, or of several of them
    Inconnue, // a block the source does not name
};

struct TLotConnu {
    QString Id;
    TStatutRetour Statut;
    TPortee Portee = TPortee::Inconnue;
    std::string Sequence;                 // empty: any
    std::string Date;                     // AAAA-MM-JJ; empty: any
    std::optional<std::string> Categorie; // nothing: any; empty: the lines without
    QString NbOfTxs;
    QString CtrlSum;
    qsizetype Lignes = 0; // source lines it covers
    TSommeDecimale Somme;
    bool Detaille = false;     // the report names transactions of it
    QStringList AutresStatuts; // the other codes the report gives it, the block named again
};

// How bad a status is (CodesRaison::Gravite); a transaction named with
// reasons and no status is rejected (a reason is a rejection's), one with
// neither is below all.
int Gravite(const TStatutRetour &statut);
CodesRaison::TCategorie CategorieTransaction(const TStatutRetour &statut);
// `a` is worse than `b`, or as bad and first in alphabetical order.
bool PlusGrave(const TStatutRetour &a, const TStatutRetour &b);
// One thing (a block, a transaction) given two statuses by the report: the
// worse is kept, whatever the order; the same code twice, their reasons
// together (within the bound). The code set aside goes to `autres`.
// Whether `garde` changed.
bool CombineStatut(TStatutRetour &garde, const TStatutRetour &autre, QStringList *autres);

// What places a source line in a block: its sequence type, its date and its category.
struct TBlocLigne {
    std::string_view Sequence;
    std::string_view Date;
    std::string_view Categorie;
};

bool Couvre(const TLotConnu &lot, const TBlocLigne &ligne);

// The lines of a block and end-to-end id: how many, the first and a few
// more (at most `Gardes` in all). Line numbers are kept in 32 bits, as the
// checks keep them: a source of more than 4 billion lines is no concern, and
// a report may reject a million transactions one by one.
struct TCandidats {
    static constexpr std::size_t Gardes = 10;
    std::uint32_t Nombre = 0;
    std::uint32_t Premier = 0;
    std::vector<qsizetype> Autres; // from the second on

    void Ajoute(qsizetype ligne)
    {
        if (Nombre == 0)
            Premier = static_cast<std::uint32_t>(ligne);
        else if (Autres.size() + 1 < Gardes)
            Autres.push_back(ligne);
        ++Nombre;
    }
    std::vector<qsizetype> Liste() const
    {
        std::vector<qsizetype> c{Premier};
        c.insert(c.end(), Autres.begin(), Autres.end());
        return c;
    }
};

// ... and those of them with the report's amount and IBAN: how many and the first.
struct TRetenus {
    std::uint32_t Nombre = 0;
    std::uint32_t Premier = 0;

    void Ajoute(qsizetype ligne)
    {
        if (Nombre++ == 0)
            Premier = static_cast<std::uint32_t>(ligne);
    }
};

// A transaction of the report kept for matching: those it does not accept,
// and those whose status differs from the one their block or file gives.
// Kept small: a report may reject a million transactions one by one.
struct TEntree {
    std::string Reference;
    std::string Montant; // as the report gives it, empty when it does not
    std::string Iban;    // without blanks, in capitals; empty when not given
    std::uint32_t Lot = 0;
    std::uint32_t Statut = 0;                 // in TRapprochement::Statuts
    std::uint32_t MemeReference = UINT32_MAX; // the next entry of the same end-to-end id
    std::uint32_t Groupe = UINT32_MAX;        // its end-to-end id and block (a long chain only)
    std::uint32_t Cible = 0;                  // ... and its amount and IBAN
    TCandidats Candidats;                     // lines of its block and end-to-end id
    TRetenus Retenus;                         // ... and of its amount and IBAN
    qsizetype Ligne = 0;                      // the one line it matches, once resolved
    std::uint32_t Fois = 1;                   // the times the report names it (same block, id, amount, IBAN)
    bool Ambigue = false;
    // Accepted in a block the report names with several statuses: the
    // block's worse status holds (in another order it would have been left out).
    bool Ecartee = false;
};

class TRapprochement
{
public:
    // `virement`: the kind of the source; `ligne5`: its batch identification.
    TRapprochement(bool virement, std::string ligne5);

    // The report, as its reader gives it.
    void Lot(const TLotRetour &lot);
    void Transaction(const TTransactionRetour &transaction);
    // Once the report is read: the groups of the end-to-end ids named often.
    void FinRapport();

    // Source line `numero`, of block `bloc`, with its end-to-end id, amount
    // and IBAN as written: the report's transactions it may stand for.
    void Place(qsizetype numero, const TBlocLigne &bloc, std::string_view reference, std::string_view montant, std::string_view iban);
    // Once every line is placed: each transaction's one line, or its
    // ambiguity. Throws EIncompatible for transactions or blocks of the report
    // that the source does not hold.
    void Resout();

    // The transactions of the report on one of several lines of that
    // end-to-end id and block.
    bool LigneAmbigue(std::string_view reference, const TBlocLigne &bloc);
    // The status of a line that no transaction of the report names: its
    // block's, else the file's. `statut` and `origine` tell where it came from.
    CodesRaison::TCategorie CategorieDeLaLigne(const TBlocLigne &bloc, const TStatutRetour **statut, QString *origine) const;

    TEnteteRetour Entete;
    std::vector<TLotConnu> Lots;
    std::vector<TEntree> Entrees;
    // The statuses of the kept transactions, each status with its reasons once.
    std::vector<TStatutRetour> Statuts;
    bool Detaille = false; // the report names at least one transaction, or a block of the source not accepted in full

private:
    // The source lines of one end-to-end id in one block, counted once for
    // all the report's transactions that share them (a million
    // "NOTPROVIDED" are one group): the matching stays linear.
    struct TGroupe {
        std::uint32_t Lot = 0;
        TCandidats Candidats;
    };
    // The end-to-end id's entries in the report's order, and its groups.
    struct TChaine {
        std::uint32_t Tete = UINT32_MAX;
        std::uint32_t Queue = UINT32_MAX;
        std::uint32_t Nombre = 0;           // entries
        std::vector<std::uint32_t> Groupes; // of a long chain only
    };

    bool Virement;
    std::string Ligne5;
    // The block being read, and each block's place by its id: a block the
    // report names twice is one block.
    std::uint32_t LotCourant = 0;
    std::unordered_map<QString, std::uint32_t> IndexLots;
    // Each entry by its block, end-to-end id, amount and IBAN: a transaction
    // the report repeats is one entry, its statuses combined, in constant memory.
    std::unordered_map<std::string, std::uint32_t> IndexEntrees;
    std::uint32_t Interne(const TStatutRetour &statut);
    std::unordered_map<std::string, TChaine> ParReference; // the entries and groups of each end-to-end id
    std::vector<TGroupe> Groupes;
    std::vector<TRetenus> Cibles; // per block, amount, IBAN and end-to-end id of the report
    std::unordered_map<std::string, std::uint32_t> IndexCibles;
    std::string Cle; // the end-to-end id of a source line, looked up
    // The blocks of each end-to-end id that the report names on several
    // lines it cannot tell apart: every such line is "indéterminée", however many.
    std::unordered_map<std::string, std::vector<std::uint32_t>> LotsAmbigus;
    std::unordered_map<QString, std::uint32_t> IndexStatuts;

    CodesRaison::TCategorie CategorieParDefaut(std::size_t lot) const;
    // The chain of an end-to-end id as written, or as -L wrote it.
    template <typename TTable>
    typename TTable::iterator Cherche(TTable &table, std::string_view reference);
};
