#pragma once

#include <QDialog>

// A kiosk type's settings dialog. The main window creates it while the
// controller is stopped, calls InitialisationOK, shows it modally only when
// that returned true, and destroys it afterwards.
class TFicheParametrage : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

    // Loads the settings into the controls; false when the dialog must not be shown.
    virtual bool InitialisationOK() = 0;
};
