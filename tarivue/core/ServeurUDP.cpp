#include "ServeurUDP.h"

#include "Erreur.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

TServeurUDP::TServeurUDP() = default;
TServeurUDP::~TServeurUDP() = default;

void TServeurUDP::Active(quint16 Port)
{
    Desactive();
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::Any, Port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw EErreur(QStringLiteral("Impossible d'écouter sur le port UDP %1 : %2").arg(Port).arg(socket->errorString()));
    connect(socket.get(), &QUdpSocket::readyRead, this, &TServeurUDP::LitDatagrammes);
    FSocket = std::move(socket);
}

void TServeurUDP::Desactive()
{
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
