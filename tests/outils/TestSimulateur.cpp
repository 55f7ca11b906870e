// The kiosk simulator: options, the datagrams it sends, the SCANTECH frames
// it decodes, and an exchange over loopback against a scripted peer.

#include "Erreur.h"
#include "Simulateur.h"

#include <QNetworkDatagram>
#include <QTextStream>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>

namespace
{
// Decodes the literals as UTF-8, so an accented argument such as "é1" reaches the parser as two
// characters, not three bytes read one by one.
QStringList Args(std::initializer_list<const char *> Liste)
{
    QStringList a;
    for (const char *s : Liste)
        a << QString::fromUtf8(s);
    return a;
}

TEST(OptionsSimulateur, AdressesParDefautSelonLeModele)
{
    // The rows mix the "--option value" and "--option=value" spellings, which must parse alike. An
    // IPv6 address needs brackets when a port follows; a bare "::1" has to be taken whole as the
    // address, not cut at a colon.
    const struct {
        QStringList Arguments;
        const char *Vers;
        quint16 PortVers;
        const char *Depuis;
        quint16 PortDepuis;
    } cas[] = {
        {Args({"--code", "1"}), "127.0.0.1", 9000, "127.0.0.2", 9000},
        {Args({"--modele", "gempsy", "--ping"}), "127.0.0.1", 1234, "127.0.0.2", 1235},
        {Args({"--modele=windowsce", "--code", "1"}), "127.0.0.1", 1234, "127.0.0.2", 1235},
        {Args({"--vers", "192.168.1.20:4000", "--depuis=127.0.0.9", "--code", "1"}), "192.168.1.20", 4000, "127.0.0.9", 9000},
        {Args({"--vers", "[::1]:9001", "--depuis", "::1", "--code", "1"}), "::1", 9001, "::1", 9000},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        const TOptionsSimulateur o = LitOptions(c.Arguments);
        EXPECT_EQ(o.AdresseVers, QHostAddress(QString::fromLatin1(c.Vers)));
        EXPECT_EQ(o.PortVers, c.PortVers);
        EXPECT_EQ(o.AdresseDepuis, QHostAddress(QString::fromLatin1(c.Depuis)));
        EXPECT_EQ(o.PortDepuis, c.PortDepuis);
    }
}

// A refusal is an EErreur thrown by LitOptions. Only a fragment of the message is compared, so the
// wording around it may change without breaking the test.
TEST(OptionsSimulateur, OptionsInvalidesRefusees)
{
    // Many rows carry a valid "--code 1", so that the option under test is the sole reason to
    // refuse and not the lack of something to send. The values sit just outside what is accepted:
    // port 70000 exceeds 65535, "1b4" has an odd number of digits, and "caisse" is a host name
    // where an address is required.
    const struct {
        QStringList Arguments;
        const char *Message;
    } cas[] = {
        {Args({}), "Rien à envoyer"},
        {Args({"--code", "1", "--ping"}), "Une seule des options"},
        {Args({"--code"}), "L'option --code attend une valeur"},
        {Args({"--code", "1", "--bavard"}), "Option inconnue : \"--bavard\""},
        {Args({"--code", "1", "-X"}), "Option inconnue : \"-X\""},
        {Args({"--code", "1", "--metrics", "127.0.0.1:9470"}), "Option inconnue : \"--metrics\""},
        {Args({"--code", "1", "--vers", "caisse:9000"}), "Adresse invalide pour --vers"},
        {Args({"--code", "1", "--vers", "127.0.0.1:70000"}), "Valeur invalide pour --vers"},
        {Args({"--code", "1", "--attente", "-5"}), "Valeur invalide pour --attente"},
        {Args({"--pings", "0"}), "Valeur invalide pour --pings"},
        {Args({"--brut", "1b4"}), "Hexadécimal invalide"},
        {Args({"--brut", "zz"}), "Hexadécimal invalide"},
        {Args({"--modele", "ibm", "--code", "1"}), "Modèle inconnu"},
        {Args({"--modele", "gempsy", "--code", "1", "--image"}), "L'option --image attend une valeur"},
        {Args({"--modele", "gempsy", "--code", "1", "--image="}), "L'option --image attend un nom de fichier"},
        {Args({"--code", "1", "--image", "ecran.png"}), "L'option --image dessine l'écran d'une borne gempsy ou windowsce"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        try {
            LitOptions(c.Arguments);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "acceptées";
        } catch (const EErreur &e) {
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.Message))) << e.Message.toStdString();
        }
    }
}

