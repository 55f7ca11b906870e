#pragma once

#include "Journal.h"

#include <QObject>
#include <QString>

// Text that came from the network or from a kiosk frame, made safe for a
// history line: control characters (C0, DEL and C1) are shown by name or in
// hexadecimal ("<ESC>", "<CR>", "<LF>", "<TAB>", "<00>", "<03>", "<9B>"), so
// that received bytes can neither start a new line of their own nor drive the
// operator's terminal. Printable characters stay as they are.
QString TexteLisible(QStringView Texte);

// The history of operations: time-stamped lines, emptied completely when it
// passes 500 lines. The window and the standard-error sink listen to it.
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

    int NombreLignes() const { return FNombreLignes; }

    // Copies every line to standard error as it is added, prefixed with its
    // priority when standard error is the system journal.
    void CopieVersErreurStandard(bool Actif) { FVersErreurStandard = Actif; }

Q_SIGNALS:
    void LigneAjoutee(const QString &Ligne);
    // The history passed 500 lines and is now empty (the last line went too).
    void Videe();

private:
    int FNombreLignes = 0;
    bool FVersErreurStandard = false;
};
