#pragma once

#include "BlocsPaiement.h"
#include "ChampsNommes.h"
#include "FormatSource.h"

#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

// One transaction line of the source, split once and read once, for both
// passes of a conversion: its positional fields, the fields after them, its
// named values, and what places it in a payment block (its sequence type,
// date and category purpose). Every value views the line.
struct TLigneTransaction {
    qsizetype Numero = 0;
    std::vector<std::string_view> Champs; // one per field of the description (ChampsTransaction)
    std::vector<std::string_view> Suite;  // the fields after them
    ChampsNommes::TChampsNommes Nommes;
    std::optional<TSequence> Sequence; // RCUR for a transfer; nothing for an unknown type
    std::string_view Date;             // its DATE=, else header line 6
    std::string_view Categorie;        // its CATEGORIE=, as written

    // Reads line `numero`, whose header gave `dateEntete`. Throws
    // EErreurSource when a required field is missing. The named fields'
    // problems go to `problemes`; without it (a line read again after its
    // check), the positional fields are not looked at. Returns whether the
    // named fields had none.
    bool Lit(std::string_view ligne, qsizetype numero, const TDescriptionFichier &description, std::string_view dateEntete, QStringList *problemes);

    // The line names its own date (DATE=).
    bool DateDeLaLigne() const { return !Nommes[ChampsNommes::TCle::Date].empty(); }
    // Its payment block besides its sequence type: its date, and its category
    // when the ISO list knows it (an unknown one is an error, and its line
    // counted in the block without one).
    TBlocDeLigne Bloc() const;
};
