#pragma once

// Ports of the tests. Simulated kiosks bind port 0 and read the port they got.
// The controller refuses 0 in its settings, so its tests reserve a port for it
// (`TPortReserve`); SCANTECH's fixed port 9000 has to be free beforehand,
// which `PortUdpOccupe` checks so that a test can say so plainly.

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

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

// A UDP port held for a controller until it listens there. The system chooses
// it (port 0), and the holding socket shares its address as the controller's
// does: the controller can bind the same port, while no other program can be
// given it meanwhile (no bind-then-release race between tests run in
// parallel). `Libere` once the controller has said it listens.
class TPortReserve
{
public:
    TPortReserve()
    {
        FSocket.bind(QHostAddress::Any, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }
    quint16 Port() const { return FSocket.localPort(); }
    void Libere() { FSocket.close(); }

private:
    QUdpSocket FSocket;
};
