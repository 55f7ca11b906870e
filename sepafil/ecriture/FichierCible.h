#pragma once

#include <QByteArray>

#include <cstddef>

#include <sys/types.h>

// A target file that appears only complete. The bytes go to a temporary file
// in the target's folder; `Valide` flushes it to disk and renames it over the
// target (a symbolic link stays, the file it names is replaced). Until then the
// target, if it exists, is untouched; a destroyed, unvalidated file leaves
// nothing behind. Every failure throws EErreur with a French reason.
class TFichierCible
{
public:
    explicit TFichierCible(const QByteArray &nom);
    ~TFichierCible();

    TFichierCible(const TFichierCible &) = delete;
    TFichierCible &operator=(const TFichierCible &) = delete;

    void Ecrit(const char *octets, std::size_t taille);
    void Valide();

private:
    QByteArray Nom;
    QByteArray Chemin;  // the name with its symbolic links followed
    QByteArray Dossier; // the folder of Chemin, ending in "/"
    QByteArray NomTemporaire;
    int Descripteur = -1;
    off_t Ecrits = 0;        // bytes handed to the file
    off_t DebutNonLance = 0; // first byte whose writing to disk is not started yet

    // `action`: the beginning of the message, "Impossible de créer le fichier".
    [[noreturn]] void Echec(const char *action, int numero) const;
};