// The datagram is the prefix, the code, then the terminator: a carriage return with --cr, a tab
// for gempsy and windowsce without asking. The closing checks on --brut show that spaces, colons,
// hyphens and a 0x prefix are dropped; the explicit length 4 keeps the final zero byte, which a
// plain C string would lose.
TEST(OptionsSimulateur, DatagrammesEnvoyes)
{
    // "é1" must leave as the single Latin-1 byte E9 followed by "1". The expected literal is split
    // in two because "1" is also a hexadecimal digit and would otherwise be absorbed into the
    // escape.
    const struct {
        QStringList Arguments;
        QByteArray Datagramme;
    } cas[] = {
        {Args({"--code", "1417620422003"}), "1417620422003"},
        {Args({"--code", "1417620422003", "--prefixe", "F", "--cr"}), "F1417620422003\r"},
        {Args({"--code", "15085078", "--prefixe", "FF"}), "FF15085078"},
        {Args({"--modele", "gempsy", "--code", "1417620422003"}), "1417620422003\t"},
        {Args({"--modele", "windowsce", "--code", "141762042200"}), "141762042200\t"},
        // clang-format off
        {Args({"--code", "é1"}), "\xE9" "1"},
        // clang-format on
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(TrameScan(LitOptions(c.Arguments)), c.Datagramme);
    }
    // clang-format off
    EXPECT_EQ(LitOptions(Args({"--brut", "1b 42:30-00"})).Brut, QByteArray("\x1B" "B0\x00", 4));
    // clang-format on
    EXPECT_EQ(LitOptions(Args({"--brut", "0x0D0a"})).Brut, QByteArray("\r\n"));
}

// The decoded text has two parts: the sequences in frame order, then after "=>" a summary of label
// and price. For example ".82.49" is read as sequence .8 followed by the text "2.49", which
// becomes the price.
TEST(DecodageSCANTECH, SequencesNommeesEtAffichage)
{
    // Literals are cut after \x1B when "B" follows, since B is a hexadecimal digit. The later rows
    // hold the edge cases: an empty label prints no quotes, byte E9 is shown as <e9> but left out
    // of the summary "AB", and an ESC ending the frame is printed alone.
    const struct {
        QByteArray Trame;
        const char *Texte;
    } cas[] = {
        // clang-format off
        {"\x1B" "B0\x1B%\x1B.1PATE A TARTINER\x03\r\x1B" "B1\x1B.82.49\x03",
         // clang-format on
         "<ESC>B0 <ESC>% <ESC>.1 \"PATE A TARTINER\" <ETX> <CR> <ESC>B1 <ESC>.8 \"2.49\" <ETX>\n=> \"PATE A TARTINER\" à 2.49"},
        // clang-format off
        {"\x1B" "B0\x1B%\x1B.1CAFE\x03\r\x1B" "B1\x1B.4.50\x03\x1B.7PROMO\x03",
         // clang-format on
         "<ESC>B0 <ESC>% <ESC>.1 \"CAFE\" <ETX> <CR> <ESC>B1 <ESC>.4 \".50\" <ETX> <ESC>.7 \"PROMO\" <ETX>\n=> \"CAFE\" en PROMO à .50"},
        // clang-format off
        {"\x1B" "B0\x1B%\x1B.1\x03\r\x1B" "B0\x1B.8" "CODE NON TROUVE\x03",
         // clang-format on
         "<ESC>B0 <ESC>% <ESC>.1 <ETX> <CR> <ESC>B0 <ESC>.8 \"CODE NON TROUVE\" <ETX>\n=> code \"\" : CODE NON TROUVE"},
        // clang-format off
        {"A\xE9" "B\x1BZ\x1B", "\"A\" <e9> \"B\" <ESC>Z <ESC>\n=> \"AB\" à "},
        // clang-format on
        {"", "\n=> \"\" à "},
    };
    // One decoder serves the whole table, so a frame must leave nothing behind: the empty last row
    // would show "AB" if the previous label survived.
    const std::unique_ptr<IDecodeur> decodeur = CreeDecodeurSCANTECH();
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Texte);
        EXPECT_EQ(decodeur->Decode(c.Trame), QString::fromUtf8(c.Texte));
    }
}

// A peer on loopback, on its own thread, answering each datagram with two
// frames: its own bytes reversed, then "FIN".
class PairScripte
{
public:
    // Returns only once the peer is bound, so Port can be used at once by the test.
    PairScripte()
    {
        // The thread captures this local promise by reference, which is why the constructor has to
        // wait on the future before it ends.
        std::promise<quint16> portPret;
        std::future<quint16> port = portPret.get_future();
        FFil.reset(QThread::create([&portPret] {
            // Created inside the thread that uses it, because a Qt socket belongs to the thread it
            // was made in. No event loop runs here, hence the blocking waits.
            QUdpSocket socket;
            // Port 0 lets the system pick a free one, read back through localPort().
            socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
            portPret.set_value(socket.localPort());
            // Ten seconds of silence also end the thread, so a lost STOP delays the destructor but
            // does not hang it.
            while (socket.waitForReadyRead(10000)) {
                // One wake-up may cover several datagrams, so the queue is emptied before waiting
                // again.
                while (socket.hasPendingDatagrams()) {
                    const QNetworkDatagram d = socket.receiveDatagram();
                    // STOP is reserved for the destructor: a test sending it as data would end the
                    // peer without a reply.
                    if (d.data() == "STOP")
                        return;
                    QByteArray inverse = d.data();
                    std::reverse(inverse.begin(), inverse.end());
                    socket.writeDatagram(inverse, d.senderAddress(), static_cast<quint16>(d.senderPort()));
                    socket.writeDatagram("FIN", d.senderAddress(), static_cast<quint16>(d.senderPort()));
                }
            }
        }));
        FFil->start();
        Port = port.get();
    }
    ~PairScripte()
    {
        QUdpSocket arret;
        arret.writeDatagram("STOP", QHostAddress(QStringLiteral("127.0.0.1")), Port);
        // A QThread must not be destroyed while running, so the thread is joined before FFil
        // releases it.
        FFil->wait();
    }

