#pragma once

#include <QString>

// Why a file or a folder cannot be used by this account, in French, with what
// to do: the reasons the programs give after "Impossible d'ouvrir ... :".
namespace AccesFichiers
{
// The French text of a system error number (errno).
QString RaisonSysteme(int Erreur);

// What keeps this account from reading the file or folder at Chemin (or
// from writing it, with Ecriture; an absent file from being created in its
// folder): the first folder of the path it cannot go through, or the entry
// itself, with its owner, group and mode, and the next step. Empty when the
// permissions let it through, or when the path does not exist.
QString Obstacle(const QString &Chemin, bool Ecriture);

// The reason of a failed QFile or QSaveFile on Chemin: the permission
// obstacle when there is one, otherwise Qt's system text (RaisonQt) in
// French.
QString RaisonFichier(const QString &Chemin, bool Ecriture, const QString &RaisonQt);

enum class Etat {
    Present,
    Absent,   // nothing at that path
    Interdit, // a folder of the path cannot be gone through by this account
};
Etat EtatChemin(const QString &Chemin);

// The files this process creates from now on get the owner's rights for the
// group too (the umask's group bits cleared, the others' kept): what the
// window or the service creates in a dossier shared by the group of the
// suite stays writable by the other members.
void PartageAvecLeGroupe();
} // namespace AccesFichiers
