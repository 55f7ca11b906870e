#pragma once

#include "ListeSource.h"

#include <QByteArray>
#include <QByteArrayList>

class IAffichage;
class TQZR_SEPA;

// The state and the operations of Sepafil's main window, without its widgets,
// so that a silent run needs no display: reading the command line, loading
// the source file and converting it to a SEPA file. The window itself
// (TFFichePrincipaleVue) only shows this object and calls `Run`.
class TFFichePrincipale
{
public:
    explicit TFFichePrincipale(IAffichage &affichage);

    bool Mode_Dialogue = false;
    QByteArray FichierSource; // from -S, in the file system's own bytes
    QByteArray FichierCible;  // from -C
    TListeSource ListeSource;

    // Reads the command line (the parameters without the program name): -D,
    // -Sname, -Cname, matched on their first two characters in any case.
    // False when a parameter is missing.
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
    bool Ecrit(TQZR_SEPA &message, const QString &prefixe);
};

// The whole run: command line, then the main window in dialog mode or the
// conversion at once. True only when a silent run wrote its target file.
bool LanceTraitement(const QByteArrayList &parametres, IAffichage &affichage);
