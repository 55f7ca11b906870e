/*
 * Writes a target through a temporary neighbour, so that its name shows either the old content or
 * the whole new one. The constructor creates the temporary file, `Ecrit` appends to it, and
 * `Valide` closes it and renames it. `Descripteur` and `NomTemporaire` record what the destructor
 * still has to undo. `Valide` comes last, since it gives up the descriptor that `Ecrit` needs.
 */
#include "FichierCible.h"

#include "Erreur.h"
#include "RaisonSysteme.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QString RaisonEcriture(int numero)
{
    return RaisonSysteme(numero, QStringLiteral("le dossier n'existe pas"));
}

// Permissions of the new file: those of the file it replaces, or what a
// plain creation would give under the process's umask.
mode_t ModeCible(const QByteArray &nom)
{
    struct stat etat {};
    if (::stat(nom.constData(), &etat) == 0 && S_ISREG(etat.st_mode))
        return etat.st_mode & 07777;
    // The umask can only be read by setting it, so it is put back at once; a mask of 022 gives
    // 0644.
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}
} // namespace

TFichierCible::TFichierCible(const QByteArray &nom)
    : Nom(nom)
{
    if (nom.isEmpty())
        Echec("Impossible de créer le fichier", ENOENT);
    if (nom.endsWith('/'))
        Echec("Impossible de créer le fichier", EISDIR);
    const qsizetype barre = nom.lastIndexOf('/');
    const QByteArray dossier = barre >= 0 ? nom.left(barre + 1) : QByteArray();
    const QByteArray base = nom.mid(barre + 1);
    // "out/a.xml" gives "out/.a.xml.XXXXXX": `rename` cannot cross file systems, so the temporary
    // file must sit beside the target.
    NomTemporaire = dossier + '.' + base + ".XXXXXX";
    Descripteur = ::mkostemp(NomTemporaire.data(), O_CLOEXEC);
    if (Descripteur < 0) {
        const int numero = errno;
        NomTemporaire.clear();
        Echec("Impossible de créer le fichier", numero);
    }
    if (::fchmod(Descripteur, ModeCible(nom)) != 0)
        Echec("Impossible de créer le fichier", errno);
}

TFichierCible::~TFichierCible()
{
    if (Descripteur >= 0)
        ::close(Descripteur);
    if (!NomTemporaire.isEmpty())
        ::unlink(NomTemporaire.constData());
}

void TFichierCible::Ecrit(const char *octets, std::size_t taille)
{
    while (taille > 0) {
        const ssize_t n = ::write(Descripteur, octets, taille);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Echec("Impossible d'écrire le fichier", errno);
        }
        // `write` may take only part of the bytes; the loop goes on with the rest.
        octets += n;
        taille -= static_cast<std::size_t>(n);
    }
}

void TFichierCible::Valide()
{
    const int fd = Descripteur;
    // Forgotten before `close`, so that the destructor does not close it again if `close` fails;
    // the temporary name stays set and is still removed.
    Descripteur = -1;
    if (::close(fd) != 0)
        Echec("Impossible d'écrire le fichier", errno);
    if (::rename(NomTemporaire.constData(), Nom.constData()) != 0)
        Echec("Impossible de remplacer le fichier", errno);
    NomTemporaire.clear();
}

void TFichierCible::Echec(const char *action, int numero) const
{
    throw EErreur(QStringLiteral("%1 \"%2\" : %3")
                      .arg(QString::fromUtf8(action), QFile::decodeName(Nom), RaisonEcriture(numero)));
}
