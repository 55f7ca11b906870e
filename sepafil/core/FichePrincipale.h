#pragma once

#include "ListeSource.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cstdint>
#include <exception>

class IAffichage;
struct TDescriptionFichier;

// The state and the operations of Sepafil's main window, without its widgets,
// so that a silent run needs no display: reading the command line, loading
// the source file and converting it to a SEPA file. The window itself
// (TFFichePrincipaleVue) only shows this object and calls `Run`.
class TFFichePrincipale
{
public:
    explicit TFFichePrincipale(IAffichage &affichage);

    bool Mode_Dialogue = false;
    QByteArray FichierSource;      // from -S, in the file system's own bytes
    QByteArray FichierCible;       // from -C
    std::int32_t Version = 2009;   // from -V: 2009 or 2019 message versions
    bool Translitteration = false; // -L: text fields brought into the SEPA Latin set
    TListeSource ListeSource;

    // Reads the command line (the parameters without the program name): -D,
    // -Sname, -Cname, -V2009 or -V2019, -L, matched on their first two
    // characters in any case. False when a parameter is missing or wrong.
    bool InitOK(const QByteArrayList &parametres);

    // Loads the source file and converts it; the handler of "Traiter" too.
    bool Run();

    // The converters: credit transfer (first line "VIR") and direct debit.
    bool Virement();
    bool Prelevement();

private:
    IAffichage &Affichage;

    void SignaleErreur(const QString &texte);
    void SignaleInformation(const QString &texte);
    void SignaleEchec(const QString &prefixe, const std::exception &e);
    // The skeleton both converters share: the header lines, a first pass over
    // the transactions that checks every line and sums the amounts, then a
    // second pass that writes them.
    bool Convertit(const TDescriptionFichier &description);
};

// The whole run: "--aide" or "--version", else the command line, then the
// main window in dialog mode or the conversion at once. True when a silent
// run wrote its target file, or when the usage or version was asked for.
// "--retour" reads a bank's status report instead (RapprochementRetour.h),
// whose exit code (0, 1 or 2) goes to `codeSortie`.
bool LanceTraitement(const QByteArrayList &parametres, IAffichage &affichage, int *codeSortie = nullptr);

// The usage text of "--aide" and the version line of "--version".
QString TexteAide();
QString TexteVersion();
