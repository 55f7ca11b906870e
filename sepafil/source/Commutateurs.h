#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The command line, read in one place: switches matched on their first two
// characters in any case, what a conversion and a report read back are asked,
// the usage of "--aide" and the line of "--version".
namespace Commutateurs
{
// What the command line asks first.
enum class TDemande {
    Version,    // "--version"
    Aide,       // "--aide", "--help", "-H", "-?"
    Retour,     // "--retour": a bank's report read back
    Conversion, // anything else
};
TDemande Demande(const QByteArrayList &parametres);

// What a conversion is asked.
struct TParametres {
    bool Mode_Dialogue = false;    // -D
    QByteArray FichierSource;      // from -S, in the file system's own bytes
    QByteArray FichierCible;       // from -C
    std::int32_t Version = 2009;   // from -V: 2009 or 2019 message versions
    bool Translitteration = false; // -L: text fields brought into the SEPA Latin set
    bool Forcer = false;           // -F: a bank's rule broken is a warning, not an error
    bool B2B = false;              // -B: business-to-business direct debit
    bool Verification = false;     // --verifie: every check, nothing written
    bool Instantane = false;       // --instantane: instant credit transfers (INST)
    bool Slev = false;             // --slev: charge bearer SLEV in each block
    std::optional<bool> Lot;       // --lot=oui|non: the batch-booking flag of each block
    // -A: the company's own address (country, postcode, town, address line),
    // 8-bit text in the system code page as the source's values.
    std::array<QByteArray, 4> Adresse;
};

// Why a conversion's command line is refused.
enum class TRefus {
    Aucun,    // nothing: the conversion can run
    Vide,     // no parameter at all
    Inconnu,  // a switch the program does not know: the usage follows the text
    Faux,     // a switch's value that is wrong
    Manquant, // the source, or the target (without --verifie), is not named
};

struct TLecture {
    TRefus Refus = TRefus::Aucun;
    QString Texte; // in French, "\r" between the reason and the form expected
};

// Reads the parameters (without the program name) of a conversion: -D,
// -Sname, -Cname, -V2009 or -V2019, -L, -F, -B, -Aaddress, and --verifie,
// --instantane, --slev, --lot=oui|non. `parametres` is filled with what was
// read even when the line is refused (the mode tells where to say why).
TLecture Lit(const QByteArrayList &ligne, TParametres &parametres);

// A switch that does not fit the kind of the file (-B for a transfer,
// --instantane for a direct debit): why, in French; nothing when all fit.
std::optional<QString> Inapplicable(const TParametres &parametres, bool virement);

// What a report read back is asked:
// --retour RAPPORT.xml -Ssource [--csv] [--rejets FICHIER.txt].
struct TParametresRetour {
    QByteArray FichierRapport;
    QByteArray FichierSource;
    QByteArray FichierRejets;
    bool Csv = false;
};

// Reads the parameters of a report read back; the switches of a conversion
// left on the line are ignored. The reason, in French, when it is refused.
std::optional<QString> LitRetour(const QByteArrayList &ligne, TParametresRetour &parametres);

// The first two characters upper-cased (ASCII letters only): "-s..." is "-S".
QByteArray Commutateur(const QByteArray &parametre);

// The four parts of "-Apays|code postal|ville|adresse" (what follows "-A"),
// the missing ones empty; nothing when there are more than four.
std::optional<std::array<QByteArray, 4>> Adresse(const QByteArray &valeur);

// A parameter quoted in a message as it was typed: UTF-8 when it is valid
// UTF-8 (a UTF-8 terminal's), Windows-1252 otherwise; the first 80
// characters of a longer one, with its length.
QString TelQueTape(const QByteArray &parametre);

QString TexteAide();
QString TexteVersion();
} // namespace Commutateurs
