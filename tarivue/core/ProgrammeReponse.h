#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// The four read-only display fields of the window, as one answer changes
// them: a field the driver left alone is nothing, and the window keeps what
// it shows there.
struct TChampsVisu {
    std::optional<QString> CodeProduit;
    std::optional<QString> LibelleProduit;
    std::optional<QString> PrixProduit;
    std::optional<QString> PrixPromo;

    // The four emptied.
    void Efface()
    {
        CodeProduit = QString();
        LibelleProduit = QString();
        PrixProduit = QString();
        PrixPromo = QString();
    }
    bool operator==(const TChampsVisu &) const = default;
};

// The four display fields as the window shows them after the answers so far.
struct TChampsAffiches {
    QString CodeProduit;
    QString LibelleProduit;
    QString PrixProduit;
    QString PrixPromo;

    // What one answer changed; the fields it left alone stay.
    void Applique(const TChampsVisu &Champs)
    {
        CodeProduit = Champs.CodeProduit.value_or(CodeProduit);
        LibelleProduit = Champs.LibelleProduit.value_or(LibelleProduit);
        PrixProduit = Champs.PrixProduit.value_or(PrixProduit);
        PrixPromo = Champs.PrixPromo.value_or(PrixPromo);
    }
};

// The schedule of one answer to one kiosk: what the driver sent, the history
// lines it wrote and the pauses it took, in the order it did so. The driver
// runs at once and without sleeping while the controller records; the
// controller then plays the schedule back on a timer, so that every frame
// leaves no sooner than the pauses before it allow, counted from when the
// previous frame left, and the thread stays free for the window and the
// other kiosks meanwhile. Times are nanoseconds of a steady clock.
class TProgrammeReponse
{
public:
    struct TEtape {
        enum TGenre {
            Trame,
            Ligne,
            Pause,
        } Genre;
        QString Texte;         // the frame, or the history line
        int Millisecondes = 0; // for a pause
        bool operator==(const TEtape &) const = default;
    };

    void AjouteTrame(const QString &Trame) { FEtapes.push_back({TEtape::Trame, Trame, 0}); }
    void AjouteLigne(const QString &Ligne) { FEtapes.push_back({TEtape::Ligne, Ligne, 0}); }
    // A pause of zero or less changes nothing.
    void AjoutePause(int Millisecondes)
    {
        if (Millisecondes > 0)
            FEtapes.push_back({TEtape::Pause, QString(), Millisecondes});
    }

    const std::deque<TEtape> &Etapes() const { return FEtapes; }

    // Plays, at `Maintenant`, the frames and lines that are due, in order,
    // through `Action` (never called with a pause). Returns the instant the
    // next step is due (or, after a final pause, the instant the answer is
    // complete), or -1 when the schedule is played out. A pause starts when
    // the step before it has been played: `Horloge`, when given, is read
    // after it (sending may take time, the thread may be preempted),
    // otherwise `Maintenant` counts. Consecutive pauses add up. Called before
    // the due instant it plays nothing.
    std::int64_t Joue(std::int64_t Maintenant, const std::function<void(const TEtape &)> &Action,
                      const std::function<std::int64_t()> &Horloge = {});

    // The code the driver looked up for this answer, if it looked one up:
    // the kiosks' table shows the last one.
    std::optional<QString> CodeRecherche;
    // What the window shows of this answer.
    TChampsVisu Champs;

    // Drops what is left and returns its history lines (the frames are
    // never to be sent: the controller stopped or forgot the kiosk).
    QStringList Abandonne();

private:
    // What the tests look at (TSondeProgrammeReponse) and the program never
    // asks: true once every frame and line has been played and the pause
    // after the last one (the kiosk's time to draw it) has run out.
    friend struct TSondeProgrammeReponse;
    bool Termine() const { return FEtapes.empty() && !FPauseFinale; }

    std::deque<TEtape> FEtapes;
    std::int64_t FEcheance = 0; // when the next step is due
    bool FPauseFinale = false;  // the last step was a pause not yet run out
};
