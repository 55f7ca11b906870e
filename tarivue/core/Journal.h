#pragma once

#include <QByteArray>
#include <QString>

// Priorities of the lines the controller writes on standard error, with the
// values of syslog(3) that the system journal files them under.
enum class TPriorite : int {
    Erreur = 3,
    Avertissement = 4,
    Notice = 5,
    Information = 6,
    Debug = 7,
};

namespace Journal
{
// The priority of a history line told by its text: the controller's failure
// messages ("Une exception ...", "Impossible ...") are errors, the frames of
// debug mode are debug lines, and so on (one table in Journal.cpp). A caller
// that knows better passes its priority to THistorique::Ajoute.
TPriorite PrioriteDuTexte(const QString &Texte);

// True when standard error is the journal's stream: the service manager then
// names its device and inode in JOURNAL_STREAM ("device:inode").
bool ErreurStandardVersJournal();

// The bytes written for `Texte`, one line per line of the text. Towards the
// journal every line begins with "<N>", N the priority, which the journal
// takes off and files the line under.
QByteArray Formate(TPriorite Priorite, const QString &Texte, bool VersJournal);

// Writes `Texte` on standard error, prefixed when it goes to the journal.
// Never throws.
void EcritErreurStandard(TPriorite Priorite, const QString &Texte) noexcept;

// When standard error is the journal, Qt's own messages (qWarning...) go
// there with their priority too.
void RedirigeMessagesQt();
} // namespace Journal
