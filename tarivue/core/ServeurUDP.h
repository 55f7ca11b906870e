#pragma once

#include "Erreur.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// The port is held by another socket of the machine (the message names its
// program when it can be seen): a start may be tried again once it is free.
class EPortOccupe : public EErreur
{
public:
    using EErreur::EErreur;
};

// The kiosk's UDP server: listens on every local address (IPv4 and IPv6) on
// one port, which it holds alone (no address reuse), and hands each datagram to its handler on
// the main thread, one at a time, a few dozen per turn of the event loop so
// that a flood cannot hold up the window, the timers or a stop. Frames leave from the listening
// socket, so their source port is the listening port.
//
// Fairness: a listener thread of its own only drains the socket (reading
// costs far less than an answer, so the kernel's buffer does not fill and
// drop other kiosks' datagrams while the main thread answers), into one
// queue per sender address, bounded: a sender faster than it is served
// loses its oldest datagrams. The main thread serves the queues round-robin,
// one datagram per sender in turn, so that one source flooding the port
// gets its share and no more.
class TServeurUDP : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 TailleMax = 8192; // longer datagrams are dropped
    static constexpr int ParTour = 64;        // datagrams handed on per turn of the event loop
    static constexpr int ParEmetteur = 64;    // datagrams waiting per sender address
    static constexpr int EnAttenteMax = 2048; // datagrams waiting in all

    TServeurUDP();
    ~TServeurUDP() override;

    // Binds the port (0 lets the system choose), or serves on the imposed
    // socket (see ImposePrise), refusing another port than its own. Throws EErreur with the
    // reason when it cannot be bound, EPortOccupe naming the holder when
    // another controller (or any other program) holds it on any address; a server already active then
    // keeps its port. Active on that very port already, it keeps its socket
    // and the datagrams waiting in it; on another one, the old port is let
    // go once the new one is bound. A receive buffer smaller than asked (see
    // net.core.rmem_max) is said as a Qt warning.
    void Active(quint16 Port);
    void Desactive();
    bool EstActif() const { return FEcoute != nullptr; }
    quint16 PortLocal() const;
    // The receive buffer the kernel granted, in bytes (0 when not active).
    int TailleTampon() const { return FTampon; }

    // Socket activation: the socket the service manager holds for the
    // controller from boot (`Unite`, the socket unit), already bound, which
    // every later Active serves on (a copy of it, so that a stop leaves it
    // held) instead of binding its own: between two runs of the controller
    // the port is never free for another program. The socket stays open until
    // the program ends. Taken once, at start; LevePrise forgets it (tests).
    static void ImposePrise(int Prise, const QString &Unite);
    // A settings check (--controle) run beside a service that serves on such
    // a socket: the socket's port and unit, so that VerifiePort refuses
    // another port as a start or a reload of that service would.
    static void ImposePort(quint16 Port, const QString &Unite);
    static void LevePrise();
    // Throws EErreur saying how to fix it when a socket is imposed and
    // `Port` (the settings' listening port) is not its port.
    static void VerifiePort(quint16 Port);

    // Sends one datagram. Throws EErreur when the address is not valid or the
    // send fails, and when the server is not active.
    void Envoie(const QByteArray &Octets, const QString &Adresse, quint16 Port);

Q_SIGNALS:
    // One datagram received; the sender in numeric form (IPv4 dotted, never an
    // IPv4-mapped IPv6 address) and its port.
    void DatagrammeRecu(const QByteArray &Octets, const QString &Emetteur, quint16 PortEmetteur);
    // One datagram over TailleMax bytes, dropped unread.
    void DatagrammeTropLong();
    // The oldest datagrams waiting from this sender, dropped: it sends
    // faster than it is served (or every sender's share is taken). An empty
    // sender: senders beyond the first 2,048 counted in one turn.
    void DatagrammesEcartes(const QString &Emetteur, int Nombre);

private:
    struct TEcoute;
    void Distribue(TEcoute *Ecoute, std::uint64_t Generation);
    // The listener thread started on a socket held, the old one let go.
    void Demarre(std::unique_ptr<TEcoute> Ecoute);

    // The socket, its listener thread and the queues they share.
    std::unique_ptr<TEcoute> FEcoute;
    std::uint64_t FGeneration = 0;
    int FTampon = 0;
};
