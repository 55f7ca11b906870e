#pragma once

// A small fake of the GEMPSY kiosk's Telnet service on 127.0.0.1 (port chosen
// by the system): it asks for the terminal type, then "login:" and
// "Password:", and its shell answers printenv and setenv. It records every
// byte and every line it receives. Driven by the event loop of the test.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TFauxKioskTelnet
{
public:
    static constexpr char IAC = '\xFF', DO = '\xFD', WILL = '\xFB', SB = '\xFA', SE = '\xF0';
    static constexpr char TTYPE = '\x18', ECHO = '\x01', SGA = '\x03', NAWS = '\x1F';

    TFauxKioskTelnet()
    {
        FServeur.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServeur, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = FServeur.nextPendingConnection()) {
                ++Connexions;
                FClient = client;
                // As a kiosk's shell does: each answer leaves at once.
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                FEtat = Etat::Utilisateur;
                FLigne.clear();
                QObject::connect(client, &QTcpSocket::readyRead, [this, client] { Lit(client); });
                QObject::connect(client, &QTcpSocket::disconnected, [this, client] {
                    ++Deconnexions;
                    if (FClient == client)
                        FClient = nullptr;
                    client->deleteLater();
                });
                // Negotiation first, as a real Telnet service does, then the prompt.
                client->write(QByteArray() + IAC + DO + TTYPE + IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + NAWS);
                client->write("\r\nGEMPSY login: ");
            }
        });
    }

    ~TFauxKioskTelnet()
    {
        // The sessions go with the server; their handlers must not run then.
        for (QTcpSocket *session : FServeur.findChildren<QTcpSocket *>())
            QObject::disconnect(session, nullptr, nullptr, nullptr);
    }

    TFauxKioskTelnet(const TFauxKioskTelnet &) = delete;
    TFauxKioskTelnet &operator=(const TFauxKioskTelnet &) = delete;

    quint16 Port() const { return FServeur.serverPort(); }
    bool ClientConnecte() const { return FClient != nullptr; }

    // Sends raw bytes to the connected client.
    void Envoie(const QByteArray &Octets)
    {
        if (FClient)
            FClient->write(Octets);
    }

    void FermeClient()
    {
        if (FClient)
            FClient->disconnectFromHost();
    }

    QString Utilisateur = QStringLiteral("root");
    QString MotDePasse = QStringLiteral("vamu");
    QMap<QString, QString> Variables{{QStringLiteral("pcpserver"), QStringLiteral("192.168.0.2")},
                                     {QStringLiteral("pcpport"), QStringLiteral("1234")}};

    QByteArray Recu;         // every byte received
    QStringList Lignes;      // the lines received, negotiation removed
    QByteArray TypeTerminal; // the terminal type the client announced
    int Connexions = 0;
    int Deconnexions = 0;
    bool Connecte = false; // logged in

private:
    enum class Etat {
        Utilisateur,
        MotDePasse,
        Shell,
    };

    void Lit(QTcpSocket *Client)
    {
        const QByteArray octets = Client->readAll();
        Recu += octets;
        for (qsizetype i = 0; i < octets.size(); ++i) {
            const char c = octets[i];
            if (FNegociation >= 0) {
                FNegociation = Negocie(Client, c);
                continue;
            }
            if (c == IAC) {
                FNegociation = 0;
                FCommande.clear();
            } else if (c == '\n') {
                if (FLigne.endsWith('\r'))
                    FLigne.chop(1);
                Ligne(Client, QString::fromLatin1(FLigne));
                FLigne.clear();
            } else {
                FLigne += c;
            }
        }
    }

    // One byte of an IAC sequence; -1 once it is complete.
    int Negocie(QTcpSocket *Client, char c)
    {
        FCommande += c;
        const char verbe = FCommande[0];
        if (verbe != SB)
            if (FCommande.size() < 2)
                return 1;
        if (verbe == SB) {
            if (!FCommande.endsWith(QByteArray() + IAC + SE))
                return 1;
            // SB TTYPE IS <type> IAC SE
            if (FCommande.size() >= 5 && FCommande[1] == TTYPE && FCommande[2] == '\0')
                TypeTerminal = FCommande.mid(3, FCommande.size() - 5);
            return -1;
        }
        if (verbe == WILL && FCommande[1] == TTYPE)
            Client->write(QByteArray() + IAC + SB + TTYPE + '\x01' + IAC + SE);
        return -1;
    }

    void Ligne(QTcpSocket *Client, const QString &Texte)
    {
        Lignes << Texte;
        switch (FEtat) {
        case Etat::Utilisateur:
            if (Texte == Utilisateur) {
                FEtat = Etat::MotDePasse;
                Client->write("Password: ");
            } else {
                Client->write("\r\nLogin incorrect\r\nGEMPSY login: ");
            }
            break;
        case Etat::MotDePasse:
            if (Texte == MotDePasse) {
                FEtat = Etat::Shell;
                Connecte = true;
                Client->write("\r\n# ");
            } else {
                FEtat = Etat::Utilisateur;
                Client->write("\r\nLogin incorrect\r\nGEMPSY login: ");
            }
            break;
        case Etat::Shell:
            Client->write(Shell(Texte).toLatin1() + "# ");
            break;
        }
    }

    QString Shell(const QString &Commande)
    {
        const QStringList mots = Commande.split(QLatin1Char(' '));
        if (mots.value(0) == QLatin1String("printenv")) {
            QString sortie;
            for (auto it = Variables.cbegin(); it != Variables.cend(); ++it)
                if (mots.size() == 1 || mots[1] == it.key())
                    sortie += it.key() + QLatin1Char('=') + it.value() + QStringLiteral("\r\n");
            return sortie;
        }
        if (mots.value(0) == QLatin1String("setenv") && mots.size() >= 3) {
            Variables[mots[1]] = Commande.section(QLatin1Char(' '), 2);
            return {};
        }
        return QStringLiteral("-sh: %1: not found\r\n").arg(mots.value(0));
    }

    QTcpServer FServeur;
    QTcpSocket *FClient = nullptr;
    Etat FEtat = Etat::Utilisateur;
    QByteArray FLigne;
    QByteArray FCommande;
    int FNegociation = -1;
};

// A kiosk that never answers a connection, on 127.0.0.1: a listening socket
// whose queue of connections (length 0) one connection that is never
// accepted already fills. The kernel then drops every new SYN, so a client
// waits as it would for a kiosk that is switched off.
class TKiosqueMuet
{
public:
    TKiosqueMuet()
    {
        FEcoute = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t taille = sizeof adresse;
        if (FEcoute < 0 || ::bind(FEcoute, reinterpret_cast<sockaddr *>(&adresse), taille) != 0 || ::listen(FEcoute, 0) != 0
            || ::getsockname(FEcoute, reinterpret_cast<sockaddr *>(&adresse), &taille) != 0)
            return;
        FPort = ntohs(adresse.sin_port);
        // The connection that fills the queue; it completes in the kernel.
        FRemplissage.connectToHost(QHostAddress::LocalHost, FPort);
        FRemplissage.waitForConnected(5000);
    }
    ~TKiosqueMuet()
    {
        FRemplissage.abort();
        if (FEcoute >= 0)
            ::close(FEcoute);
    }
    TKiosqueMuet(const TKiosqueMuet &) = delete;
    TKiosqueMuet &operator=(const TKiosqueMuet &) = delete;

    // 0 when the socket could not be set up.
    quint16 Port() const { return FRemplissage.state() == QAbstractSocket::ConnectedState ? FPort : 0; }

private:
    int FEcoute = -1;
    quint16 FPort = 0;
    QTcpSocket FRemplissage;
};
