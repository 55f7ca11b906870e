#pragma once

#include "Minuterie.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <bitset>
#include <memory>

class QTcpSocket;

// The Telnet protocol's side of a received stream: takes the negotiation out
// of the data and says what to answer. The client offers only the terminal
// type (answered "dumb" when the server asks for it) and lets the server echo
// and suppress go-ahead; it refuses every other option. State is kept across
// chunks, so a command cut between two reads is still recognised.
class TFiltreTelnet
{
public:
    struct TResultat {
        QByteArray Donnees; // the data for the console, negotiation removed
        QByteArray Reponse; // what to send back to the server, possibly nothing
    };

    static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
    static constexpr unsigned char ECHO = 1, SGA = 3, TTYPE = 24;
    static constexpr unsigned char TTYPE_IS = 0, TTYPE_SEND = 1;

    explicit TFiltreTelnet(QByteArray TypeTerminal = QByteArrayLiteral("dumb"));

    TResultat Traite(QByteArrayView Octets);

private:
    enum class Etat {
        Donnees,
        Retour,
        Commande,
        Option,
        SousNegociation,
        SousNegociationIAC,
    };

    void Negocie(unsigned char Verbe, unsigned char Option, QByteArray &Reponse);
    void FinSousNegociation(QByteArray &Reponse);

    QByteArray FTypeTerminal;
    Etat FEtat = Etat::Donnees;
    unsigned char FVerbe = 0;
    QByteArray FSousNegociation;
    std::bitset<256> FNous; // options in force on our side
    std::bitset<256> FLui;  // options in force on the server's side
};

// A Telnet client over TCP for the kiosk console. Lines leave as 7-bit text
// ending with CR LF; received data is handed on without the protocol's
// negotiation, on the thread that owns the client. Connecting never blocks
// that thread: the outcome arrives as a signal from its event loop.
class TClientTelnet : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelaiConnexionDefaut = 5000; // ms
    // What may wait to leave towards a kiosk that does not read: beyond, the
    // connection is closed (a peer negotiating without reading would
    // otherwise grow the process without end).
    static constexpr qint64 EnAttenteMax = 64 * 1024;

    // `Temps` times the connection attempts (the system's clock, or a
    // test's); it must outlive the client.
    explicit TClientTelnet(QObject *Parent = nullptr, ISourceTemps &Temps = Minuterie::Systeme());
    ~TClientTelnet() override;

    // Starts connecting and returns at once; any earlier connection or
    // attempt is dropped. Exactly one of ConnexionEtablie, ConnexionImpossible
    // and DelaiDepasse follows, unless Deconnecte comes first.
    void Connecte(const QString &Hote, quint16 Port, int DelaiMs = DelaiConnexionDefaut);
    // Closes the connection, telling the peer once what was sent has left,
    // or gives up the attempt under way; no signal follows, and nothing
    // waits for the peer.
    void Deconnecte();
    bool EstConnecte() const;
    // An attempt is under way: neither connected nor failed yet.
    bool ConnexionEnCours() const;

    // Sends the text followed by CR LF, one byte per character below 128 and
    // "?" for any other. Nothing happens when not connected.
    void EnvoieLigne(const QString &Ligne);

Q_SIGNALS:
    // The connection is open.
    void ConnexionEtablie();
    // The connection was refused, or the host cannot be reached or found;
    // `Raison` says which, in French.
    void ConnexionImpossible(const QString &Raison);
    // `DelaiMs` passed without an answer from the host.
    void DelaiDepasse();
    // Data received, negotiation removed; never empty.
    void DonneesRecues(const QByteArray &Donnees);
    // The connection closed (by either side, or by the client when the kiosk
    // left more than EnAttenteMax bytes unread).
    void Deconnexion();

private:
    void Lit();
    void Ecrit(const QByteArray &Octets);
    void Libere();
    void SurConnexion();
    void SurErreur();
    void SurDelai();

    QTcpSocket *FSocket = nullptr; // child of the client
    ISourceTemps &FTemps;
    std::unique_ptr<IMinuterie> FDelai;
    QString FHote;
    quint16 FPort = 0;
    TFiltreTelnet FFiltre;
};
