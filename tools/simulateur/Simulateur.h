#pragma once

#include "Decodage.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTextStream;
class QUdpSocket;

// What one run of the kiosk simulator sends, where from and where to.
struct TOptionsSimulateur {
    enum class TEnvoi {
        Aucun,
        Scan,
        Ping,
        Brut,
    };

    QString Modele = QStringLiteral("scantech"); // scantech, gempsy or windowsce
    QHostAddress AdresseVers;
    quint16 PortVers = 0;
    QHostAddress AdresseDepuis;
    quint16 PortDepuis = 0;

    TEnvoi Envoi = TEnvoi::Aucun;
    QString Code;
    QString Prefixe;
    bool Cr = false;
    int Pings = 1;
    int Intervalle = 1000; // ms between two pings
    QByteArray Brut;

    int Attente = 1500; // ms to wait for frames after the last datagram
    bool Hex = false;
    QString Image; // PNG file that receives the picture of the decoded screen
    bool Aide = false;
    bool Version = false;
};

// Reads the command line (without the program name). Ports and addresses not
// given are the model's: the controller at 127.0.0.1 on the model's listening
// port, the kiosk at 127.0.0.2 on its sending port (9000 and 9000 for
// SCANTECH, 1234 and 1235 for GEMPSY and Windows CE). The controller holds
// its port alone on every address: a SCANTECH kiosk (9000 both ways) on the
// controller's machine runs in a network namespace of its own
// (scripts/borne-isolee.sh). Throws EErreur with a
// French message on a bad option.
TOptionsSimulateur LitOptions(const QStringList &Arguments);

// The French help text of the options.
QString AideSimulateur();

// The datagram of a scan, as the kiosk model sends it: SCANTECH the prefix,
// the code and an optional CR; GEMPSY and Windows CE the prefix, the code and
// a TAB ending the first word. Characters go out in Windows-1252.
QByteArray TrameScan(const TOptionsSimulateur &Options);

// "1b 42 30", "1B4230" or "1b:42:30" to bytes. Throws EErreur.
QByteArray OctetsDepuisHex(const QString &Hex);

struct TTrameRecue {
    // Since the first datagram sent, taken from the kernel's receive time of
    // the datagram: a frame read late (a busy machine) keeps its true arrival
    // time, so the gap between two frames shows the controller's pause.
    qint64 Ms = 0;
    QByteArray Octets;
    QHostAddress Emetteur;
    quint16 PortEmetteur = 0;
};

// A simulated kiosk: one UDP socket bound with address sharing, sending
// datagrams and collecting the frames that come back. Blocking, no event loop
// needed.
class TBorneSimulee
{
public:
    TBorneSimulee();
    ~TBorneSimulee();

    // Throws EErreur when the address cannot be bound.
    void Ouvre(const QHostAddress &Adresse, quint16 Port);
    quint16 PortLocal() const;

    // Sends one datagram. The first one starts the clock of the frame times.
    // Throws EErreur when it cannot be sent.
    void Envoie(const QByteArray &Octets, const QHostAddress &Adresse, quint16 Port);

    // Waits for frames until `Nombre` have come or `AttenteMs` have passed.
    std::vector<TTrameRecue> Recoit(int AttenteMs, int Nombre = 1 << 30);

    // Starts the clock again at the next datagram sent.
    void RemetChrono() { FChrono.invalidate(); }

private:
    // Reads one pending datagram with its receive time. False when none.
    bool LitDatagramme(TTrameRecue &Trame);

    std::unique_ptr<QUdpSocket> FSocket;
    QElapsedTimer FChrono;
    qint64 FEnvoiNs = 0; // CLOCK_REALTIME of the first datagram sent
};

// One received frame as the simulator prints it: time, sender, size, then the
// decoder's text (or the bytes in hex without decoder) and, with `Hex`, the
// bytes in hex.
QString FormateTrame(const TTrameRecue &Trame, IDecodeur *Decodeur, bool Hex);

// The whole run of tarivue-simulateur. Exit code: 0 when at least one frame
// came back, or when none was expected (pings only, or no wait); 1 when a scan
// or raw datagram got no frame within the wait; 2 on a bad option, a socket
// failure or a picture that cannot be saved. With --image it paints, so it
// then needs a QGuiApplication.
int ExecuteSimulateur(const QStringList &Arguments, QTextStream &Sortie, QTextStream &Erreurs);
