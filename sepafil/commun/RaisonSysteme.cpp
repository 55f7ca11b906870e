#include "RaisonSysteme.h"

#include <cerrno>
#include <cstring>

QString RaisonSysteme(int Numero, const QString &Absent)
{
    switch (Numero) {
    case ENOENT:
        return Absent;
    case EACCES:
    case EPERM:
        return QStringLiteral("accès refusé");
    case ENOSPC:
        return QStringLiteral("plus de place sur le disque");
    case EDQUOT:
        return QStringLiteral("quota de disque dépassé");
    case EROFS:
        return QStringLiteral("système de fichiers en lecture seule");
    case EISDIR:
        return QStringLiteral("c'est un dossier");
    case ENOTDIR:
        return QStringLiteral("un élément du chemin n'est pas un dossier");
    case EFBIG:
        return QStringLiteral("fichier trop grand");
    case ENAMETOOLONG:
        return QStringLiteral("nom trop long");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie");
    default:
        return QStringLiteral("erreur système %1 (%2)").arg(Numero).arg(QString::fromLocal8Bit(std::strerror(Numero)));
    }
}
