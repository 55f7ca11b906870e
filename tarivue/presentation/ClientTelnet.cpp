#include "ClientTelnet.h"

#include "CodePage.h"
#include "Erreur.h"

#include <QTcpSocket>

#include <utility>

namespace
{
// A subnegotiation longer than this is not one the client understands; the
// rest of it is dropped rather than buffered without end.
constexpr qsizetype SousNegociationMax = 256;
} // namespace

TFiltreTelnet::TFiltreTelnet(QByteArray TypeTerminal)
    : FTypeTerminal(std::move(TypeTerminal))
{
}

TFiltreTelnet::TResultat TFiltreTelnet::Traite(QByteArrayView Octets)
{
    TResultat resultat;
    for (const char brut : Octets) {
        const auto octet = static_cast<unsigned char>(brut);
        switch (FEtat) {
        case Etat::Retour:
            // CR NUL is how the protocol sends a bare carriage return.
            FEtat = Etat::Donnees;
            if (octet == 0)
                break;
            [[fallthrough]];
        case Etat::Donnees:
            if (octet == IAC)
                FEtat = Etat::Commande;
            else {
                resultat.Donnees.append(brut);
                if (octet == '\r')
                    FEtat = Etat::Retour;
            }
            break;
        case Etat::Commande:
            if (octet == IAC) {
                resultat.Donnees.append(brut); // IAC IAC: the data byte 255
                FEtat = Etat::Donnees;
            } else if (octet >= WILL) {
                FVerbe = octet;
                FEtat = Etat::Option;
            } else if (octet == SB) {
                FSousNegociation.clear();
                FEtat = Etat::SousNegociation;
            } else {
                FEtat = Etat::Donnees; // NOP, GA, AYT and the like: nothing to show
            }
            break;
        case Etat::Option:
            Negocie(FVerbe, octet, resultat.Reponse);
            FEtat = Etat::Donnees;
            break;
        case Etat::SousNegociation:
            if (octet == IAC)
                FEtat = Etat::SousNegociationIAC;
            else if (FSousNegociation.size() < SousNegociationMax)
                FSousNegociation.append(brut);
            break;
        case Etat::SousNegociationIAC:
            if (octet == SE) {
                FinSousNegociation(resultat.Reponse);
                FEtat = Etat::Donnees;
            } else {
                if (octet == IAC && FSousNegociation.size() < SousNegociationMax)
                    FSousNegociation.append(brut);
                FEtat = Etat::SousNegociation;
            }
            break;
        }
    }
    return resultat;
}

void TFiltreTelnet::Negocie(unsigned char Verbe, unsigned char Option, QByteArray &Reponse)
{
    const auto repond = [&Reponse, Option](unsigned char verbe) {
        Reponse.append(static_cast<char>(IAC));
        Reponse.append(static_cast<char>(verbe));
        Reponse.append(static_cast<char>(Option));
    };
    // Only a change of state is acknowledged, so that two peers never answer
    // each other without end.
    switch (Verbe) {
    case DO:
        if (Option == TTYPE) {
            if (!FNous[Option]) {
                FNous[Option] = true;
                repond(WILL);
            }
        } else {
            repond(WONT);
        }
        break;
    case DONT:
        if (FNous[Option]) {
            FNous[Option] = false;
            repond(WONT);
        }
        break;
    case WILL:
        if (Option == ECHO || Option == SGA) {
            if (!FLui[Option]) {
                FLui[Option] = true;
                repond(DO);
            }
        } else {
            repond(DONT);
        }
        break;
    case WONT:
        if (FLui[Option]) {
            FLui[Option] = false;
            repond(DONT);
        }
        break;
    default:
        break;
    }
}

void TFiltreTelnet::FinSousNegociation(QByteArray &Reponse)
{
    if (FSousNegociation.size() >= 2 && static_cast<unsigned char>(FSousNegociation[0]) == TTYPE
        && static_cast<unsigned char>(FSousNegociation[1]) == TTYPE_SEND && FNous[TTYPE]) {
        Reponse.append(static_cast<char>(IAC));
        Reponse.append(static_cast<char>(SB));
        Reponse.append(static_cast<char>(TTYPE));
        Reponse.append(static_cast<char>(TTYPE_IS));
        Reponse.append(FTypeTerminal);
        Reponse.append(static_cast<char>(IAC));
        Reponse.append(static_cast<char>(SE));
    }
    FSousNegociation.clear();
}

TClientTelnet::TClientTelnet(QObject *Parent, ISourceTemps &Temps)
    : QObject(Parent), FTemps(Temps), FDelai(Temps.CreeMinuterie([this] { SurDelai(); }))
{
}

TClientTelnet::~TClientTelnet()
{
    Libere();
}

