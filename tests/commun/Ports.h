#pragma once

// Ports of the tests. Simulated kiosks bind port 0 and read the port they got.
// The controller refuses 0 in its settings and binds its port alone, so its
// tests promise it a port that nothing else will take (`TPortReserve`); SCANTECH's fixed port 9000 has to be free beforehand,
// which `PortUdpOccupe` checks so that a test can say so plainly.

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

// True when some program already holds the UDP port on a local address, IPv4
// or IPv6 (with or without address sharing: the probes share nothing, so any
// holder makes their bind fail).
inline bool PortUdpOccupe(quint16 Port)
{
    bool occupe = false;
    if (const int sonde = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); sonde >= 0) {
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons(Port);
        adresse.sin_addr.s_addr = htonl(INADDR_ANY);
        occupe = ::bind(sonde, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) != 0 && errno == EADDRINUSE;
        ::close(sonde);
    }
    if (const int sonde = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0); !occupe && sonde >= 0) {
        const int seul6 = 1;
        ::setsockopt(sonde, IPPROTO_IPV6, IPV6_V6ONLY, &seul6, sizeof seul6);
        sockaddr_in6 adresse{};
        adresse.sin6_family = AF_INET6;
        adresse.sin6_port = htons(Port);
        adresse.sin6_addr = in6addr_any;
        occupe = ::bind(sonde, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) != 0 && errno == EADDRINUSE;
        ::close(sonde);
    }
    return occupe;
}

inline QString MessagePortOccupe(quint16 Port)
{
    return QStringLiteral("Le port UDP %1 est déjà pris par un autre programme de cette machine "
                          "(un contrôleur ou un simulateur encore lancé ?) : libérez-le, puis relancez les tests.")
        .arg(Port);
}

// A UDP port held for a controller until it listens there. The controller
// binds its port without address reuse, so nothing may be bound there when
// it starts: the port is only promised, not bound. It is taken below the
// range the system hands out for port 0 (net.ipv4.ip_local_port_range), so
// no simulated kiosk or other socket of the tests can be given it, and a lock
// file per port (/tmp/quillon-port-udp-N.verrou, flock) keeps two reservations
// of tests run in parallel, in any worktree, apart. `Libere` once the
// controller has said it listens (it then holds the port alone).
class TPortReserve
{
public:
    TPortReserve()
    {
        int bas = 32768;
        if (FILE *plage = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
            if (std::fscanf(plage, "%d", &bas) != 1)
                bas = 32768;
            std::fclose(plage);
        }
        const int debut = std::max(1024, bas - 8192);
        const int etendue = std::max(1, bas - debut);
        const int depart = static_cast<int>((static_cast<unsigned>(::getpid()) * 7919u + FCompteur()++ * 104729u) % static_cast<unsigned>(etendue));
        for (int i = 0; i < etendue; ++i) {
            const auto port = static_cast<quint16>(debut + (depart + i) % etendue);
            const QByteArray chemin = "/tmp/quillon-port-udp-" + QByteArray::number(port) + ".verrou";
            const int verrou = ::open(chemin.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (verrou < 0)
                continue;
            if (::flock(verrou, LOCK_EX | LOCK_NB) == 0 && !PortUdpOccupe(port)) {
                FVerrou = verrou;
                FPort = port;
                return;
            }
            ::close(verrou);
        }
    }
    ~TPortReserve() { Libere(); }
    TPortReserve(const TPortReserve &) = delete;
    TPortReserve &operator=(const TPortReserve &) = delete;

    // 0 when no port could be reserved.
    quint16 Port() const { return FPort; }
    void Libere()
    {
        if (FVerrou >= 0)
            ::close(FVerrou);
        FVerrou = -1;
    }

private:
    static unsigned &FCompteur()
    {
        static unsigned compteur = 0;
        return compteur;
    }

    quint16 FPort = 0;
    int FVerrou = -1;
};

// A TCP port for a server a test starts (a controller's figures, a
// monitoring server): reserved as the controllers' UDP ports are, and free
// on every address at this moment. Null when none could be found.
inline std::unique_ptr<TPortReserve> PortTcpReserve()
{
    for (int essai = 0; essai < 50; ++essai) {
        auto reserve = std::make_unique<TPortReserve>();
        const int sonde = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons(reserve->Port());
        adresse.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool libre = sonde >= 0 && ::bind(sonde, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) == 0;
        if (sonde >= 0)
            ::close(sonde);
        if (reserve->Port() != 0 && libre)
            return reserve;
    }
    return nullptr;
}
