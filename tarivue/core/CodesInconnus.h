#pragma once

// The codes that kiosks scanned and the article table did not know, counted
// per code and per day in their own SQLite file beside the article base
// (which the controller only reads): table CODE_INCONNU (CODE, JOUR, NOMBRE,
// PREMIER, DERNIER), days as "YYYY-MM-DD" and instants as local
// "YYYY-MM-DD HH:MM:SS", both read from the clock `Horloge`.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QObject>

#include "Minuterie.h"
#include "SignalementLimite.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One code over the days read: scans counted, first and last scan.
struct TCodeInconnu {
    QString Code;
    qint64 Nombre = 0;
    QDateTime Premier;
    QDateTime Dernier;
};

// "QUILLON_INCONNUS.db" in the folder of the article base `CheminBase`.
QString CheminCodesInconnus(const QString &CheminBase);

// The codes of the file `Chemin` scanned on `Depuis` or later (every day
// without it), summed per code, the most scanned first (then the last seen
// first, then by code). Throws EErreur when the file is missing or unreadable.
std::vector<TCodeInconnu> LitCodesInconnus(const QString &Chemin, const std::optional<QDate> &Depuis = std::nullopt);

// Counts the unknown codes of a running controller. A scan only touches
// memory: a few seconds after the first count not yet written (on a timer of
// `Temps`, from the event loop), the counts are handed to a writing thread of the object's
// own, which writes them in short transactions of at most `LotEcriture`
// codes, so that the controller's loop never waits for the disk; Ecrit hands
// over what waits and waits until it is written, and the object does so when
// it goes. A failed write keeps the counts for the next one (the thread
// tries again after the delay) and never reaches the scan; it is told once
// through `Signale`, and its end once, on the event loop. The file is
// created on the first write and its counts add to what it already holds, so
// that they survive a restart. What the object still holds when it goes
// and cannot write is lost: that is told as a warning (Boites), with the
// reason.
//
// Whatever reaches the port, neither the file nor memory grows without
// bound: only what looks like a code is kept (digits, at most
// `LongueurMaxCode`), the file keeps `MaxCodes` codes (per day), the last
// scanned, the older ones forgotten and told (once a minute of the steady
// clock at most, with their count), and memory `MaxEnAttente` codes waiting to be written, the
// oldest handed to the thread dropped (counted and told) when more come.
class TCodesInconnus
{
public:
    static constexpr int DelaiEcritureMs = 5000;
    static constexpr int LongueurMaxCode = 32;
    static constexpr int MaxCodes = 10000;
    static constexpr int LotEcriture = 100;
    // Codes (per day) kept in memory while the file cannot be written (or
    // while they come faster than they are written); a new code beyond them
    // is lost, and the loss told when writing works again.
    static constexpr int MaxEnAttente = 10000;

    // True when `Code` looks like a code a kiosk scans: digits only, 1 to
    // LongueurMaxCode of them.
    static bool RessembleAUnCode(const QString &Code);

    // `Temps` (which must outlive the object) gives its timers and its steady
    // clock: DelaiEcritureMs from the first count not yet written to its
    // write.
    explicit TCodesInconnus(QString Chemin, std::function<void(const QString &Texte)> Signale = {}, ISourceTemps &Temps = Minuterie::Systeme());
    ~TCodesInconnus();
    TCodesInconnus(const TCodesInconnus &) = delete;
    TCodesInconnus &operator=(const TCodesInconnus &) = delete;

    // One scan of `Code` that the article table did not know, now. A code
    // that does not look like one is only counted (Ecartes).
    void Enregistre(const QString &Code);

    // Writes what is waiting now. False when the file could not be written
    // (the counts stay waiting).
    bool Ecrit();

    // The `Nombre` codes last scanned, the last one first, over every day
    // (written first, so that the file and memory agree).
    std::vector<TCodeInconnu> Derniers(int Nombre);

    // Codes (per day) not yet written.
    int EnAttente() const;

    // Scans recorded by this object, for a view to know that Derniers may
    // have changed without asking the file.
    qint64 Enregistres() const { return FEnregistres; }
    // Scans not kept since they did not look like a code.
    qint64 Ecartes() const { return FEcartes; }
    // Codes (per day) that this object removed from the file, the oldest
    // ones, to keep it within MaxCodes.
    qint64 Oublies() const { return FOublies; }

private:
    struct TCompte {
        qint64 Nombre = 0;
        QDateTime Premier;
        QDateTime Dernier;
    };
    using TLot = std::vector<std::pair<std::pair<QString, QString>, TCompte>>;
    // The writing thread, its queue of batches and its connection.
    struct TEcriture;

    void ArmeDelai();
    void ArmeSuite();
    // Hands at most `Max` codes (per day) to the writing thread.
    void Remet(std::size_t Max);
    // What the writing thread did since the last call, told on the event
    // loop.
    void Nouvelles();

    QString FChemin;
    std::function<void(const QString &)> FSignale;
    // Keyed by code, then day ("YYYY-MM-DD").
    std::map<std::pair<QString, QString>, TCompte> FEnAttente;
    ISourceTemps &FTemps;
    std::unique_ptr<IMinuterie> FMinuterie; // the delay before a write
    std::unique_ptr<IMinuterie> FSuite;     // the rest, at the next turn of the event loop
    QObject FContexte;                      // what the writing thread tells is queued to it
    bool FEnEchec = false;
    QString FRaison; // of the last failed write
    qint64 FPerdus = 0;
    qint64 FEnregistres = 0;
    qint64 FEcartes = 0;
    qint64 FOublies = 0;
    qint64 FOubliesNonDits = 0;
    TSignalementLimite FSignalements;     // of the codes forgotten
    std::unique_ptr<TEcriture> FEcriture; // stopped before the rest goes
};
