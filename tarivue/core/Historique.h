#pragma once

#include "Journal.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Text that came from the network or from a kiosk frame, made safe for a
// history line: control characters (C0, DEL and C1) are shown by name or in
// hexadecimal ("<ESC>", "<CR>", "<LF>", "<TAB>", "<00>", "<03>", "<9B>"), so
// that received bytes can neither start a new line of their own nor drive the
// operator's terminal. Printable characters stay as they are.
QString TexteLisible(QStringView Texte);

// The history of operations: time-stamped lines, emptied completely when it
// passes 500 lines. It keeps its lines, so that a view attached late shows
// them; the window and the standard-error sink listen to it.
class THistorique : public QObject
{
    Q_OBJECT
public:
    static constexpr int LignesMax = 500;

    // Builds "[" + local date and time + "]" + TAB + text and appends it.
    // Never throws. Without a priority, the text tells it
    // (Journal::PrioriteDuTexte).
    void Ajoute(const QString &Texte) noexcept;
    void Ajoute(const QString &Texte, TPriorite Priorite) noexcept;

    // The lines held now, oldest first.
    const QStringList &Lignes() const { return FLignes; }

Q_SIGNALS:
    // Every line, with its priority for the system journal; the 501st too,
    // just before Videe.
    void LigneAjoutee(const QString &Ligne, TPriorite Priorite);
    // The history passed 500 lines and is now empty (the last line went too).
    void Videe();

private:
    QStringList FLignes;
};

// The standard-error sink: from now on every line of `Historique` goes to
// standard error too, prefixed with its priority when standard error is the
// system journal.
void CopieVersErreurStandard(THistorique &Historique);
