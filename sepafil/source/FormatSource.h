#pragma once

#include "ControlesISO.h"
#include "Erreur.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The source file's format: which line and which field holds what, what each
// is called in messages, and the cutting of one transaction line into its
// fields. The converter reads a file through it; so can any other reader of
// the same files (the bank's answer checked against its source).

// One value of the source file: what it is called in messages and the kind of
// element it fills.
struct TChampSource {
    const char *Libelle;
    ControlesISO::TGenre Genre;
};

// A failure at a place of the source file: "ligne 12, montant".
class EErreurSource : public EErreur
{
public:
    EErreurSource(const QString &position, const QString &motif)
        : EErreur(position + QStringLiteral(" : ") + motif), Position(position), Motif(motif)
    {
    }

    const QString Position;
    const QString Motif;
};

// "ligne 12, montant"
QString Position(qsizetype ligne, const TChampSource &champ);

// 8-bit text (Windows-1252) as text.
QString Texte(std::string_view octets8);

// A value as messages quote it: at most 80 characters, "… (n caractères)"
// telling the rest.
QString Extrait(std::string_view octets8);

// The sequence types of a direct debit, in the order of their payment blocks
// in the file: first collections, recurrent ones, last ones, one-offs.
enum class TSequence : std::uint8_t { FRST,
                                      RCUR,
                                      FNAL,
                                      OOFF };
constexpr std::size_t NombreSequences = 4;
const char *CodeSequence(TSequence sequence);
// "FRST", "RCUR", "FNAL", "OOFF", or empty for RCUR; nothing for anything else.
std::optional<TSequence> Sequence(std::string_view valeur);

// What sets the two kinds of file apart.
struct TDescriptionFichier {
    std::int32_t Mode;                // of the SEPA message: 1 transfer, 0 debit
    QString Prefixe;                  // of the failure messages
    std::vector<TChampSource> Entete; // lines 2 and on
    std::vector<TChampSource> Champs; // the fields of a transaction line, the optional ones after `Requis`
    std::size_t Requis;               // how many fields every line has

    // Header values (from 0 for line 2).
    static constexpr std::size_t EnteteIdentifiantMessage = 0;
    static constexpr std::size_t EnteteCreation = 1;
    static constexpr std::size_t EnteteEmetteur = 2;
    static constexpr std::size_t EnteteIdentifiantLot = 3;
    static constexpr std::size_t EnteteDate = 4;
    static constexpr std::size_t EnteteNom = 5;
    static constexpr std::size_t EnteteIban = 6;
    static constexpr std::size_t EnteteBic = 7;
    static constexpr std::size_t EnteteCreancier = 8; // direct debit only

    // Fields of a transaction line (from 0).
    static constexpr std::size_t Reference = 0;
    static constexpr std::size_t Montant = 1;
    static constexpr std::size_t Bic = 2;
    static constexpr std::size_t Nom = 3;
    static constexpr std::size_t Iban = 4;
    std::size_t DateMandat;   // direct debit only
    std::size_t Remise;       // optional: remittance information
    std::size_t TypeSequence; // optional, direct debit only
    std::size_t Adresse;      // optional: country, postcode, town, address line

    bool Virement() const { return Mode == 1; }
    // Direct debit only: the mandate's reference, after its date of signature.
    std::size_t Mandat() const { return DateMandat + 1; }
};

constexpr std::size_t Absent = static_cast<std::size_t>(-1);

const TDescriptionFichier &DescriptionVirement();
const TDescriptionFichier &DescriptionPrelevement();

// The first line names a credit transfer: "VIR", blanks around it and case aside.
bool EstVirement(std::string_view premiere);

// A line with nothing in it: empty, blanks (no-break ones too), tabs, form
// feeds, or the Ctrl-Z that old
// editors end a file with. Ignored among the transactions.
bool LigneVide(std::string_view ligne);

// The fields of transaction line `numero` in `champs`, one per field of the
// description, the optional ones absent from the line left empty. Throws
// EErreurSource ("champ absent : la ligne a n champ(s)...") when a required one is
// missing. The fields after the last one of the description go to `suite`
// when it is given (ChampsNommes.h).
void ChampsTransaction(std::string_view ligne, qsizetype numero, const TDescriptionFichier &description,
                       std::vector<std::string_view> &champs, std::vector<std::string_view> *suite = nullptr);

// The address given by `-Acountry|postcode|town|address line`, each part
// described as a field.
const std::array<TChampSource, 4> &ChampsAdresse();

// The value as it is written: as read, or, with `-L`, a text brought into the
// SEPA Latin set (in `stockage`); an IBAN without its blanks and in capitals
// (in `stockage`), an amount without the zeros after its second decimal.
std::string_view ValeurEcrite(std::string_view valeur, ControlesISO::TGenre genre, bool translitteration, std::string &stockage);
