#pragma once

#include "ControleurBorne.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

// The main window: shows the current article, the history and the
// configuration, and forwards the clicks to its controller.
class TFicheBorne : public QWidget
{
    Q_OBJECT
public:
    explicit TFicheBorne(TDM &DataModule, TControleurBorne::TFabriqueBorne Fabrique, QWidget *Parent = nullptr);
    ~TFicheBorne() override;

    // The command line (without the program name) and the program's folder.
    // False when the window must not be shown. Throws EErreur when the dossier
    // folder cannot be used.
    bool InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme);

    TControleurBorne &Controleur() { return *FControleur; }

    // Shows the window after a successful initialisation, unless "-I" asked
    // for none: the controller then runs hidden.
    void Affiche();

    // Closes without asking (SIGTERM, SIGINT): stops the controller like a
    // confirmed close.
    void FermeSansQuestion();

    // Event handlers, public so that tests drive them.
    void BDemarrerControleurClick();
    void BAppliquerClick();
    void BProprietesBorneClick();

    QLineEdit *ECodeProduit;
    QLineEdit *ELibelleProduit;
    QLineEdit *EPrixProduit;
    QLineEdit *EPrixPromo;
    QPushButton *BDemarrerControleur;
    QGroupBox *GroupeConfiguration;
    QComboBox *ComboTypeDeRecherche;
    QComboBox *ComboTypeDeBorne;
    QPushButton *BProprietesBorne;
    QPushButton *BAppliquer;
    QPlainTextEdit *ListeHistorique;
    // One row per kiosk heard from: address, last code, last activity,
    // answers sent; refreshed a few times a second at most.
    QTableWidget *TableBornes;
    QMenu *PopupMenu;
    QAction *MDemarrerControleurPrix;
    QAction *MQuitterControleur;
    QSystemTrayIcon *JvTrayIcon;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void MetAJourEtat();
    void MetAJourChampsVisu();

public:
    // Fills the kiosks' table from the controller now.
    void MetAJourBornes();

private:
    std::unique_ptr<TControleurBorne> FControleur;
    bool FSansQuestion = false;
    QTimer *FRafraichissementBornes;
};
