#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QUdpSocket;

// The kiosk's UDP server: listens on every local address (IPv4 and IPv6) on
// one port, which it holds alone (no address reuse), and hands each datagram to its handler on
// the main thread, one at a time, a few dozen per turn of the event loop so
// that a flood cannot hold up the window, the timers or a stop. Frames leave from the listening
// socket, so their source port is the listening port.
class TServeurUDP : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 TailleMax = 8192; // longer datagrams are dropped
    static constexpr int ParTour = 64;        // datagrams read per turn of the event loop

    TServeurUDP();
    ~TServeurUDP() override;

    // Binds the port (0 lets the system choose). Throws EErreur with the
    // reason when it cannot be bound, and when another controller (or any
    // other program) holds it on any address; a server already active then
    // keeps its port. Active on that very port already, it keeps its socket
    // and the datagrams waiting in it; on another one, the old port is let
    // go once the new one is bound. A receive buffer smaller than asked (see
    // net.core.rmem_max) is said as a Qt warning.
    void Active(quint16 Port);
    void Desactive();
    bool EstActif() const;
    quint16 PortLocal() const;
    // The receive buffer the kernel granted, in bytes (0 when not active).
    int TailleTampon() const { return FTampon; }

    // Sends one datagram. Throws EErreur when the address is not valid or the
    // send fails, and when the server is not active.
    void Envoie(const QByteArray &Octets, const QString &Adresse, quint16 Port);

Q_SIGNALS:
    // One datagram received; the sender in numeric form (IPv4 dotted, never an
    // IPv4-mapped IPv6 address) and its port.
    void DatagrammeRecu(const QByteArray &Octets, const QString &Emetteur, quint16 PortEmetteur);
    // One datagram over TailleMax bytes, dropped unread.
    void DatagrammeTropLong();

private:
    void LitDatagrammes();

    std::unique_ptr<QUdpSocket> FSocket;
    int FTampon = 0;
};
