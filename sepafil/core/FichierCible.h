#pragma once

#include <QByteArray>

#include <cstddef>

// A target file that appears only complete. The bytes go to a temporary file
// in the target's folder; `Valide` renames it over the target. Until then the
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
    QByteArray NomTemporaire;
    int Descripteur = -1;

    // `action`: the beginning of the message, "Impossible de créer le fichier".
    [[noreturn]] void Echec(const char *action, int numero) const;
};
