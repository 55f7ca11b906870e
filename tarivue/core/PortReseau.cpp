#include "PortReseau.h"

#include "Erreur.h"
#include "Nombres.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Ports
{
bool EstValide(std::int64_t Port)
{
    return Port >= Minimum && Port <= Maximum;
}

std::uint16_t LitPort(const QString &Texte)
{
    const std::optional<std::int32_t> port = Nombres::LitEntier(Texte);
    if (!port)
        throw EErreur(QStringLiteral("'%1' n'est pas un nombre entier valide").arg(Texte));
    if (!EstValide(*port))
        throw EErreur(QStringLiteral("Le port %1 n'est pas compris entre 1 et 65535").arg(*port));
    return static_cast<std::uint16_t>(*port);
}

std::uint16_t PortParametre(const QString &Cle, std::int64_t Valeur, const QString &Fichier)
{
    if (!EstValide(Valeur))
        throw EErreur(QStringLiteral("Le paramètre \"%1\" vaut %2 dans \"%3\" : un port est compris entre 1 et 65535")
                          .arg(Cle)
                          .arg(Valeur)
                          .arg(QDir::toNativeSeparators(Fichier)));
    return static_cast<std::uint16_t>(Valeur);
}

namespace
{
// A UDP socket of the machine as /proc/net/udp and udp6 list it.
struct TSocketUdp {
    uint Port = 0; // the local port
    uint Uid = 0;
    QByteArray Inode; // "0" for a socket no process holds any more
};

// "  sl  local_address rem_address st tx:rx tr:tm retrnsmt uid timeout
// inode ...", the local address's port in hexadecimal after the colon.
std::vector<TSocketUdp> SocketsUdp(const QString &Proc)
{
    std::vector<TSocketUdp> sockets;
    for (const char *table : {"/net/udp", "/net/udp6"}) {
        QFile fichier(Proc + QLatin1String(table));
        if (!fichier.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lignes = fichier.readAll().split('\n');
        for (qsizetype i = 1; i < lignes.size(); ++i) {
            const QList<QByteArray> champs = lignes[i].simplified().split(' ');
            if (champs.size() < 10)
                continue;
            const QByteArray &local = champs[1];
            bool lu = false;
            const uint port = local.mid(local.lastIndexOf(':') + 1).toUInt(&lu, 16);
            if (lu)
                sockets.push_back({port, champs[7].toUInt(), champs[9]});
        }
    }
    return sockets;
}
} // namespace

std::optional<TOccupant> OccupantUdp(std::uint16_t Port, const QString &Proc, const QByteArray &Sauf)
{
    QSet<QByteArray> inodes;
    std::optional<uint> uid;
    for (const TSocketUdp &socket : SocketsUdp(Proc)) {
        if (socket.Port != Port || (!Sauf.isEmpty() && socket.Inode == Sauf))
            continue;
        if (!uid)
            uid = socket.Uid;
        if (socket.Inode != "0")
            inodes.insert("socket:[" + socket.Inode + ']');
    }
    if (!uid)
        return std::nullopt;
    TOccupant occupant;
    occupant.Utilisateur = QString::number(*uid);
    long taille = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> tampon(static_cast<std::size_t>(taille > 0 ? taille : 16384));
    passwd entree{};
    passwd *trouve = nullptr;
    if (::getpwuid_r(*uid, &entree, tampon.data(), tampon.size(), &trouve) == 0 && trouve != nullptr)
        occupant.Utilisateur = QString::fromLocal8Bit(trouve->pw_name);
    // Another user's descriptors stay hidden from an account without
    // privileges: the owner is then all that is told.
    const QStringList processus = QDir(Proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processus) {
        bool nombre = false;
        const qint64 numero = pid.toLongLong(&nombre);
        if (!nombre)
            continue;
        const QString dossierFd = Proc + QLatin1Char('/') + pid + QStringLiteral("/fd");
        for (const QString &fd : QDir(dossierFd).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char cible[64];
            const ssize_t n = ::readlink(QFile::encodeName(dossierFd + QLatin1Char('/') + fd).constData(), cible, sizeof cible);
            if (n <= 0 || !inodes.contains(QByteArray(cible, static_cast<qsizetype>(n))))
                continue;
            occupant.Pid = numero;
            QFile comm(Proc + QLatin1Char('/') + pid + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                occupant.Commande = QString::fromLocal8Bit(comm.readAll().trimmed());
            return occupant;
        }
    }
    return occupant;
}

QList<QByteArray> InodesUdp(std::uint16_t Port, const QString &Proc)
{
    QList<QByteArray> inodes;
    for (const TSocketUdp &socket : SocketsUdp(Proc))
        if (socket.Port == Port && socket.Inode != "0")
            inodes << socket.Inode;
    return inodes;
}

std::optional<std::uint16_t> PortUdpDeInode(const QByteArray &Inode, const QString &Proc)
{
    for (const TSocketUdp &socket : SocketsUdp(Proc))
        if (socket.Inode == Inode && socket.Port <= Maximum)
            return static_cast<std::uint16_t>(socket.Port);
    return std::nullopt;
}

QString MessagePortOccupe(std::uint16_t Port, const std::optional<TOccupant> &Occupant)
{
    if (!Occupant)
        return QStringLiteral("Un autre programme tient déjà le port UDP %1").arg(Port);
    // The service's socket (tarivue@CODE.socket), held by systemd between
    // two runs of the service: a controller started by hand needs both
    // stopped.
    const QString prise = QStringLiteral("systemctl stop tarivue@CODE.socket tarivue@CODE");
    if (Occupant->Pid == 1 || Occupant->Commande == QLatin1String("systemd"))
        return QStringLiteral("systemd tient déjà le port UDP %1 pour le service du contrôleur (la prise tarivue@CODE.socket) : arrêtez la "
                              "prise et le service (%2) pour lancer le contrôleur à la main")
            .arg(Port)
            .arg(prise);
    if (Occupant->Pid == 0)
        return QStringLiteral("Un programme de l'utilisateur %1 tient déjà le port UDP %2 : il doit être arrêté pour que le contrôleur "
                              "écoute (l'administrateur le trouve avec \"ss -ulpn sport = :%2\"%3)")
            .arg(Occupant->Utilisateur)
            .arg(Port)
            .arg(Occupant->Utilisateur == QLatin1String("root")
                     ? QStringLiteral(" ; si c'est la prise du service, tarivue@CODE.socket : %1").arg(prise)
                     : QString());
    if (Occupant->Commande.startsWith(QLatin1String("tarivue")))
        return QStringLiteral("Un autre contrôleur de prix (%1, pid %2, utilisateur %3) écoute déjà sur le port UDP %4")
            .arg(Occupant->Commande)
            .arg(Occupant->Pid)
            .arg(Occupant->Utilisateur)
            .arg(Port);
    return QStringLiteral("Le programme %1 (pid %2, utilisateur %3) tient déjà le port UDP %4 : il doit être arrêté pour que le contrôleur écoute")
        .arg(Occupant->Commande)
        .arg(Occupant->Pid)
        .arg(Occupant->Utilisateur)
        .arg(Port);
}
} // namespace Ports
