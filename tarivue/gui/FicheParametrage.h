#pragma once

#include <QDialog>
#include <QString>

// A kiosk type's settings dialog. The main window creates it while the
// controller is stopped, with the settings file to edit, calls
// InitialisationOK, shows it modally only when that returned true, and
// destroys it afterwards.
class TFicheParametrage : public QDialog
{
    Q_OBJECT
public:
    // `FichierParametres`: "Quillon_Borne.ini" of the suite base folder. An
    // empty path makes loading and saving fail with a message that says so.
    explicit TFicheParametrage(QString FichierParametres, QWidget *Parent = nullptr)
        : QDialog(Parent), FFichierParametres(std::move(FichierParametres))
    {
    }

    // Loads the settings into the controls; false when the dialog must not be shown.
    virtual bool InitialisationOK() = 0;

    const QString &FichierParametres() const { return FFichierParametres; }

private:
    QString FFichierParametres;
};