    quint16 Port = 0;

private:
    // A QThread rather than a bare thread: Qt then frees its per-thread data.
    std::unique_ptr<QThread> FFil;
};

TEST(BorneSimulee, RecoitLesTramesDansLOrdreEtSArreteAuNombreVoulu)
{
    PairScripte pair;
    TBorneSimulee borne;
    borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    borne.Envoie("ABC", QHostAddress(QStringLiteral("127.0.0.1")), pair.Port);
    // The count of 1 ends the wait early. "FIN" may already have arrived by then, and must be kept
    // for the next call.
    const std::vector<TTrameRecue> premiere = borne.Recoit(10000, 1);
    // ASSERT rather than EXPECT, because the lines below index the vector.
    ASSERT_EQ(premiere.size(), 1u);
    EXPECT_EQ(premiere[0].Octets, QByteArray("CBA"));
    EXPECT_EQ(premiere[0].PortEmetteur, pair.Port);
    EXPECT_GE(premiere[0].Ms, 0);
    const std::vector<TTrameRecue> suite = borne.Recoit(10000, 1);
    ASSERT_EQ(suite.size(), 1u);
    EXPECT_EQ(suite[0].Octets, QByteArray("FIN"));
}

// Exit codes: 0 when frames came back, or when pings were sent even though nobody answered; 1 when
// a code got no reply; 2 on an error.
TEST(BorneSimulee, CodeDeSortie)
{
    PairScripte pair;
    const QString versPair = QStringLiteral("127.0.0.1:%1").arg(pair.Port);
    // A neighbouring port, assumed silent. After 65535 there is no next port, so 1 is used.
    const QString versPersonne = QStringLiteral("127.0.0.1:%1").arg(pair.Port == 65535 ? 1 : pair.Port + 1);
    // The scripted peer answers at once, so half a second is ample for its
    // two frames; the simulator waits out each delay whole.
    const struct {
        // "414243" is "ABC" in hexadecimal, to which the peer replies "CBA" and "FIN", hence two
        // frames. The address that cannot be bound comes from a range reserved for documentation.
        // Help wins even when "-h" follows a complete command.
        QStringList Arguments;
        int Code;
        const char *Sortie;
    } cas[] = {
        {{QStringLiteral("--vers"), versPair, QStringLiteral("--depuis"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--brut"),
          QStringLiteral("414243"), QStringLiteral("--attente"), QStringLiteral("500"), QStringLiteral("--hex")},
         0,
         "2 trame(s) reçue(s)"},
        {{QStringLiteral("--vers"), versPersonne, QStringLiteral("--depuis"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--code"),
          QStringLiteral("1"), QStringLiteral("--attente"), QStringLiteral("100")},
         1,
         "0 trame(s) reçue(s)"},
        {{QStringLiteral("--vers"), versPersonne, QStringLiteral("--depuis"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--pings"),
          QStringLiteral("2"), QStringLiteral("--intervalle"), QStringLiteral("20"), QStringLiteral("--attente"), QStringLiteral("20")},
         0,
         "-> ping 2/2"},
        {{QStringLiteral("--depuis"), QStringLiteral("192.0.2.1:0"), QStringLiteral("--code"), QStringLiteral("1")}, 2, "Impossible de lier 192.0.2.1:0 : cette adresse n'est pas une adresse de la machine"},
        {{QStringLiteral("--aide")}, 0, "Code de sortie"},
        {{QStringLiteral("--code"), QStringLiteral("1"), QStringLiteral("-h")}, 0, "Code de sortie"},
        {{QStringLiteral("--version")}, 0, "tarivue-simulateur 1."},
        // The empty screen's picture cannot be written there.
        {{QStringLiteral("--modele"), QStringLiteral("gempsy"), QStringLiteral("--vers"), versPersonne, QStringLiteral("--depuis"),
          QStringLiteral("127.0.0.1:0"), QStringLiteral("--ping"), QStringLiteral("--attente"), QStringLiteral("0"),
          QStringLiteral("--image"), QStringLiteral("/dossier-absent/ecran.png")},
         2,
         "Impossible d'enregistrer l'image \"/dossier-absent/ecran.png\""},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        QString sortie;
        QString erreurs;
        int code = 0;
        {
            // The streams end with this block, so anything they still hold is flushed before the
            // strings are checked.
            QTextStream s(&sortie);
            QTextStream e(&erreurs);
            code = ExecuteSimulateur(c.Arguments, s, e);
        }
        EXPECT_EQ(code, c.Code) << (sortie + erreurs).toStdString();
        // Both outputs are searched together, so a row need not say which stream carries its text.
        EXPECT_TRUE((sortie + erreurs).contains(QString::fromUtf8(c.Sortie))) << (sortie + erreurs).toStdString();
    }
}
} // namespace
