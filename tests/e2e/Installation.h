#pragma once

// End-to-end harness: a temporary installation of the controller (program
// folder with QUILLON.INI, suite base folder with Quillon_Borne.ini, dossier
// folder with PREFERENCES.INI and the article database), the real controller
// started on it (`tarivue` offscreen, or `tarivued`), and simulated kiosks
// speaking UDP on loopback.
//
// ctest runs every test program that starts a controller twice: once
// against `tarivue`, once (prefix "tarivued:") against `tarivued`, which the
// argument --programme=tarivued chooses.
//
// SCANTECH listens and sends on the fixed port 9000: tests that start it
// carry the ctest lock "port_udp_9000" (quillon_test(... VERROU
// port_udp_9000)), check first that the port is free (PortUdpOccupe) and,
// since the controller holds its port alone on every address, simulate the
// kiosk on port 9000 in a network namespace of its own (TestSCANTECH.cpp).
// Models with settable ports are set up by `TBancEssai`: the simulated kiosk
// on port 0 and the controller's port reserved (TPortReserve, Ports.h), so
// that their tests run in parallel.

#include "OutilArticles.h"
#include "Ports.h"
#include "Simulateur.h"

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The controller under test: "tarivue" or "tarivued".
QString ProgrammeE2E();
// False for tarivued, which has no window system: a test of the window's
// behaviour (display detection, "-I") has nothing to check there.
bool ProgrammeAvecFenetre();
// The exit code once stopped, after a start that failed: tarivue keeps its
// window open, stopped, and SIGTERM ends it with 0; tarivued, which nobody
// could start by hand, has already ended with 1.
int CodeApresEchecDuDemarrage();

// One article of the test database; empty optional fields are NULL.
using TArticleE2E = TLigneArticle;

// The preferences of a typical shop: both EAN norms, price radicals 21
// (francs) and 99 (euros), weight radical 28.
extern const char *const PreferencesMagasin;

class TInstallation
{
public:
    // Creates the folders and puts the program in its folder with a QUILLON.INI
    // whose CHEMIN_SERVEUR names the suite base folder (or, with
    // `AvecCheminServeur` false, without QUILLON.INI: the program's folder is
    // then the suite base folder). The dossier folder is created empty.
    explicit TInstallation(const QString &CodeDossier = QStringLiteral("001"), bool AvecCheminServeur = true);

    // The program under test, under its own name (hard link or copy of
    // build/bin/tarivue or build/bin/tarivued).
    QString Programme() const;
    QString DossierProgramme() const;
    // Holds Quillon_Borne.ini.
    QString CheminApplication() const;
    // "$" + the dossier code: PREFERENCES.INI and QUILLON_FICHIERS.db.
    QString CheminFichiers() const;
    QString CheminBase() const;
    const QString &CodeDossier() const { return FCodeDossier; }

    // Quillon_Borne.ini, section "BORNE PRIX": the kiosk type, the search mode
    // and further keys in the order given.
    void EcritParametresBorne(int TypeDeBorne, const std::vector<std::pair<QString, QString>> &AutresCles = {},
                              int TypeRecherche = 0) const;
    // PREFERENCES.INI, section "COMMUN", the lines given.
    void EcritPreferences(const QString &Lignes = QString::fromLatin1(PreferencesMagasin)) const;
    // The article database with these articles.
    void CreeBase(const std::vector<TArticleE2E> &Articles) const;
    // Any file of the installation, written whole.
    static void EcritFichier(const QString &Chemin, const QByteArray &Contenu);

private:
    QTemporaryDir FRacine;
    QString FCodeDossier;
    bool FAvecCheminServeur;
};

// The real controller, started on an installation, offscreen, its history on
// standard error.
class TTarivue
{
public:
    explicit TTarivue(const TInstallation &Installation);
    // Kills the program if it still runs.
    ~TTarivue();

    // Starts the program with these arguments (the dossier code, "-A" to start
    // the controller, "-T" for the frames in the history).
    void Lance(const QStringList &Arguments);

    // Changes the program's environment after the harness set it (offscreen,
    // C.UTF-8), for the next Lance.
    std::function<void(QProcessEnvironment &)> ModifieEnvironnement;
    // Lance, then waits for "Activation UDP OK Port ecoute = ": the listening
    // port, or 0 (with the standard error in the failure) when it did not come.
    quint16 Demarre();
    quint16 Demarre(const QStringList &Arguments);
    // "-D" + the dossier code, "-A", "-T".
    QStringList DefautArguments() const;

    // Waits until standard error holds `Texte` (true), the program ends or the
    // time runs out (false).
    bool AttendTexte(const QString &Texte, int AttenteMs = 20000);
    // Everything read from standard error so far.
    QString ErreurStandard();

    bool EnCours() const;
    // The process's id while it runs.
    qint64 Pid() const { return FProcessus.processId(); }
    // Sends SIGTERM and waits for the end: the exit code, or -1 when the
    // program crashed or did not end in time.
    int Arrete(int AttenteMs = 20000);
    // The same with SIGINT (Ctrl+C in a terminal).
    int Interrompt(int AttenteMs = 20000);
    // Waits for the end without a signal; same result as Arrete.
    int AttendFin(int AttenteMs = 20000);

private:
    const TInstallation &FInstallation;
    QProcess FProcessus;
    QByteArray FErreur;
};

// The kiosk models whose ports are settings, by their value of "TYPE DE BORNE".
enum class TModeleE2E { GEMPSY = 0,
                        WINDOWSCE = 2 };

