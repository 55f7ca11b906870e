/*
 * Explains in French why the running account cannot use a path, from stat, access and the system's
 * account and group databases. RaisonFichier first asks Obstacle, which walks the path down from
 * the root and hands the first refused entry to Refus, where owner, group and mode bits become
 * advice. With no such obstacle, it tries to recognise Qt's error text and takes the French one
 * from RaisonSysteme. Nothing is cached, so an answer describes the file system at the moment of
 * the call. EtatChemin and PartageAvecLeGroupe stand apart: one classifies a path, the other
 * changes the umask of the whole process.
 */
#include "AccesFichiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace AccesFichiers
{
namespace
{
// A uid without an account entry is shown as its number, so the message still names an owner.
QString NomCompte(uid_t Uid)
{
    const passwd *p = ::getpwuid(Uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(Uid);
}

QString NomGroupe(gid_t Gid)
{
    const group *g = ::getgrgid(Gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(Gid);
}

bool DansLeGroupe(gid_t Gid)
{
    // Tested on its own because getgroups need not include the effective group in its list.
    if (::getegid() == Gid)
        return true;
    // With a size of 0, getgroups only returns the number of groups, which sizes the buffer for
    // the second call.
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groupes(static_cast<std::size_t>(n));
    // A failure here returns -1, so the loop does not run and the answer is false.
    const int lus = ::getgroups(n, groupes.data());
    for (int i = 0; i < lus; ++i)
        if (groupes[static_cast<std::size_t>(i)] == Gid)
            return true;
    return false;
}

// Read, write and go through, as "r", "w" and "x" in a mode's text.
QString Droits(mode_t Mode)
{
    static const char lettres[] = "rwxrwxrwx";
    QString texte;
    // The mask moves from the owner's read bit down to the others' execute bit: 0640 gives
    // "rw-r-----".
    for (int i = 0; i < 9; ++i)
        texte += (Mode & (0400 >> i)) ? QLatin1Char(lettres[i]) : QLatin1Char('-');
    return texte;
}

// "permission refusée" with the entry in the way and what would let the
// account through.
QString Refus(const QString &Chemin, const struct stat &Infos, int Acces, const QString &Verbe)
{
    const uid_t uid = ::geteuid();
    const QString compte = NomCompte(uid);
    const QString groupe = NomGroupe(Infos.st_gid);
    // All the values go into one arg call, which replaces the markers in a single pass: a "%1"
    // inside a file name stays as it is.
    QString texte = QStringLiteral("permission refusée : le compte \"%1\" ne peut pas %2 \"%3\" (propriétaire %4, groupe %5, droits %6) ; ")
                        .arg(compte, Verbe, QDir::toNativeSeparators(Chemin), NomCompte(Infos.st_uid), groupe, Droits(Infos.st_mode));
    const QString lettres = QString(Acces & R_OK ? QStringLiteral("r") : QString()) + (Acces & W_OK ? QStringLiteral("w") : QString())
        + (Acces & X_OK ? QStringLiteral("x") : QString());
    mode_t groupeA = 0;
    if (Acces & R_OK)
        groupeA |= S_IRGRP;
    if (Acces & W_OK)
        groupeA |= S_IWGRP;
    if (Acces & X_OK)
        groupeA |= S_IXGRP;
    // Every requested bit must be there: for write and traverse (030), mode 0750 leaves only 010,
    // so joining the group would not be enough and the last advice is given.
    const bool groupeSuffit = (Infos.st_mode & groupeA) == groupeA;
    // The owner comes first because the system applies only the owner's bits to the owner,
    // whatever the group's bits allow.
    if (Infos.st_uid == uid)
        texte += QStringLiteral("donnez ce droit au propriétaire (chmod u+%1)").arg(lettres);
    else if (DansLeGroupe(Infos.st_gid))
        texte += QStringLiteral("le groupe %1 n'a pas ce droit : donnez-le-lui (chmod g+%2) ou lancez le programme sous le compte %3")
                     .arg(groupe, lettres, NomCompte(Infos.st_uid));
    else if (groupeSuffit)
        texte += QStringLiteral("le compte \"%1\" n'est pas dans le groupe %2 : ajoutez-l'y (adduser %1 %2, puis ouvrez une nouvelle session) "
                                "ou lancez le programme sous le compte %3")
                     .arg(compte, groupe, NomCompte(Infos.st_uid));
    else
        texte += QStringLiteral("lancez le programme sous le compte %1").arg(NomCompte(Infos.st_uid));
    return texte;
}
} // namespace

QString RaisonSysteme(int Erreur)
{
    switch (Erreur) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission refusée");
    case ENOENT:
        return QStringLiteral("fichier ou dossier introuvable");
    case ENOTDIR:
        return QStringLiteral("un élément du chemin n'est pas un dossier");
    case EISDIR:
        return QStringLiteral("c'est un dossier");
    case EROFS:
        return QStringLiteral("système de fichiers en lecture seule");
    case ENOSPC:
        return QStringLiteral("disque plein");
    case EDQUOT:
        return QStringLiteral("quota de disque dépassé");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie du disque");
    case ENAMETOOLONG:
        return QStringLiteral("nom de fichier trop long");
    case ELOOP:
        return QStringLiteral("trop de liens symboliques dans le chemin");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers ouverts");
    case EFBIG:
        return QStringLiteral("fichier trop grand");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("fichier occupé");
    case EEXIST:
        return QStringLiteral("le fichier existe déjà");
    default:
        return QStringLiteral("erreur système %1 (%2)").arg(Erreur).arg(QString::fromLocal8Bit(std::strerror(Erreur)));
    }
}

QString Obstacle(const QString &Chemin, bool Ecriture)
{
    if (Chemin.isEmpty())
        return {};
    // A relative path is completed from the current directory, so that the walk can start at "/".
    const QString absolu = QDir::cleanPath(QFileInfo(Chemin).absoluteFilePath());
    // The folders of the path, from the root down.
    const QStringList parties = absolu.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString dossier = QStringLiteral("/");
    for (qsizetype i = 0; i < parties.size(); ++i) {
        struct stat infos {};
        const QByteArray nom = QFile::encodeName(dossier);
        // A folder that cannot be examined ends the search without an obstacle; the caller then
        // relies on the error it already has.
        if (::stat(nom.constData(), &infos) != 0)
            return {};
        // Only EACCES counts as a permission obstacle; other errors are left to RaisonFichier's
        // fallback.
        if (::access(nom.constData(), X_OK) != 0 && errno == EACCES)
            return Refus(dossier, infos, X_OK, QStringLiteral("traverser le dossier"));
        // The last part is never appended, so dossier ends as the parent of the entry: for
        // /srv/a/b.txt the walk tests "/", "/srv" and "/srv/a".
        if (i + 1 < parties.size())
            dossier = QDir(dossier).filePath(parties[i]);
    }
    const QByteArray nom = QFile::encodeName(absolu);
    struct stat infos {};
    if (::stat(nom.constData(), &infos) != 0) {
        if (errno != ENOENT || !Ecriture)
            return {};
        // Created in its folder.
        struct stat parent {};
        const QByteArray nomDossier = QFile::encodeName(dossier);
        if (::stat(nomDossier.constData(), &parent) != 0)
            return {};
        // Creating an entry takes both rights on the folder: write to change its list, execute to
        // reach inside it.
        if (::access(nomDossier.constData(), W_OK | X_OK) != 0 && errno == EACCES)
            return Refus(dossier, parent, W_OK | X_OK, QStringLiteral("créer de fichier dans le dossier"));
        return {};
    }
    const bool estDossier = S_ISDIR(infos.st_mode);
    // A folder also needs the execute right, without which its entries cannot be reached.
    const int acces = (Ecriture ? W_OK : R_OK) | (estDossier ? X_OK : 0);
    if (::access(nom.constData(), acces) != 0 && errno == EACCES)
        return Refus(absolu, infos, acces,
                     Ecriture ? (estDossier ? QStringLiteral("écrire dans le dossier") : QStringLiteral("modifier le fichier"))
                              : (estDossier ? QStringLiteral("lire le dossier") : QStringLiteral("lire le fichier")));
    return {};
}

QString RaisonFichier(const QString &Chemin, bool Ecriture, const QString &RaisonQt)
{
    const QString obstacle = Obstacle(Chemin, Ecriture);
    if (!obstacle.isEmpty())
        return obstacle;
    // Qt gives the system's text of the error number.
    static const int connues[] = {EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, EROFS, ENOSPC, EDQUOT, EIO, ENAMETOOLONG, ELOOP, EMFILE, ENFILE, EFBIG, EBUSY, ETXTBSY};
    // Qt's text is compared with strerror's for each known number, both in the process's current
    // language; the first equal text gives the number back.
    for (int e : connues)
        if (RaisonQt == QString::fromLocal8Bit(std::strerror(e)))
            return RaisonSysteme(e);
    if (RaisonQt.startsWith(QLatin1String("Existing file ")) && RaisonQt.endsWith(QLatin1String(" is not writable")))
        return QStringLiteral("le fichier existant n'est pas modifiable");
    return RaisonQt;
}

Etat EtatChemin(const QString &Chemin)
{
    struct stat infos {};
    if (::stat(QFile::encodeName(Chemin).constData(), &infos) == 0)
        return Etat::Present;
    // Any failure other than EACCES counts as absent, including a path that runs through a plain
    // file.
    return errno == EACCES ? Etat::Interdit : Etat::Absent;
}
void PartageAvecLeGroupe()
{
    // umask can only be read by setting it, hence the passing 0 before the real value. From 022
    // the result is 002, so a file requested with 0666 is created as 0664.
    const mode_t masque = ::umask(0);
    ::umask(masque & ~static_cast<mode_t>(S_IRWXG));
}
} // namespace AccesFichiers
