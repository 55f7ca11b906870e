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

// At most this many characters of one received chunk are shown: a kiosk
// cannot make the console hold more than its lines times this.
constexpr qsizetype CaracteresParMorceau = 16 * 1024;
// The console's lines kept (one per received chunk).
constexpr int LignesConsole = 500;

// The chunk as the console shows it: line ends made "\n", the last one
// dropped (each chunk starts a line of its own), and only its last
// CaracteresParMorceau characters.
QString TexteAffiche(const QString &Recu);
} // namespace ConsoleGEMPSY

// The rules of one Telnet session with a kiosk, without the dialog: the
// automatic login answers the kiosk's prompts until the operator runs an
// instruction; the user name goes at every login prompt (a new round after a
// refused password), the password once per connection at most (a kiosk that
// asks for it again and again gets nothing more).
class TSessionGEMPSY
{
public:
    // A new connection: the automatic login starts again.
    void Connectee();
    // The connection closed: nothing is answered any more.
    void Deconnectee();
    // The lines of instruction `Index` with `Valeur` (see LignesInstruction);
    // running one ends the automatic login.
    QStringList Instruction(int Index, const QString &Valeur);
    // The automatic login's answers to one received chunk: the user name when
    // it contains "login", then the password when it contains "Password"
    // (both case-sensitive, anywhere in the chunk), the password the first
    // time only.
    QStringList Recu(const QString &Texte, const QString &Utilisateur, const QString &MotDePasse);

    bool ConnexionAutomatique() const { return FConnexionAutomatique; }

private:
    bool FConnexionAutomatique = false;
    bool FMotDePasseEnvoye = false;
};