using TClesE2E = std::vector<std::pair<QString, QString>>;

// What a `TBancEssai` sets up, by default a GEMPSY controller with an empty
// article base and its kiosk: TOptionsBanc().Modele(...).Articles({...}).
class TOptionsBanc
{
public:
    TOptionsBanc &Modele(TModeleE2E Valeur)
    {
        FModele = Valeur;
        return *this;
    }
    // Keys of "[BORNE PRIX]" written after the type and the model's two ports.
    TOptionsBanc &Cles(TClesE2E Valeur)
    {
        FCles = std::move(Valeur);
        return *this;
    }
    // The article base.
    TOptionsBanc &Articles(std::vector<TArticleE2E> Valeur)
    {
        FArticles = std::move(Valeur);
        return *this;
    }
    // No article base in the dossier.
    TOptionsBanc &SansBase()
    {
        FArticles.reset();
        return *this;
    }
    // By default a simulated kiosk on 127.0.0.2, port 0, whose port becomes
    // the controller's sending port. Without it the sending port is reserved
    // as well, for kiosks or a simulator that bind it themselves (several
    // kiosks on several loopback addresses share it).
    TOptionsBanc &SansBorne()
    {
        FBorne = false;
        return *this;
    }
    // No kiosk, and the controller sends from its listening port.
    TOptionsBanc &MemePort()
    {
        FBorne = false;
        FMemePort = true;
        return *this;
    }
    // TInstallation's.
    TOptionsBanc &Dossier(const QString &CodeDossier, bool AvecCheminServeur = true)
    {
        FCodeDossier = CodeDossier;
        FAvecCheminServeur = AvecCheminServeur;
        return *this;
    }

private:
    friend class TBancEssai;
    TModeleE2E FModele = TModeleE2E::GEMPSY;
    TClesE2E FCles;
    std::optional<std::vector<TArticleE2E>> FArticles = std::vector<TArticleE2E>{};
    bool FBorne = true;
    bool FMemePort = false;
    QString FCodeDossier = QStringLiteral("001");
    bool FAvecCheminServeur = true;
};

// One controller of a model with settable ports, ready to start: its
// installation (settings with its ports, the shop's preferences, the article
// base), its listening port reserved until it listens there, its kiosk. The
// constructor throws EErreur when a port or a file cannot be had.
class TBancEssai
{
public:
    explicit TBancEssai(const TOptionsBanc &Options = {});
    TBancEssai(const TBancEssai &) = delete;
    TBancEssai &operator=(const TBancEssai &) = delete;

    // Quillon_Borne.ini again: the type (the model's unless `TypeDeBorne`),
    // the model's two ports (`PortEcoute` instead of the reserved one), then
    // `Cles`.
    void EcritParametres(const TClesE2E &Cles = {}, std::optional<int> TypeDeBorne = {}, int TypeRecherche = 0,
                         std::optional<quint16> PortEcoute = {}) const;

    // Starts the controller (its default arguments unless `Arguments`): true
    // once it listens on the port reserved for it, which is then its alone;
    // otherwise a failure of the test with its standard error.
    [[nodiscard]] bool Demarre(const QStringList &Arguments = {});
    // The controller's port is its alone from now on (for a controller
    // started outside Demarre, once it said it listens).
    void LiberePortEcoute() { FReserveEcoute.Libere(); }
    // Nobody else is promised the sending port any more (a simulator binds
    // it).
    void LiberePortEmission() { FReserveEmission.Libere(); }

    // A datagram from the kiosk to the controller and the frames that come
    // back, their times counted from the sending: waits until `Nombre` came
    // or `AttenteMs` passed.
    std::vector<TTrameRecue> Envoie(const QByteArray &Datagramme, int Nombre = 1, int AttenteMs = 10000);

    quint16 PortEcoute() const { return FPortEcoute; }
    quint16 PortEmission() const { return FPortEmission; }

private:
    TOptionsBanc FOptions;
    TPortReserve FReserveEcoute;
    TPortReserve FReserveEmission;
    quint16 FPortEcoute = 0;
    quint16 FPortEmission = 0;

public:
    TInstallation Installation;
    TTarivue Tarivue{Installation};
    TBorneSimulee Borne;
};

// The controller's address for kiosks on loopback.
QHostAddress AdresseControleur();

// The bytes of the frames received.
std::vector<QByteArray> Octets(const std::vector<TTrameRecue> &Trames);

// Today plus `DecalageJours`, "YYYY-MM-DD" (promotions around today).
QString JourIso(int DecalageJours);

// A datagram sent by a simulated kiosk, and the frames that come back: waits
// until `Nombre` frames came or `AttenteMs` passed.
std::vector<QByteArray> Echange(TBorneSimulee &Borne, const QByteArray &Datagramme, quint16 PortControleur,
                                int Nombre = 1, int AttenteMs = 10000);

// Runs tarivue-simulateur for one scan of `Code` as a kiosk of the model
// ("gempsy", "windowsce") on 127.0.0.2 at `PortEmission`, the controller
// listening on 127.0.0.1 at `PortEcoute`, and returns the picture it saved
// with --image (null when it saved none; `Sortie` then tells why).
QImage ImageSimulateur(const QString &Modele, const QString &Code, quint16 PortEcoute, quint16 PortEmission, QString &Sortie);

// Bytes shown with their control characters named, for failure messages.
std::string Lisible(const QByteArray &Octets);
