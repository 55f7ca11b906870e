#pragma once

// The codes that kiosks scanned and the article table did not know, counted
// per code and per day in their own SQLite file beside the article base
// (which the controller only reads): table CODE_INCONNU (CODE, JOUR, NOMBRE,
// PREMIER, DERNIER), days as "YYYY-MM-DD" and instants as local
// "YYYY-MM-DD HH:MM:SS", both read from the clock `Horloge`.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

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
// memory: the counts are written in one short transaction a few seconds
// after the first one not yet written (on the event loop's timer), when
// Ecrit is called, and when the object goes. A failed write keeps the counts
// for the next one and never reaches the scan; it is told once through
// `Signale`, and its end once. The file is created on the first write and
// its counts add to what it already holds, so that they survive a restart.
// What the object still holds when it goes and cannot write is lost: that
// is told as a warning (Boites), with the reason.
class TCodesInconnus
{
public:
    static constexpr int DelaiEcritureMs = 5000;
    // Codes (per day) kept in memory while the file cannot be written; a new
    // code beyond them is lost, and the loss told when writing works again.
    static constexpr int MaxEnAttente = 10000;

    // `DelaiMs`: from the first count not yet written to its write.
    explicit TCodesInconnus(QString Chemin, std::function<void(const QString &Texte)> Signale = {}, int DelaiMs = DelaiEcritureMs);
    ~TCodesInconnus();
    TCodesInconnus(const TCodesInconnus &) = delete;
    TCodesInconnus &operator=(const TCodesInconnus &) = delete;

    // One scan of `Code` that the article table did not know, now.
    void Enregistre(const QString &Code);

    // Writes what is waiting now. False when the file could not be written
    // (the counts stay waiting).
    bool Ecrit();

    // The `Nombre` codes last scanned, the last one first, over every day
    // (written first, so that the file and memory agree).
    std::vector<TCodeInconnu> Derniers(int Nombre);

    // Codes (per day) not yet written.
    int EnAttente() const { return static_cast<int>(FEnAttente.size()); }

    // Scans recorded by this object, for a view to know that Derniers may
    // have changed without asking the file.
    qint64 Enregistres() const { return FEnregistres; }

private:
    struct TCompte {
        qint64 Nombre = 0;
        QDateTime Premier;
        QDateTime Dernier;
    };

    void Ouvre();
    void Ferme();
    void Echec(const QString &Raison);

    QString FChemin;
    std::function<void(const QString &)> FSignale;
    // Keyed by code, then day ("YYYY-MM-DD").
    std::map<std::pair<QString, QString>, TCompte> FEnAttente;
    QTimer FMinuterie;
    sqlite3 *FBase = nullptr;
    bool FEnEchec = false;
    QString FRaison; // of the last failed write
    qint64 FPerdus = 0;
    qint64 FEnregistres = 0;
};
