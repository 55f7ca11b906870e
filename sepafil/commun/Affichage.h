#pragma once

#include <QString>

class TConvertisseur;

// What reaches the operator: the modal message windows, the modal main
// window of dialog mode, and standard error. The windows library provides the
// real one; tests record the calls.
class IAffichage
{
public:
    virtual ~IAffichage() = default;

    // Modal message windows; each returns once the operator has closed it. A
    // carriage return (character 13) in the text starts a new line.
    virtual void AfficheErreur(const QString &texte) = 0;
    virtual void AfficheInformation(const QString &texte) = 0;

    // Shows the main window modally until "Fermer"; every press of "Traiter"
    // runs `fiche.Run()`.
    virtual void MontreFichePrincipale(TConvertisseur &convertisseur) = 0;

    // One line on standard error (warnings, and the failures of a silent run).
    virtual void EcritSortieErreur(const QString &ligne) = 0;

    // Text on standard output (the usage and the version).
    virtual void EcritSortie(const QString &texte) = 0;
};
