#pragma once

#include "FormatSource.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TRapport;
class TVerification;

// The named fields of a transaction line, "CLÉ=valeur", after its last
// positional field (from the 11th field of a transfer, the 14th of a debit),
// in any order: the values that not every line needs and that the positional
// format has no room for.
namespace ChampsNommes
{
enum class TCle : std::uint8_t { Date,
                                 RF,
                                 Ultime,
                                 Objet,
                                 Categorie,
                                 AncienMandat,
                                 AncienIcs,
                                 AncienIban,
                                 AncienneBanque };
constexpr std::size_t NombreCles = 9;

// The values of one line, views of the line; empty for a key the line lacks.
struct TChampsNommes {
    std::array<std::string_view, NombreCles> Valeurs{};

    std::string_view operator[](TCle cle) const { return Valeurs[static_cast<std::size_t>(cle)]; }
    // Any of the ANCIEN_... keys: the mandate was amended.
    bool Amendement() const;
};

// "DATE", "RF"...
const char *Cle(TCle cle);
// What the key is called in messages and the kind of its value, for a
// transfer or a debit: "DATE (date d'exécution demandée)".
const TChampSource &Champ(TCle cle, bool virement);

// Reads the named fields of transaction line `numero`: `champs` are its
// positional fields, `suite` the fields after them. A field before the first
// named position that looks like one, a field after it that is none, an
// unknown or a repeated key, a key of debits in a transfer, each is a problem
// added to `problemes` ("ligne 12, champ 14 : ..."). Empty fields are left
// out. Returns whether there was none. Without `problemes` (a line read
// again after its check), the positional fields are not looked at.
bool Lit(const std::vector<std::string_view> &champs, const std::vector<std::string_view> &suite, qsizetype numero, const TDescriptionFichier &description, TChampsNommes &nommes,
         QStringList *problemes);

// The value of key `cle` on a line cut by DecoupeChamps (every field), empty
// when it has none; for readers that need the line's block and nothing else.
std::string_view ValeurDeLaLigne(const std::vector<std::string_view> &champs, const TDescriptionFichier &description, TCle cle);

// What the checks of the named values need from the file.
struct TContexte {
    int Version = 2009;
    bool Forcer = false;
    bool Translitteration = false;         // -L: values compared as written
    std::optional<long> JourCreation;      // the day of header line 3, when right
    std::optional<long> PremierJourOuvre;  // the first TARGET business day after it
    std::optional<long> Aujourdhui;        // today by the machine's clock (the checks against today)
    std::string_view IdentifiantCreancier; // header line 10 of a debit
    // The last DATE= checked, its day and whether TARGET settles on it.
    std::string DerniereDate;
    std::optional<long> DernierJour;
    bool DernierJourOuvre = false;
};

// Checks the named values of a line whose positional fields are `champs`
// (ChampsTransaction's) and whose sequence type is `sequence`: each value as
// a value of its kind, then between values. Problems go to `rapport`.
void Controle(qsizetype numero, const TDescriptionFichier &description, const std::vector<std::string_view> &champs, const TChampsNommes &nommes,
              TSequence sequence, TContexte &contexte, TVerification &verification, TRapport &rapport);

// The named values go into the SEPA model by Correspondance::Nommes.
} // namespace ChampsNommes
