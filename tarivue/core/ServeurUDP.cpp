#include "ServeurUDP.h"

#include "Erreur.h"
#include "PortReseau.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <sys/socket.h>

namespace
{
// The receive buffer asked for. A floor of kiosks scanning together sends
// its datagrams within a few milliseconds, faster than one turn of the loop
// reads them: the kernel's default (net.core.rmem_default, about 208 KiB)
// keeps about 250 small datagrams and drops the rest. The kernel caps the
// request at net.core.rmem_max unless the process may force it (root,
// CAP_NET_ADMIN), and counts twice what is asked for its own bookkeeping.
constexpr int TamponVoulu = 4 * 1024 * 1024;

int DimensionneTampon(int Prise)
{
    if (::setsockopt(Prise, SOL_SOCKET, SO_RCVBUFFORCE, &TamponVoulu, sizeof TamponVoulu) != 0)
        ::setsockopt(Prise, SOL_SOCKET, SO_RCVBUF, &TamponVoulu, sizeof TamponVoulu);
    int taille = 0;
    socklen_t longueur = sizeof taille;
    ::getsockopt(Prise, SOL_SOCKET, SO_RCVBUF, &taille, &longueur);
    return taille;
}
} // namespace

TServeurUDP::TServeurUDP()
{
    FSuite.setSingleShot(true);
    FSuite.setInterval(0);
    connect(&FSuite, &QTimer::timeout, this, &TServeurUDP::LitDatagrammes);
}

TServeurUDP::~TServeurUDP() = default;

void TServeurUDP::Active(quint16 Port)
{
    // Already listening there: the socket stays, with what waits in it.
    if (FSocket && Port != 0 && Port == FSocket->localPort())
        return;
    // Without address reuse (neither SO_REUSEADDR nor SO_REUSEPORT), on every
    // address, IPv4 and IPv6: while it is bound, the kernel refuses the port
    // to any other socket of the machine, of any user and on any address,
    // with or without reuse, so that nobody else can receive the kiosks'
    // datagrams or answer in the controller's place. The bind is therefore
    // also the one-controller-per-port lock, released by the kernel when the
    // process ends, even by a crash.
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::Any, Port, QAbstractSocket::DontShareAddress)) {
        if (socket->error() == QAbstractSocket::AddressInUseError)
            throw EPortOccupe(Ports::MessagePortOccupe(Port, Ports::OccupantUdp(Port)));
        throw EErreur(QStringLiteral("Impossible d'écouter sur le port UDP %1 : %2").arg(Port).arg(socket->errorString()));
    }
    const int tampon = DimensionneTampon(static_cast<int>(socket->socketDescriptor()));
    if (tampon < TamponVoulu)
        qWarning("Le tampon de réception UDP est limité à %d octets (net.core.rmem_max) : des bornes qui scannent "
                 "ensemble peuvent rester sans réponse",
                 tampon);
    // The old port is let go only once the new one is held: a port that
    // cannot be bound leaves the server as it was.
    Desactive();
    FTampon = tampon;
    connect(socket.get(), &QUdpSocket::readyRead, this, &TServeurUDP::LitDatagrammes);
    FSocket = std::move(socket);
}

void TServeurUDP::Vide()
{
    FFiles.clear();
    FTour.clear();
    FEnAttente = 0;
    FSuite.stop();
}

void TServeurUDP::Desactive()
{
    FTampon = 0;
    Vide();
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
    // The rest of a flood waits for the next turn: the socket's notifier
    // fires again while datagrams are pending.
    QUdpSocket *socket = FSocket.get();
    QHash<QString, int> ecartes;
    for (int lus = 0; lus < LusParTour && FEnAttente < EnAttenteMax && socket != nullptr && socket == FSocket.get() && socket->hasPendingDatagrams();
         ++lus) {
        // One byte more than the largest kept tells a longer one.
        const QNetworkDatagram datagramme = socket->receiveDatagram(TailleMax + 1);
        if (!datagramme.isValid())
            continue;
        if (datagramme.data().size() > TailleMax) {
            Q_EMIT DatagrammeTropLong();
            continue;
        }
        QHostAddress emetteur = datagramme.senderAddress();
        bool ipv4 = false;
        const quint32 adresse4 = emetteur.toIPv4Address(&ipv4);
        if (ipv4)
            emetteur = QHostAddress(adresse4);
        const QString texte = emetteur.toString();
        std::deque<TDatagramme> &file = FFiles[texte];
        if (file.empty())
            FTour.push_back(texte);
        file.push_back({datagramme.data(), static_cast<quint16>(datagramme.senderPort())});
        ++FEnAttente;
        if (file.size() > ParEmetteur) {
            file.pop_front();
            --FEnAttente;
            ++ecartes[texte];
        }
    }
    for (auto i = ecartes.cbegin(); i != ecartes.cend() && socket == FSocket.get(); ++i)
        Q_EMIT DatagrammesEcartes(i.key(), i.value());
    if (socket != nullptr && socket == FSocket.get())
        Distribue();
}

void TServeurUDP::Distribue()
{
    // A handler may stop or replace the server (controller stopped): the
    // queues are then emptied, and nothing more is handed on.
    const QUdpSocket *socket = FSocket.get();
    for (int remis = 0; remis < ParTour && !FTour.empty() && socket == FSocket.get(); ++remis) {
        const QString emetteur = std::move(FTour.front());
        FTour.pop_front();
        const auto file = FFiles.find(emetteur);
        TDatagramme datagramme = std::move(file->front());
        file->pop_front();
        --FEnAttente;
        if (file->empty())
            FFiles.erase(file);
        else
            FTour.push_back(emetteur);
        Q_EMIT DatagrammeRecu(datagramme.Octets, emetteur, datagramme.Port);
    }
    if (FEnAttente > 0 && socket == FSocket.get())
        FSuite.start();
}
