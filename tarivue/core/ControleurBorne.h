#pragma once

#include "Borne.h"
#include "FicheBorne.h"
#include "Historique.h"
#include "ProgrammeReponse.h"
#include "Recherche.h"
#include "ServeurUDP.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class TDM;

// What the window shows of one kiosk heard from.
struct TResumeBorne {
    QString Adresse;
    QString DernierCode; // the code of its last scan looked up
    QDateTime DerniereActivite; // its last datagram
    int Reponses = 0; // answers sent to it
};

// The controller behind the main window, without any widget: command line,
// settings, start and stop, UDP reception and sending, article lookup and the
// services the drivers use. The window shows its state and forwards clicks.
//
// Every kiosk of the shop is served at once. A driver handles a datagram at
// once and without sleeping: while it runs, the controller records what it
// sends, the history lines it writes and the pauses it takes into that
// kiosk's answer schedule (TProgrammeReponse), and a timer per kiosk plays
// the schedule out, each frame to that kiosk's address. What a kiosk sends
// while its own answer is being paced waits, in order, until that answer is
// complete; the other kiosks are not held up, nor is the window.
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

    // Kiosks tracked at most: beyond, the longest silent one is forgotten.
    static constexpr std::size_t BornesMax = 1024;
    // Datagrams waiting per kiosk at most: beyond, the oldest is dropped.
    static constexpr std::size_t AttenteMax = 64;

    // One received datagram (the UDP server's read handler). `PortEmetteur`,
    // when known, lets a datagram from the controller's own listening socket
    // be dropped: answering it would answer itself forever.
    void ReceptionTrame(const QByteArray &Octets, const QString &Emetteur, quint16 PortEmetteur = 0);

    // The kiosks heard from since the start, by address.
    std::vector<TResumeBorne> Bornes() const;
    // Whether an answer to this kiosk is still being paced or waits.
    bool ReponseEnCours(const QString &Adresse) const;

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
    // Records the pause in the answer being built; outside a driver's
    // handling there is nothing to pace and it does nothing.
    void Pause(int Millisecondes) override;

    QString CodeDossier;
    std::uint8_t TypeDeBorne = 0;
    std::uint8_t TypeDeRecherche = 0;
    // The kiosk whose datagram is being handled (the last one handled).
    QString AdresseIPEmetteur;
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
    // A kiosk was heard from or answered.
    void BornesModifiees();

private:
    // "QUILLON.INI" of the program's folder: the suite base and dossier folders.
    void LitDossiers();
    // What the controller knows of one kiosk.
    struct TEtatBorne {
        QString Adresse;
        // The idle schedule: every second empty datagram, the third after a
        // scan (see ReceptionTrame).
        int CompteurPing = 0;
        TProgrammeReponse Reponse;
        bool ReponseEnCours = false;
        std::deque<QByteArray> Attente;
        bool PerteSignalee = false;
        QString DernierCode;
        QDateTime DerniereActivite;
        std::int64_t Silence = 0; // steady clock of its last datagram
        int Reponses = 0;
        std::unique_ptr<QTimer> Minuterie;
    };

    TEtatBorne &EtatBorne(const QString &Adresse);
    void Oublie(TEtatBorne &Borne);
    // Handles the datagram, then those that wait, as long as each answer is
    // complete at once.
    void Traite(TEtatBorne &Borne, QByteArray Octets);
    // Plays what is due of the kiosk's answer; true when it is complete.
    bool JoueReponse(TEtatBorne &Borne);
    void SuiteReponse(TEtatBorne &Borne);
    void EmetTrame(const QString &Adresse, const QString &Chaine);
    bool VientDuControleur(const QString &Emetteur, quint16 PortEmetteur);

    TDM &FDM;
    TFabriqueBorne FFabrique;
    std::unique_ptr<TBorne> FBorne;
    TServeurUDP FServeur;
    THistorique FHistorique;
    std::map<QString, std::unique_ptr<TEtatBorne>> FBornes;
    TEtatBorne *FBorneCourante = nullptr; // whose answer is being recorded
    QList<QHostAddress> FAdressesLocales;
    std::int64_t FAdressesLuesA = 0;
    QString FDossierProgramme;
};
