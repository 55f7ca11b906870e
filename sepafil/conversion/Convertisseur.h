#pragma once

#include "ListeSource.h"

#include <QByteArray>
#include <QByteArrayList>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>

class IAffichage;
class TRapport;
struct TDescriptionFichier;

// The state and the operations of Sepafil's main window, without its widgets,
// so that a silent run needs no display: reading the command line, loading
// the source file and converting it to a SEPA file. The window itself
// (TFFichePrincipaleVue) only shows this object and calls `Run`. The source
// format is FormatSource's, the checks Verification's.
class TFFichePrincipale
{
public:
    explicit TFFichePrincipale(IAffichage &affichage);

    bool Mode_Dialogue = false;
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
    // -A: the company's own address (country, postcode, town, address line).
    std::array<QByteArray, 4> Adresse;
    TListeSource ListeSource;

    // Reads the command line (the parameters without the program name): -D,
    // -Sname, -Cname, -V2009 or -V2019, -L, -F, -B, -Aaddress, matched on
    // their first two characters in any case, and --verifie, --instantane,
    // --slev, --lot=oui|non. False when a
    // parameter is missing or wrong.
    bool InitOK(const QByteArrayList &parametres);

    // Loads the source file and converts it; the handler of "Traiter" too.
    bool Run();

    // The converters: credit transfer (first line "VIR") and direct debit.
    bool Virement();
    bool Prelevement();

private:
    IAffichage &Affichage;
    QString BilanEcrit; // the summary of the last file written

    void SignaleErreur(const QString &texte);
    void SignaleInformation(const QString &texte);
    void SignaleEchec(const QString &prefixe, const std::exception &e);
    // A line of the checks' report: standard output with --verifie, standard
    // error otherwise.
    void EcritRapport(const QString &ligne);
    // The skeleton both converters share: the header lines, a first pass over
    // the transactions that checks every line and sums the amounts per
    // sequence type, then, when nothing was wrong, one more pass per payment
    // block that writes its transactions.
    bool Convertit(const TDescriptionFichier &description);
};

// The whole run: "--aide" or "--version", else the command line, then the
// main window in dialog mode or the conversion at once. True when a silent
// run wrote its target file, or when the usage or version was asked for.
// "--retour" reads a bank's status report instead (RapprochementRetour.h),
// whose exit code (0, 1 or 2) goes to `codeSortie`.
bool LanceTraitement(const QByteArrayList &parametres, IAffichage &affichage, int *codeSortie = nullptr);
