#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// UDP and TCP ports as the operator types them in the settings dialogs and
// the Telnet page, and as the settings file holds them: a whole number from 1
// to 65535. Nothing is cut to 16 bits, and 0 (a port the system would choose,
// where no kiosk could find the controller) is refused.
namespace Ports
{
inline constexpr std::int32_t Minimum = 1;
inline constexpr std::int32_t Maximum = 65535;

bool EstValide(std::int64_t Port);

// A port field's text. Throws EErreur with the reason: not a whole number,
// or outside 1 to 65535.
std::uint16_t LitPort(const QString &Texte);

// A port read from the settings key `Cle` of the file `Fichier`. Throws
// EErreur naming the key, the value and the file when it is outside 1 to
// 65535.
std::uint16_t PortParametre(const QString &Cle, std::int64_t Valeur, const QString &Fichier);

// A process that holds a UDP port, as the system shows it to this account.
struct TOccupant {
    qint64 Pid = 0;      // 0 when its process cannot be seen (another user's)
    QString Commande;    // its command name, empty with Pid 0
    QString Utilisateur; // its owner's name (or number), always known
};

// Who holds the UDP port `Port` on any address (IPv4 or IPv6): the socket's
// owner from /proc/net/udp and udp6, its process by the descriptors of
// /proc/*/fd that this account may read. Nothing when no socket holds it.
// `Proc` is the process file system's root (a test's copy).
// `Sauf`: the inode of a socket of this program's own, passed over.
std::optional<TOccupant> OccupantUdp(std::uint16_t Port, const QString &Proc = QStringLiteral("/proc"), const QByteArray &Sauf = {});

// The inodes of the UDP sockets bound to `Port` (IPv4 and IPv6).
QList<QByteArray> InodesUdp(std::uint16_t Port, const QString &Proc = QStringLiteral("/proc"));

// The local port of the UDP socket whose inode is `Inode`, from the tables
// of `Proc` (IPv4 and IPv6). Nothing when no UDP socket has it.
std::optional<std::uint16_t> PortUdpDeInode(const QByteArray &Inode, const QString &Proc = QStringLiteral("/proc"));

// The reason a bind of UDP port `Port` failed, naming who holds it.
QString MessagePortOccupe(std::uint16_t Port, const std::optional<TOccupant> &Occupant);
} // namespace Ports
