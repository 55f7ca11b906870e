#pragma once

#include "Borne.h"
#include "FicheBorne.h"
#include "Historique.h"
#include "Recherche.h"
#include "ServeurUDP.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TDM;

// The controller behind the main window, without any widget: command line,
// settings, start and stop, UDP reception and sending, article lookup and the
// services the drivers use. The window shows its state and forwards clicks.
class TControleurBorne : public QObject, public IFicheBorne
{
    Q_OBJECT
public:
    using TFabriqueBorne = std::function<std::unique_ptr<TBorne>(std::uint8_t)>;

    // `DataModule` must outlive the controller; `Fabrique` creates the driver
    // of a kiosk type (null for a type without driver).
    TControleurBorne(TDM &DataModule, TFabriqueBorne Fabrique);
    ~TControleurBorne() override;

    // Reads the command line (arguments without the program name), the folders,
    // the settings and the preferences, and opens the database. Shows the
    // warning and returns false when the dossier code is missing. Throws
    // EErreur when the dossier folder cannot be used.
    bool InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme);

    void ChargeConfiguration();
    // Writes "TYPE DE BORNE" and "TYPE RECHERCHE". Throws EErreur.
    void SauveConfiguration();

    // Open the table, create the driver, bind the port. Throw EErreur; what was
    // done before a failure stays done.
    void DemarrerControleur();
    void ArreterControleur();
    bool EstActif() const { return FServeur.EstActif(); }

    // The start button: stops when running, starts otherwise; a failure is
    // shown as a warning.
    void BasculeControleur();
    // The stop of a confirmed close: stops when running; a failure is shown.
    void Quitte();

    // SIGHUP: stops the controller when it runs, re-reads "QUILLON.INI", the
    // kiosk settings and the preferences, reopens the dossier's database and
    // starts again when it ran before or "-A" asked for it. A failure goes to
    // the history; false then.
    bool RechargeParametres();

    // "Appliquer": takes the two choices and saves them.
    void Appliquer(std::uint8_t TypeBorneChoisi, std::uint8_t TypeRechercheChoisi);

    // One received datagram (the UDP server's read handler).
    void ReceptionTrame(const QByteArray &Octets, const QString &Emetteur);

    TBorne *Borne() const { return FBorne.get(); }
    quint16 PortEcouteActif() const { return FServeur.PortLocal(); }
    THistorique &Historique() { return FHistorique; }
    TDM &DataModule() { return FDM; }

    // IFicheBorne
    bool RechercheArticle(const QString &Code) override;
    void EnvoyerTrame(const QString &Chaine) override;
    void AlimenteHistorique(const QString &Chaine) override;
    void EffaceChampsVisu() override;
    void EanCalculeDernierDigit(QString &Code) const override;
    void Pause(int Millisecondes) override;

    QString CodeDossier;
    std::uint8_t TypeDeBorne = 0;
    std::uint8_t TypeDeRecherche = 0;
    QString AdresseIPEmetteur;
    int CompteurPing = 0;
    bool ModeExpert = false;
    bool ModeDebug = false;
    bool DemarrerBornePrixAuto = false;
    bool ModeIcone = false; // "-I": the application hides behind its tray icon
    TPreferences Preferences;
    // The listening port of the last start (a type without driver keeps it).
    quint16 PortEcoute = 0;

Q_SIGNALS:
    // The four display fields may have changed.
    void ChampsVisuModifies();
    // The controller started or stopped.
    void EtatModifie();
    // The settings were read again (the kiosk type and search mode may differ).
    void ParametresRecharges();

private:
    // "QUILLON.INI" of the program's folder: the suite base and dossier folders.
    void LitDossiers();

    TDM &FDM;
    TFabriqueBorne FFabrique;
    std::unique_ptr<TBorne> FBorne;
    TServeurUDP FServeur;
    THistorique FHistorique;
    QString FDossierProgramme;
};
