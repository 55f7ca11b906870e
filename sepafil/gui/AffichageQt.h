#pragma once

#include "Affichage.h"

#include <memory>

class QApplication;

// Sepafil's real windows. The window system starts only when a window must
// appear, so a silent run needs no display; where none can be shown (no
// display at all), the text goes to standard error instead.
class TAffichageQt : public IAffichage
{
public:
    TAffichageQt();
    ~TAffichageQt() override;

    void AfficheErreur(const QString &texte) override;
    void AfficheInformation(const QString &texte) override;
    void MontreFichePrincipale(TConvertisseur &convertisseur) override;
    void EcritSortieErreur(const QString &ligne) override;
    void EcritSortie(const QString &texte) override;

    // Whether windows can be shown: an application with widgets exists
    // already, or one can be started on a display that a person can see and
    // that answers (not the offscreen or minimal platform, not an X or
    // Wayland display that nobody listens to).
    static bool AffichagePossible();

private:
    std::unique_ptr<QApplication> Application;

    bool FenetresPretes();
    void EcritLignes(const QString &texte);
};
