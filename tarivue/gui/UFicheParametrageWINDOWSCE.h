#pragma once

#include "FicheParametrage.h"
#include "windowsce/__BORNE_WINDOWSCE.h"

#include <array>
#include <memory>

class QComboBox;
class TApercuEcran;
class QLineEdit;
class QPushButton;

// "Paramétrage de la borne WINDOWS CE": the two ports and, for each of the six
// display elements, font, size, colours, alignment and (all but the label)
// text. Works on a driver of its own, loaded from and saved to
// "Quillon_Borne.ini"; the running controller is not touched and saved values
// count from the next start. Nothing is written except by "Valider".
class TFicheParametrageWINDOWSCE final : public TFicheParametrage
{
    Q_OBJECT
public:
    explicit TFicheParametrageWINDOWSCE(QString FichierParametres, QWidget *Parent = nullptr);
    ~TFicheParametrageWINDOWSCE() override;

    // Creates WindowsCE, loads the settings and fills the controls. The
    // result is the driver's; a failure is shown as a warning.
    bool InitialisationOK() override;
    void ChargeControles();
    void SauveControles();

    // "Valider": ports, controls, then the file; the dialog stays open.
    void BAppliquerParametreClick();
    // "Annuler": closes; what "Valider" saved stays saved.
    void BAnnulerClick();

    // The settings being edited; lives as long as the dialog.
    std::unique_ptr<TBorneWINDOWSCE> WindowsCE;

    // The controls of one element's group, named "Combo" + element + "Police"
    // and so on ("ComboLibellePolice", "EPrixTexte").
    struct TGroupe {
        const TElementWINDOWSCE *Element;
        QComboBox *ComboPolice;
        QComboBox *ComboTaille;
        QComboBox *ComboCouleur;
        QComboBox *ComboCouleurFond;
        QComboBox *ComboAlignement;
        QLineEdit *ETexte; // null for the label
    };
    // In the order of ElementsWINDOWSCE.
    std::array<TGroupe, 6> Groupes{};

    QLineEdit *EPortEcoute;
    QLineEdit *EPortEmission;
    QPushButton *BAnnuler;
    QPushButton *BAppliquerParametre;
    // The kiosk's screen with the layout being edited, redrawn at every change.
    TApercuEcran *Apercu;

    // How much smaller than the kiosk's screen the picture is shown.
    static constexpr double FacteurApercu = 0.5;

private:
    // A control changed: the driver takes the controls' values and the
    // picture is drawn again.
    void ControleModifie();
    void MetAJourApercu();

    // Set while the controls are being filled from the driver.
    bool FChargement = false;
};