void TClientTelnet::Libere()
{
    FDelai->Arrete();
    if (FSocket == nullptr)
        return;
    // The socket may be the one whose signal is being handled: it goes once
    // control is back in the event loop (or with the client, its parent).
    QTcpSocket *socket = std::exchange(FSocket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TClientTelnet::Connecte(const QString &Hote, quint16 Port, int DelaiMs)
{
    Libere();
    FHote = Hote;
    FPort = Port;
    FFiltre = TFiltreTelnet();
    FSocket = new QTcpSocket(this);
    connect(FSocket, &QTcpSocket::connected, this, &TClientTelnet::SurConnexion);
    connect(FSocket, &QTcpSocket::errorOccurred, this, &TClientTelnet::SurErreur);
    FDelai->Arme(FTemps.MaintenantNs() + std::int64_t{DelaiMs} * Minuterie::NsParMs);
    FSocket->connectToHost(Hote, Port);
}

bool TClientTelnet::ConnexionEnCours() const
{
    return FSocket != nullptr && FDelai->EstArmee();
}

void TClientTelnet::SurConnexion()
{
    FDelai->Arrete();
    // An interactive session: each line leaves at once, not once the kiosk
    // has acknowledged the one before (which it may delay by 40 ms or more).
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    disconnect(FSocket, &QTcpSocket::errorOccurred, this, &TClientTelnet::SurErreur);
    connect(FSocket, &QTcpSocket::readyRead, this, &TClientTelnet::Lit);
    connect(FSocket, &QTcpSocket::disconnected, this, &TClientTelnet::Deconnexion);
    Q_EMIT ConnexionEtablie();
    // Data that came with the connection is handed on from the event loop,
    // after the receiver has taken note that it is connected.
    if (FSocket != nullptr && FSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TClientTelnet::Lit, Qt::QueuedConnection);
}

void TClientTelnet::SurErreur()
{
    if (FSocket == nullptr)
        return;
    const QAbstractSocket::SocketError erreur = FSocket->error();
    const QString detail = FSocket->errorString();
    Libere();
    switch (erreur) {
    case QAbstractSocket::SocketTimeoutError:
        Q_EMIT DelaiDepasse();
        break;
    case QAbstractSocket::ConnectionRefusedError:
        Q_EMIT ConnexionImpossible(QStringLiteral("La borne %1 refuse la connexion sur le port %2").arg(FHote).arg(FPort));
        break;
    case QAbstractSocket::HostNotFoundError:
        Q_EMIT ConnexionImpossible(QStringLiteral("L'adresse de la borne \"%1\" est introuvable").arg(FHote));
        break;
    case QAbstractSocket::NetworkError:
        Q_EMIT ConnexionImpossible(QStringLiteral("La borne %1 est injoignable : %2").arg(FHote, detail));
        break;
    default:
        Q_EMIT ConnexionImpossible(QStringLiteral("Connexion à la borne %1 impossible : %2").arg(FHote, detail));
        break;
    }
}

void TClientTelnet::SurDelai()
{
    Libere();
    Q_EMIT DelaiDepasse();
}

void TClientTelnet::Deconnecte()
{
    if (FSocket == nullptr || FSocket->state() != QAbstractSocket::ConnectedState) {
        Libere();
        return;
    }
    // What is still to be written leaves first, then the socket closes and
    // goes, from the event loop: nothing here waits for the peer.
    FDelai->Arrete();
    QTcpSocket *socket = std::exchange(FSocket, nullptr);
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

bool TClientTelnet::EstConnecte() const
{
    return FSocket != nullptr && FSocket->state() == QAbstractSocket::ConnectedState;
}

void TClientTelnet::EnvoieLigne(const QString &Ligne)
{
    if (!EstConnecte())
        return;
    Ecrit(CodePage::VersAscii7(Ligne) + "\r\n");
}

void TClientTelnet::Ecrit(const QByteArray &Octets)
{
    if (FSocket->bytesToWrite() + Octets.size() > EnAttenteMax) {
        // The kiosk no longer reads: the connection goes, from the event
        // loop, and the dialog is told as for any closed connection.
        FSocket->abort();
        return;
    }
    FSocket->write(Octets);
    FSocket->flush();
}

void TClientTelnet::Lit()
{
    if (FSocket == nullptr)
        return;
    const TFiltreTelnet::TResultat resultat = FFiltre.Traite(FSocket->readAll());
    if (!resultat.Reponse.isEmpty())
        Ecrit(resultat.Reponse);
    if (FSocket == nullptr || FSocket->state() != QAbstractSocket::ConnectedState)
        return;
    if (!resultat.Donnees.isEmpty())
        Q_EMIT DonneesRecues(resultat.Donnees);
}
