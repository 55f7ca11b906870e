#pragma once

#include "ApplicationTarivue.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;

// The main window, a view of the application object: shows the current
// article, the history, the kiosks and the configuration, and forwards the
// clicks to the controller. It owns nothing of the controller: closed, the
// controller stops with the program.
class TFicheBorne : public QWidget
{
    Q_OBJECT
public:
    // Attaches to an application already initialised (its configuration
    // read): shows its settings, its history so far and its state, then
    // follows them. `Application` must outlive the window.
    explicit TFicheBorne(TApplicationTarivue &Application, QWidget *Parent = nullptr);
    ~TFicheBorne() override;

    TControleurBorne &Controleur() { return FApplication.Controleur(); }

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
    // answers sent, state ("active", or "silencieuse" for a kiosk told
    // silent); refreshed a few times a second at most.
    QTableWidget *TableBornes;
    // The last unknown codes scanned, the last one first: code, scans over
    // every day, last scan; refreshed once a second at most after a code was
    // missed, and at each start (the codes of earlier runs).
    QListWidget *ListeCodesInconnus;
    static constexpr int NombreCodesInconnus = 8;
    QMenu *PopupMenu;
    QAction *MDemarrerControleurPrix;
    QAction *MQuitterControleur;
    QSystemTrayIcon *JvTrayIcon;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void MetAJourConfiguration();
    // The "TYPE DE BORNE" value of the model chosen in the list; ValeurRefusee
    // when none is.
    std::uint8_t TypeDeBorneChoisi() const;
    void MetAJourEtat();
    void MetAJourChampsVisu(const TChampsVisu &Champs);

public:
    // Fills the kiosks' table from the controller now.
    void MetAJourBornes();

private:
    TApplicationTarivue &FApplication;
    TControleurBorne &FControleur;
    bool FSansQuestion = false;
    // Both refreshes follow the application's clock.
    static constexpr std::int64_t RafraichissementBornesMs = 200;
    static constexpr std::int64_t RafraichissementCodesMs = 1000;
    std::unique_ptr<IMinuterie> FRafraichissementBornes;

    // The unknown codes' list, when the controller's counter moved.
    void MetAJourCodesInconnus();
    std::unique_ptr<IMinuterie> FRafraichissementCodes;
    const TCodesInconnus *FCodesVus = nullptr;
    qint64 FEnregistresVus = 0;
};
