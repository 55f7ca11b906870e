#pragma once

#include "FormatSource.h"
#include "Montants.h"

#include <QByteArray>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// The payment blocks of a file: one per requested date, per category purpose
// and, for debits, per sequence type. The first reading of the source counts
// and sums each block; the writing then reads the source once per block, so
// that only the blocks' totals are held, however many transactions there
// are.
struct TBlocPaiement {
    std::string Date; // AAAA-MM-JJ: header line 6, or the line's DATE=
    TSequence Sequence = TSequence::RCUR;
    std::string Categorie; // the lines' CATEGORIE=, empty for none
    qsizetype Nombre = 0;
    TSommeDecimale Somme;
};

// What puts a transaction line in its payment block besides its
// sequence type: its requested date (its DATE=, else line 6's) and its
// category purpose (empty for none, and for an unknown one).
struct TBlocDeLigne {
    std::string_view Date;
    std::string_view Categorie;
};

class TPlanBlocs
{
public:
    // Beyond this many blocks a file is refused: each block is one more
    // reading of the source, and only the blocks' totals may grow with it.
    static constexpr std::size_t Maximum = 1000;

    // Counts a transaction of `montant` in its block; throws EErreur when the
    // amount is no number. A block beyond `Maximum` is not made: the
    // transaction is counted in the first one and `Deborde` tells it.
    void Ajoute(const TBlocDeLigne &ligne, TSequence sequence, std::string_view montant);
    bool Deborde() const { return Debordement; }

    // The blocks in the file's order: by date, then in the order of
    // TSequence, then by category purpose (none first).
    std::vector<const TBlocPaiement *> Blocs() const;
    bool PlusieursDates() const;
    bool PlusieursTypes() const;
    bool PlusieursCategories() const;

    // A block's identification: line 5 as it is for a single block; else
    // followed by "-AAAAMMJJ" when there are several dates, then by "-TYPE"
    // when there are several sequence types, then by "-CATEGORIE" when
    // there are several category purposes ("-SANS" for the lines without).
    QByteArray Identifiant(std::string_view lot, const TBlocPaiement &bloc) const;
    // How many characters line 5 gets added.
    std::size_t Suffixe() const;

private:
    std::vector<TBlocPaiement> Liste; // in the order they were first met
    std::map<std::tuple<std::string, TSequence, std::string>, std::size_t> Index;
    std::size_t Dernier = 0; // the block of the previous line, most often the next one's
    bool Debordement = false;
};
