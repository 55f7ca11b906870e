// The Telnet layer of the GEMPSY console: the protocol filter byte for byte,
// the console's lines, and the client against a fake kiosk service.

#include "Attente.h"
#include "ClientTelnet.h"
#include "ConsoleGEMPSY.h"
#include "Erreur.h"
#include "FauxKioskTelnet.h"
#include "HorlogeManuelle.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace
{
QByteArray O(std::initializer_list<int> Octets)
{
    QByteArray o;
    for (int x : Octets)
        o.append(static_cast<char>(x));
    return o;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, NOP = 241;
} // namespace

TEST(FiltreTelnet, NegociationRetireeEtRepondue)
{
    struct Cas {
        const char *Nom;
        QByteArray Entree, Donnees, Reponse;
    };
    const Cas cas[] = {
        {"plain data", "login: ", "login: ", ""},
        {"IAC IAC is the data byte 255", O({'a', IAC, IAC, 'b'}), O({'a', 255, 'b'}), ""},
        {"terminal type offered", O({IAC, DO, 24}), "", O({IAC, WILL, 24})},
        {"echo and go-ahead accepted", O({IAC, WILL, 1, IAC, WILL, 3}), "", O({IAC, DO, 1, IAC, DO, 3})},
        {"other options refused", O({IAC, DO, 31, IAC, WILL, 5, IAC, DO, 1}), "", O({IAC, WONT, 31, IAC, DONT, 5, IAC, WONT, 1})},
        {"what is not in force needs no answer", O({IAC, DONT, 24, IAC, WONT, 1}), "", ""},
        {"other commands dropped", O({'a', IAC, NOP, 'b'}), "ab", ""},
        {"CR NUL is a carriage return", O({'a', '\r', 0, 'b', '\r', '\n'}), "a\rb\r\n", ""},
        {"a type request before the option is agreed is ignored", O({IAC, SB, 24, 1, IAC, SE, 'x'}), "x", ""},
    };
    for (const Cas &c : cas) {
        TFiltreTelnet filtre;
        const TFiltreTelnet::TResultat r = filtre.Traite(c.Entree);
        EXPECT_EQ(r.Donnees, c.Donnees) << c.Nom;
        EXPECT_EQ(r.Reponse, c.Reponse) << c.Nom;
    }
}

TEST(FiltreTelnet, TypeDeTerminalDumbEtEtatEntreLesMorceaux)
{
    TFiltreTelnet filtre;
    // The request is cut anywhere between two reads.
    const QByteArray flux = O({'>', IAC, DO, 24, IAC, SB, 24, 1, IAC, SE, IAC, DO, 24, '<'});
    QByteArray donnees, reponse;
    for (char octet : flux) {
        const TFiltreTelnet::TResultat r = filtre.Traite(QByteArray(1, octet));
        donnees += r.Donnees;
        reponse += r.Reponse;
    }
    EXPECT_EQ(donnees, "><");
    // WILL once (a second DO changes nothing), then IS "dumb".
    EXPECT_EQ(reponse, O({IAC, WILL, 24, IAC, SB, 24, 0, 'd', 'u', 'm', 'b', IAC, SE}));

    // Switched off, then asked again.
    EXPECT_EQ(filtre.Traite(O({IAC, DONT, 24, IAC, DO, 24})).Reponse, O({IAC, WONT, 24, IAC, WILL, 24}));
}

TEST(FiltreTelnet, SousNegociationSansFinNonAccumulee)
{
    TFiltreTelnet filtre;
    QByteArray longue = O({IAC, SB, 24, 1});
    longue += QByteArray(100000, 'x');
    EXPECT_TRUE(filtre.Traite(longue).Donnees.isEmpty());
    const TFiltreTelnet::TResultat r = filtre.Traite(O({IAC, SE, 'o', 'k'}));
    EXPECT_EQ(r.Donnees, "ok");
    EXPECT_TRUE(r.Reponse.isEmpty());
}

TEST(ConsoleGEMPSY, LignesDeChaqueInstruction)
{
    using ConsoleGEMPSY::LignesInstruction;
    EXPECT_EQ(LignesInstruction(0, QStringLiteral("ignoré")), QStringList{QStringLiteral("printenv")});
    EXPECT_EQ(LignesInstruction(2, QStringLiteral("1234")),
              (QStringList{QStringLiteral("setenv pcpport 1234"), QStringLiteral("printenv pcpport")}));
    EXPECT_EQ(LignesInstruction(5, QStringLiteral("BORNE de CONTROLE PASSEZ LE PRODUIT")),
              (QStringList{QStringLiteral("setenv text BORNE de CONTROLE PASSEZ LE PRODUIT"), QStringLiteral("printenv text")}));
    EXPECT_TRUE(LignesInstruction(2, QString()).isEmpty()) << "an empty value sends nothing";
    EXPECT_TRUE(LignesInstruction(-1, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(LignesInstruction(6, QStringLiteral("x")).isEmpty());

    QStringList noms;
    for (const auto &instruction : ConsoleGEMPSY::Instructions())
        noms << instruction.Nom;
    EXPECT_EQ(noms, (QStringList{QStringLiteral("printenv"), QStringLiteral("pcpserver"), QStringLiteral("pcpport"), QStringLiteral("pcmpserver"), QStringLiteral("pcmpport"), QStringLiteral("text")}));
}

TEST(ConsoleGEMPSY, ReponsesDeConnexionAutomatique)
{
    struct Cas {
        QString Recu;
        QStringList Lignes;
    };
    const Cas cas[] = {
        {QStringLiteral("GEMPSY login: "), {QStringLiteral("root")}},
        {QStringLiteral("\r\nPassword:"), {QStringLiteral("pw")}},
        {QStringLiteral("last login\r\nPassword: "), {QStringLiteral("root"), QStringLiteral("pw")}},
        {QStringLiteral("Login: "), {}},
        {QStringLiteral("password: "), {}},
        {QStringLiteral("# "), {}},
    };
    for (const Cas &c : cas) {
        TSessionGEMPSY session;
        session.Connectee();
        EXPECT_EQ(session.Recu(c.Recu, QStringLiteral("root"), QStringLiteral("pw")), c.Lignes) << c.Recu.toStdString();
    }
}

// A kiosk that asks again and again gets the password once per connection
// (the user name at every login prompt);
// an instruction of the operator ends the automatic login; a new connection
// starts it again; nothing is answered while disconnected.
TEST(SessionGEMPSY, ConnexionAutomatiqueUneFoisParConnexion)
{
    const QString utilisateur = QStringLiteral("root");
    const QString motDePasse = QStringLiteral("pw");
    TSessionGEMPSY session;
    EXPECT_TRUE(session.Recu(QStringLiteral("login: "), utilisateur, motDePasse).isEmpty()) << "not connected";

    session.Connectee();
    EXPECT_EQ(session.Recu(QStringLiteral("login: "), utilisateur, motDePasse), QStringList{utilisateur});
    EXPECT_EQ(session.Recu(QStringLiteral("Password: "), utilisateur, motDePasse), QStringList{motDePasse});
    int motsDePasse = 0;
    for (int i = 0; i < 100; ++i)
        motsDePasse += static_cast<int>(session.Recu(QStringLiteral("Password: "), utilisateur, motDePasse).size());
    EXPECT_EQ(motsDePasse, 0);
    EXPECT_EQ(session.Recu(QStringLiteral("Login incorrect\r\nlogin: "), utilisateur, motDePasse), QStringList{utilisateur});

    session.Connectee();
    EXPECT_TRUE(session.Instruction(0, QString()) == QStringList{QStringLiteral("printenv")});
    EXPECT_FALSE(session.ConnexionAutomatique());
    EXPECT_TRUE(session.Recu(QStringLiteral("Password: "), utilisateur, motDePasse).isEmpty()) << "after an instruction";
    EXPECT_TRUE(session.Instruction(2, QString()).isEmpty()) << "a value is needed";

    session.Connectee();
    EXPECT_EQ(session.Recu(QStringLiteral("Password: "), utilisateur, motDePasse), QStringList{motDePasse});
    session.Deconnectee();
    session.Connectee();
    EXPECT_EQ(session.Recu(QStringLiteral("Password: "), utilisateur, motDePasse), QStringList{motDePasse});
}

// What the console shows of a chunk: line ends as "\n", never more than its
// bound, the end kept.
TEST(ConsoleGEMPSY, TexteAfficheBorne)
{
    EXPECT_EQ(ConsoleGEMPSY::TexteAffiche(QStringLiteral("a\r\nb\rc\r\n")), QStringLiteral("a\nb\nc"));
    const QString enorme = QString(ConsoleGEMPSY::CaracteresParMorceau * 4, QLatin1Char('x')) + QStringLiteral("fin");
    const QString affiche = ConsoleGEMPSY::TexteAffiche(enorme);
    EXPECT_EQ(affiche.size(), ConsoleGEMPSY::CaracteresParMorceau);
    EXPECT_TRUE(affiche.endsWith(QStringLiteral("fin")));
}

TEST(ClientTelnet, AnnonceDumbEtTransmetLesDonneesSansNegociation)
{
    TFauxKioskTelnet kiosque;
    TClientTelnet client;
    QByteArray recu;
    QObject::connect(&client, &TClientTelnet::DonneesRecues, [&](const QByteArray &d) { recu += d; });

    QSignalSpy etablie(&client, &TClientTelnet::ConnexionEtablie);
    client.Connecte(QStringLiteral("127.0.0.1"), kiosque.Port());
    ASSERT_TRUE(etablie.wait(5000));
    EXPECT_TRUE(client.EstConnecte());
    ASSERT_TRUE(Attend([&] { return recu.contains("login: ") && kiosque.TypeTerminal == "dumb"; }));
    EXPECT_EQ(recu, "\r\nGEMPSY login: ");
    // Our answers to DO TTYPE, WILL ECHO, WILL SGA and DO NAWS, then the type.
    EXPECT_TRUE(kiosque.Recu.startsWith(O({IAC, WILL, 24, IAC, DO, 1, IAC, DO, 3, IAC, WONT, 31})));

    client.EnvoieLigne(QStringLiteral("root"));
    ASSERT_TRUE(Attend([&] { return recu.endsWith("Password: "); }));
    client.EnvoieLigne(QStringLiteral("vamu"));
    client.EnvoieLigne(QStringLiteral("setenv text Café €"));
    ASSERT_TRUE(Attend([&] { return kiosque.Lignes.size() == 3; }));
    EXPECT_EQ(kiosque.Lignes[2], QStringLiteral("setenv text Caf? ?"));
    EXPECT_TRUE(kiosque.Recu.endsWith("setenv text Caf? ?\r\n"));

    client.Deconnecte();
    EXPECT_FALSE(client.EstConnecte());
    ASSERT_TRUE(Attend([&] { return kiosque.Deconnexions == 1; }));
    client.EnvoieLigne(QStringLiteral("perdu")); // not connected: nothing, no failure
}

TEST(ClientTelnet, FermetureParLaBorneSignalee)
{
    TFauxKioskTelnet kiosque;
    TClientTelnet client;
    QSignalSpy deconnexion(&client, &TClientTelnet::Deconnexion);
    QSignalSpy etablie(&client, &TClientTelnet::ConnexionEtablie);
    client.Connecte(QStringLiteral("127.0.0.1"), kiosque.Port());
    ASSERT_TRUE(etablie.wait(5000));
    ASSERT_TRUE(Attend([&] { return kiosque.ClientConnecte(); }));
    kiosque.FermeClient();
    ASSERT_TRUE(deconnexion.wait(5000));
    EXPECT_FALSE(client.EstConnecte());
}

TEST(ClientTelnet, ConnexionRefuseeSignaleeAvecLaRaison)
{
    quint16 port = 0;
    {
        QTcpServer libre;
        ASSERT_TRUE(libre.listen(QHostAddress::LocalHost, 0));
        port = libre.serverPort();
    }
    TClientTelnet client;
    QSignalSpy impossible(&client, &TClientTelnet::ConnexionImpossible);
    QSignalSpy autres(&client, &TClientTelnet::ConnexionEtablie);
    QSignalSpy delai(&client, &TClientTelnet::DelaiDepasse);
    client.Connecte(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(impossible.wait(5000));
    EXPECT_EQ(impossible.at(0).at(0).toString(), QStringLiteral("La borne 127.0.0.1 refuse la connexion sur le port %1").arg(port));
    EXPECT_FALSE(client.EstConnecte());
    EXPECT_FALSE(client.ConnexionEnCours());
    EXPECT_TRUE(autres.isEmpty());
    EXPECT_TRUE(delai.isEmpty());
}

TEST(ClientTelnet, BorneMuetteDelaiDepasseSansBloquer)
{
    TKiosqueMuet kiosque;
    ASSERT_NE(kiosque.Port(), 0);
    THorlogeManuelle temps;
    TClientTelnet client(nullptr, temps);
    QSignalSpy delai(&client, &TClientTelnet::DelaiDepasse);
    QSignalSpy autres(&client, &TClientTelnet::ConnexionEtablie);
    QSignalSpy impossible(&client, &TClientTelnet::ConnexionImpossible);

    constexpr auto Delai = 400ms;
    client.Connecte(QStringLiteral("127.0.0.1"), kiosque.Port(), static_cast<int>(Delai.count()));
    EXPECT_TRUE(client.ConnexionEnCours()) << "Connecte returns before the outcome";
    // The caller's event loop runs while the client waits, and the kiosk's
    // silence is no outcome by itself.
    ASSERT_TRUE(AttendEvenementsEnAttente());
    EXPECT_TRUE(client.ConnexionEnCours());
    // The client waits its whole time, then gives up once.
    temps.Avance(Delai - 1ns);
    EXPECT_TRUE(client.ConnexionEnCours());
    EXPECT_TRUE(delai.isEmpty());
    temps.Avance(1ns);
    EXPECT_EQ(delai.size(), 1);
    EXPECT_FALSE(client.EstConnecte());
    EXPECT_FALSE(client.ConnexionEnCours());
    ASSERT_TRUE(AttendEvenementsEnAttente());
    EXPECT_TRUE(autres.isEmpty());
    EXPECT_TRUE(impossible.isEmpty());
    EXPECT_EQ(delai.size(), 1);

    // Given up before its end, an attempt tells nothing.
    client.Connecte(QStringLiteral("127.0.0.1"), kiosque.Port(), static_cast<int>(Delai.count()));
    client.Deconnecte();
    EXPECT_FALSE(client.ConnexionEnCours());
    temps.Avance(2 * Delai);
    ASSERT_TRUE(AttendEvenementsEnAttente());
    EXPECT_EQ(delai.size(), 1);
    EXPECT_TRUE(autres.isEmpty());
    EXPECT_TRUE(impossible.isEmpty());
}
