#pragma once

#include "Commutateurs.h"
#include "ListeSource.h"

#include <QByteArray>
#include <QByteArrayList>

#include <exception>
#include <string_view>

class IAffichage;
class TPlanBlocs;
class TQZR_SEPA;
class TQZR_SEPA_PmtInf;
class TRapport;
struct TDescriptionFichier;

// A run of the converter, without widgets, so that a silent run needs no
// display: the command line read (Commutateurs), the source file loaded and
// converted to a SEPA file. The main window of dialog mode
// (TFFichePrincipaleVue) only shows this object and calls `Run`. The source
// format is FormatSource's, the checks Verification's, the model and its
// writer _SEPA's.
class TConvertisseur
{
public:
    explicit TConvertisseur(IAffichage &affichage);

    Commutateurs::TParametres Parametres;
    TListeSource ListeSource;

    // Reads the command line (the parameters without the program name, as
    // Commutateurs::Lit reads them) and tells what is wrong with it. False
    // when a parameter is missing or wrong.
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
    // The writing pass: the file's head, then for each payment block of
    // `plan` its head and the transaction lines of the source that belong to
    // it, read again; the file's end. `bloc` holds what every block shares.
    void EcritBlocs(const TDescriptionFichier &description, const TPlanBlocs &plan, std::string_view lot, std::string_view dateEntete, TQZR_SEPA &message,
                    TQZR_SEPA_PmtInf &bloc);
};

// The whole run: "--aide" or "--version", else the command line, then the
// main window in dialog mode or the conversion at once. True when a silent
// run wrote its target file, or when the usage or version was asked for.
// "--retour" reads a bank's status report instead (RapprochementRetour.h),
// whose exit code (0, 1 or 2) goes to `codeSortie`.
bool LanceTraitement(const QByteArrayList &parametres, IAffichage &affichage, int *codeSortie = nullptr);
