#pragma once

#include "Borne.h"
#include "FicheBorne.h"
#include "Historique.h"
#include "Recherche.h"
#include "ServeurUDP.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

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
    // EErreur when the dossier folder cannot be used, and when a settings file
    // exists but cannot be read (naming the file and the reason).
    bool InitialisationOK(const QStringList &Arguments, const QString &DossierProgramme);

    // Reads "TYPE DE BORNE" and "TYPE RECHERCHE". A value outside its range
    // (0 to 2, 0 to 3) is kept aside for the start's message, and the field
    // holds ValeurRefusee. Throws EErreur when the file cannot be read.
    void ChargeConfiguration();
    // Writes "TYPE DE BORNE" and "TYPE RECHERCHE"; a value outside its range
    // is not written, so the file keeps what the shop wrote. Throws EErreur.
    void SauveConfiguration();

    // Open the table, create the driver, bind the port. Throw EErreur; what was
    // done before a failure stays done. A kiosk type or search mode outside
    // its range, a driver whose settings could not be read and a port of the
    // settings file outside 1 to 65535 are refused first, naming the key and
    // the value; a port another controller listens on is refused too.
    void DemarrerControleur();
    void ArreterControleur();
    bool EstActif() const { return FServeur.EstActif(); }

    // The start button: stops when running, starts otherwise; a failure is
    // shown as a warning.
    void BasculeControleur();
    // The start of "-A": as the start button, except that a database locked by
    // another program is retried every DelaiReessaiMs until the start
    // succeeds, with one history line a minute instead of a warning.
    void DemarrageAutomatique();
    static constexpr int DelaiReessaiMs = 5000;
    bool ReessaiEnCours() const { return FReessai.isActive(); }
    // The stop of a confirmed close: stops when running; a failure is shown.
    void Quitte();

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

    // TypeDeBorne or TypeDeRecherche read from a value outside its range.
    static constexpr std::uint8_t ValeurRefusee = 0xFF;

Q_SIGNALS:
    // The four display fields may have changed.
    void ChampsVisuModifies();
    // The controller started or stopped.
    void EtatModifie();

private:
    void VerifieConfiguration() const;
    // One history line for a database error during a scan, at most once a
    // minute for the same reason; a vanished database is told once until the
    // database answers again.
    void SignaleErreurBase(const std::exception &Erreur);

    TDM &FDM;
    TFabriqueBorne FFabrique;
    std::unique_ptr<TBorne> FBorne;
    TServeurUDP FServeur;
    THistorique FHistorique;
    // The values of the settings file refused by ChargeConfiguration.
    std::optional<std::int32_t> FTypeDeBorneRefuse;
    std::optional<std::int32_t> FTypeDeRechercheRefuse;
    QTimer FReessai;
    QDateTime FDernierSignalVerrou;
    QHash<QString, QDateTime> FErreursSignalees;
    bool FDisparitionSignalee = false;
};
