#pragma once

// Ports of the tests. Programs under test bind port 0 and tell the port they
// got; only SCANTECH's fixed port 9000 has to be free beforehand, which
// `PortUdpOccupe` checks so that a test can say so plainly.

#include <QString>

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// True when some program already holds the UDP port on a local address (with
// or without address sharing: the probe shares nothing, so any holder makes
// its bind fail).
inline bool PortUdpOccupe(quint16 Port)
{
    const int sonde = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (sonde < 0)
        return false;
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(Port);
    adresse.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool occupe = ::bind(sonde, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) != 0 && errno == EADDRINUSE;
    ::close(sonde);
    return occupe;
}

inline QString MessagePortOccupe(quint16 Port)
{
    return QStringLiteral("Le port UDP %1 est déjà pris par un autre programme de cette machine "
                          "(un contrôleur ou un simulateur encore lancé ?) : libérez-le, puis relancez les tests.")
        .arg(Port);
}
