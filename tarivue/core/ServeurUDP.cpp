#include "ServeurUDP.h"

#include "Erreur.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The lock of a port: a Unix socket bound to a name of the abstract namespace
// ("quillon-tarivue-udp-" + port). The kernel refuses a second binding of the
// name to any process of the machine, whatever its user or working folder,
// and releases it when the holder closes it or dies, so no stale lock
// survives a crash. -1 when another process holds it.
int VerrouillePort(quint16 Port)
{
    const int verrou = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (verrou < 0)
        throw EErreur(QStringLiteral("Impossible de réserver le port UDP %1 : %2").arg(Port).arg(QString::fromLocal8Bit(std::strerror(errno))));
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const QByteArray nom = "quillon-tarivue-udp-" + QByteArray::number(Port);
    // sun_path[0] stays 0: the name lives in the abstract namespace.
    std::memcpy(adresse.sun_path + 1, nom.constData(), static_cast<std::size_t>(nom.size()));
    const auto taille = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(nom.size()));
    if (::bind(verrou, reinterpret_cast<const sockaddr *>(&adresse), taille) == 0)
        return verrou;
    const int erreur = errno;
    ::close(verrou);
    if (erreur == EADDRINUSE)
        return -1;
    throw EErreur(QStringLiteral("Impossible de réserver le port UDP %1 : %2").arg(Port).arg(QString::fromLocal8Bit(std::strerror(erreur))));
}

[[noreturn]] void PortDejaPris(quint16 Port)
{
    throw EErreur(QStringLiteral("Un autre contrôleur de prix écoute déjà sur le port UDP %1").arg(Port));
}
} // namespace

TServeurUDP::TServeurUDP() = default;

TServeurUDP::~TServeurUDP()
{
    if (FVerrou >= 0)
        ::close(FVerrou);
}

void TServeurUDP::Active(quint16 Port)
{
    Desactive();
    // A fixed port is reserved before it is bound, so that a second
    // controller never receives a single datagram; a port the system chooses
    // is reserved once known.
    if (Port != 0 && (FVerrou = VerrouillePort(Port)) < 0)
        PortDejaPris(Port);
    auto socket = std::make_unique<QUdpSocket>();
    try {
        if (!socket->bind(QHostAddress::Any, Port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
            throw EErreur(QStringLiteral("Impossible d'écouter sur le port UDP %1 : %2").arg(Port).arg(socket->errorString()));
        if (Port == 0 && (FVerrou = VerrouillePort(socket->localPort())) < 0)
            PortDejaPris(socket->localPort());
    } catch (...) {
        if (FVerrou >= 0)
            ::close(FVerrou);
        FVerrou = -1;
        throw;
    }
    connect(socket.get(), &QUdpSocket::readyRead, this, &TServeurUDP::LitDatagrammes);
    FSocket = std::move(socket);
}

void TServeurUDP::Desactive()
{
    if (FVerrou >= 0)
        ::close(FVerrou);
    FVerrou = -1;
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->close();
        // The socket may be deleted from inside its own readyRead handler. As
        // a child it still goes with the server when no event loop runs again.
        QUdpSocket *socket = FSocket.release();
        socket->setParent(this);
        socket->deleteLater();
    }
}

bool TServeurUDP::EstActif() const
{
    return FSocket != nullptr;
}

quint16 TServeurUDP::PortLocal() const
{
    return FSocket ? FSocket->localPort() : 0;
}

void TServeurUDP::Envoie(const QByteArray &Octets, const QString &Adresse, quint16 Port)
{
    if (!FSocket)
        throw EErreur(QStringLiteral("Le serveur UDP n'est pas actif"));
    const QHostAddress destination(Adresse);
    if (destination.isNull())
        throw EErreur(QStringLiteral("Adresse de la borne invalide : \"%1\"").arg(Adresse));
    if (FSocket->writeDatagram(Octets, destination, Port) != Octets.size())
        throw EErreur(QStringLiteral("Echec de l'envoi vers %1:%2 : %3").arg(Adresse).arg(Port).arg(FSocket->errorString()));
}

void TServeurUDP::LitDatagrammes()
{
    // The socket may be replaced or closed by a handler (controller stopped).
    // The rest of a flood waits for the next turn: the socket's notifier
    // fires again while datagrams are pending.
    QUdpSocket *socket = FSocket.get();
    for (int lus = 0; lus < ParTour && socket != nullptr && socket == FSocket.get() && socket->hasPendingDatagrams(); ++lus) {
        if (socket->pendingDatagramSize() > TailleMax) {
            socket->readDatagram(nullptr, 0);
            continue;
        }
        const QNetworkDatagram datagramme = socket->receiveDatagram(TailleMax);
        if (!datagramme.isValid())
            continue;
        QHostAddress emetteur = datagramme.senderAddress();
        bool ipv4 = false;
        const quint32 adresse4 = emetteur.toIPv4Address(&ipv4);
        if (ipv4)
            emetteur = QHostAddress(adresse4);
        Q_EMIT DatagrammeRecu(datagramme.data(), emetteur.toString(), static_cast<quint16>(datagramme.senderPort()));
    }
}
