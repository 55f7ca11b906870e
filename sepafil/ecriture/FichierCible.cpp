#include "FichierCible.h"

#include "Erreur.h"
#include "RaisonSysteme.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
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
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}
// The name of the temporary file being written, for the signal handler: a
// SIGTERM, SIGINT, SIGHUP or SIGQUIT in the middle of a write removes it
// before the process ends as the signal demands.
std::atomic<const char *> TemporaireEnCours{nullptr};

extern "C" void SupprimeTemporaireEtTermine(int signal)
{
    if (const char *nom = TemporaireEnCours.exchange(nullptr))
        ::unlink(nom);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstalleGestionnaires()
{
    static const bool installes = [] {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            struct sigaction ancienne {};
            if (::sigaction(signal, nullptr, &ancienne) != 0 || ancienne.sa_handler != SIG_DFL)
                continue; // a signal ignored or handled by the caller stays so
            struct sigaction action {};
            action.sa_handler = SupprimeTemporaireEtTermine;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installes;
}

// The file a name stands for: a symbolic link is followed to the file it
// names (which may not exist yet), so that the link itself stays and its
// target is written.
QByteArray SuitLiens(QByteArray nom)
{
    for (int sauts = 0; sauts < 40; ++sauts) {
        struct stat etat {};
        if (::lstat(nom.constData(), &etat) != 0 || !S_ISLNK(etat.st_mode))
            return nom;
        QByteArray cible(static_cast<qsizetype>(PATH_MAX), Qt::Uninitialized);
        const ssize_t n = ::readlink(nom.constData(), cible.data(), static_cast<std::size_t>(cible.size()));
        if (n < 0)
            return nom;
        cible.truncate(static_cast<qsizetype>(n));
        if (!cible.startsWith('/')) {
            const qsizetype barre = nom.lastIndexOf('/');
            if (barre >= 0)
                cible = nom.left(barre + 1) + cible;
        }
        nom = cible;
    }
    return nom;
}
} // namespace

TFichierCible::TFichierCible(const QByteArray &nom)
    : Nom(nom)
{
    if (nom.isEmpty())
        Echec("Impossible de créer le fichier", ENOENT);
    if (nom.endsWith('/'))
        Echec("Impossible de créer le fichier", EISDIR);
    Chemin = SuitLiens(nom);
    const qsizetype barre = Chemin.lastIndexOf('/');
    Dossier = barre >= 0 ? Chemin.left(barre + 1) : QByteArray("./");
    // ".name.XXXXXX" must itself be a valid name: a long name is shortened.
    const QByteArray base = Chemin.mid(barre + 1).left(NAME_MAX - 8);
    NomTemporaire = (barre >= 0 ? Dossier : QByteArray()) + '.' + base + ".XXXXXX";
    InstalleGestionnaires();
    // The file and its name for the handler come together: a signal in
    // between waits until the handler knows what to remove.
    sigset_t signaux;
    sigset_t anciens;
    sigemptyset(&signaux);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&signaux, signal);
    ::sigprocmask(SIG_BLOCK, &signaux, &anciens);
    Descripteur = ::mkostemp(NomTemporaire.data(), O_CLOEXEC);
    const int numero = errno;
    if (Descripteur >= 0)
        TemporaireEnCours.store(NomTemporaire.constData());
    ::sigprocmask(SIG_SETMASK, &anciens, nullptr);
    if (Descripteur < 0) {
        NomTemporaire.clear();
        Echec("Impossible de créer le fichier", numero);
    }
    if (::fchmod(Descripteur, ModeCible(Chemin)) != 0)
        Echec("Impossible de créer le fichier", errno);
}

TFichierCible::~TFichierCible()
{
    if (Descripteur >= 0)
        ::close(Descripteur);
    if (!NomTemporaire.isEmpty()) {
        // Removed before the handler forgets it: a signal in between finds
        // the name still there and removes it (again).
        ::unlink(NomTemporaire.constData());
        TemporaireEnCours.store(nullptr);
    }
}

void TFichierCible::Ecrit(const char *octets, std::size_t taille)
{
    // The disk starts on each 8 MiB as soon as it is written, while the next
    // ones are being prepared, so the flush at the end has little left to do.
    constexpr off_t Tranche = off_t(8) << 20;
    if (Ecrits - DebutNonLance >= Tranche) {
        ::sync_file_range(Descripteur, DebutNonLance, Ecrits - DebutNonLance, SYNC_FILE_RANGE_WRITE);
        DebutNonLance = Ecrits;
    }
    Ecrits += static_cast<off_t>(taille);
    while (taille > 0) {
        const ssize_t n = ::write(Descripteur, octets, taille);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Echec("Impossible d'écrire le fichier", errno);
        }
        octets += n;
        taille -= static_cast<std::size_t>(n);
    }
}

void TFichierCible::Valide()
{
    // On disk before it takes the target's name, and the name on disk after:
    // a power cut leaves the old file or the new one, whole.
    if (::fsync(Descripteur) != 0)
        Echec("Impossible d'écrire le fichier", errno);
    const int fd = Descripteur;
    Descripteur = -1;
    if (::close(fd) != 0)
        Echec("Impossible d'écrire le fichier", errno);
    if (::rename(NomTemporaire.constData(), Chemin.constData()) != 0)
        Echec("Impossible de remplacer le fichier", errno);
    TemporaireEnCours.store(nullptr);
    NomTemporaire.clear();
    const int dossier = ::open(Dossier.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier >= 0) {
        ::fsync(dossier);
        ::close(dossier);
    }
}

void TFichierCible::Echec(const char *action, int numero) const
{
    throw EErreur(QStringLiteral("%1 \"%2\" : %3")
                      .arg(QString::fromUtf8(action), QFile::decodeName(Nom), RaisonEcriture(numero)));
}
