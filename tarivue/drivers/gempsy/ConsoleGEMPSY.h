#pragma once

#include <QString>
#include <QStringList>

#include <array>

// What the settings dialog's Telnet console says to a GEMPSY kiosk: the
// instructions it offers and its automatic login. The kiosk's shell knows
// "printenv" and "setenv <name> <value>".
namespace ConsoleGEMPSY
{
struct TInstruction {
    QString Nom; // the entry of the list, and the kiosk variable
    QString Description;
    QString LibelleValeur; // empty: the instruction takes no value
    QString ValeurProposee;
};

// The six instructions in list order: printenv, pcpserver, pcpport,
// pcmpserver, pcmpport, text.
const std::array<TInstruction, 6> &Instructions();

// The lines to send for instruction `Index` with `Valeur`: "printenv" alone
// for entry 0; "setenv <name> <value>" then "printenv <name>" for the others,
// nothing when the value is empty. Nothing for an index outside the list.
QStringList LignesInstruction(int Index, const QString &Valeur);

// The automatic login's answers to one received chunk: the user name when it
// contains "login", then the password when it contains "Password" (both
// case-sensitive, anywhere in the chunk).
QStringList ReponsesConnexion(const QString &Recu, const QString &Utilisateur, const QString &MotDePasse);
} // namespace ConsoleGEMPSY
