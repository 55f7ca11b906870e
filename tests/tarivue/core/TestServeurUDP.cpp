// The UDP server holds its port alone: no other socket of the machine, of the
// same user or of another one, with or without address reuse, on any address,
// can take it while the server listens; a squatted name cannot keep it from
// starting; its receive buffer is sized for kiosks scanning together; one
// sender flooding it gets its share and no more.

#include "Attente.h"
#include "Erreur.h"
#include "ServeurUDP.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <grp.h>

namespace
{
struct TLiaison {
    const char *Nom;
    int Famille;
    const char *Adresse;
    bool ReutiliseAdresse;
    bool ReutilisePort;
};

// What a hostile program tries: every address that reaches the port, with
// every reuse option the kernel knows.
const TLiaison Tentatives[] = {
    {"0.0.0.0 SO_REUSEADDR", AF_INET, "0.0.0.0", true, false},
    {"0.0.0.0 SO_REUSEPORT", AF_INET, "0.0.0.0", false, true},
    {"0.0.0.0 les deux", AF_INET, "0.0.0.0", true, true},
    {"127.0.0.1 SO_REUSEADDR", AF_INET, "127.0.0.1", true, false},
    {"127.0.0.1 SO_REUSEPORT", AF_INET, "127.0.0.1", false, true},
    {"127.0.0.1 les deux", AF_INET, "127.0.0.1", true, true},
    {"127.0.0.2 les deux", AF_INET, "127.0.0.2", true, true},
    {":: les deux", AF_INET6, "::", true, true},
    {"::1 les deux", AF_INET6, "::1", true, true},
};

// Binds a socket as described; its descriptor, or -1 with errno.
int Lie(const TLiaison &Liaison, quint16 Port)
{
    const int prise = ::socket(Liaison.Famille, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (prise < 0)
        return -1;
    const int oui = 1;
    if (Liaison.ReutiliseAdresse)
        ::setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    if (Liaison.ReutilisePort)
        ::setsockopt(prise, SOL_SOCKET, SO_REUSEPORT, &oui, sizeof oui);
    sockaddr_storage adresse{};
    socklen_t taille = 0;
    if (Liaison.Famille == AF_INET) {
        auto *a = reinterpret_cast<sockaddr_in *>(&adresse);
        a->sin_family = AF_INET;
        a->sin_port = htons(Port);
        ::inet_pton(AF_INET, Liaison.Adresse, &a->sin_addr);
        taille = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&adresse);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(Port);
        ::inet_pton(AF_INET6, Liaison.Adresse, &a->sin6_addr);
        taille = sizeof *a;
    }
    if (::bind(prise, reinterpret_cast<const sockaddr *>(&adresse), taille) != 0) {
        const int erreur = errno;
        ::close(prise);
        errno = erreur;
        return -1;
    }
    return prise;
}

// Runs `Action` in a child process as the user nobody (uid and gid 65534),
// the way another user of the shop's server would; its exit code. Needs
// root; -1 when the child could not become nobody.
template <typename F>
int CommeNobody(F Action)
{
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        const gid_t groupe = 65534;
        if (::setgroups(1, &groupe) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::getuid() != 65534)
            ::_exit(255);
        ::_exit(Action());
    }
    int etat = 0;
    if (enfant < 0 || ::waitpid(enfant, &etat, 0) != enfant || !WIFEXITED(etat) || WEXITSTATUS(etat) == 255)
        return -1;
    return WEXITSTATUS(etat);
}

// The other user's tests need root to become that user. They fail in CI
// (CI=true), where root is given, and are skipped elsewhere with the reason.
#define EXIGE_ROOT()                                                                                      \
    do {                                                                                                  \
        if (::geteuid() != 0) {                                                                           \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                      \
                FAIL() << "un autre utilisateur ne peut être simulé que par root (setuid vers nobody)";   \
            GTEST_SKIP() << "un autre utilisateur ne peut être simulé que par root (setuid vers nobody)"; \
        }                                                                                                 \
    } while (false)

TEST(ServeurUDP, PersonneNePrendLePortDuServeur)
{
    TServeurUDP serveur;
    serveur.Active(0);
    const quint16 port = serveur.PortLocal();
    ASSERT_NE(port, 0);

    // The same user first (a second program of the service's own user).
    for (const TLiaison &l : Tentatives) {
        SCOPED_TRACE(l.Nom);
        const int prise = Lie(l, port);
        EXPECT_LT(prise, 0) << "le port du serveur a été pris";
        EXPECT_EQ(errno, EADDRINUSE);
        if (prise >= 0)
            ::close(prise);
    }

    // Then another user, who cannot even share the port with its owner.
    EXIGE_ROOT();
    const int liees = CommeNobody([port] {
        int n = 0;
        for (const TLiaison &l : Tentatives)
            n += Lie(l, port) >= 0 ? 1 : 0;
        return n;
    });
    EXPECT_EQ(liees, 0) << "nombre de liaisons réussies pour nobody";
    EXPECT_TRUE(serveur.EstActif());
}

// Once the server has stopped the port is free again; while another program
// holds it, whatever its options, the server says so and does not listen.
TEST(ServeurUDP, PortTenuParUnAutreProgramme)
{
    TServeurUDP serveur;
    serveur.Active(0);
    const quint16 port = serveur.PortLocal();
    serveur.Desactive();
    for (const TLiaison &l : {Tentatives[2], Tentatives[5]}) {
        SCOPED_TRACE(l.Nom);
        const int squatteur = Lie(l, port);
        ASSERT_GE(squatteur, 0) << std::strerror(errno);
        try {
            serveur.Active(port);
            ADD_FAILURE() << "pas d'exception";
        } catch (const EErreur &e) {
            // The holder named: this very test program.
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le programme test_tarivue_co (pid %1, utilisateur ").arg(::getpid()))) << e.Message.toStdString();
            EXPECT_TRUE(e.Message.endsWith(QStringLiteral(") tient déjà le port UDP %1 : il doit être arrêté pour que le contrôleur écoute").arg(port)))
                << e.Message.toStdString();
        }
        EXPECT_FALSE(serveur.EstActif());
        ::close(squatteur);
        serveur.Active(port);
        EXPECT_EQ(serveur.PortLocal(), port);
        serveur.Desactive();
    }
}

// The name in the abstract Unix namespace that once served as the port's lock,
// taken first by another user, no longer keeps the server from starting.
TEST(ServeurUDP, UnNomSquatteNEmpechePasDeDemarrer)
{
    TServeurUDP sonde;
    sonde.Active(0);
    const quint16 port = sonde.PortLocal();
    sonde.Desactive();

    EXIGE_ROOT();
    int tube[2];
    ASSERT_EQ(::pipe(tube), 0);
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        ::close(tube[0]);
        const gid_t groupe = 65534;
        if (::setgroups(1, &groupe) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int nom = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        const QByteArray texte = "quillon-tarivue-udp-" + QByteArray::number(port);
        std::memcpy(adresse.sun_path + 1, texte.constData(), static_cast<std::size_t>(texte.size()));
        const auto taille = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(texte.size()));
        const char lie = ::bind(nom, reinterpret_cast<const sockaddr *>(&adresse), taille) == 0 ? 'O' : 'N';
        [[maybe_unused]] const auto n = ::write(tube[1], &lie, 1);
        ::pause(); // holds the name until killed
        ::_exit(0);
    }
    ::close(tube[1]);
    char lie = 0;
    ASSERT_EQ(::read(tube[0], &lie, 1), 1);
    ::close(tube[0]);
    EXPECT_EQ(lie, 'O');

    TServeurUDP serveur;
    EXPECT_NO_THROW(serveur.Active(port));
    EXPECT_TRUE(serveur.EstActif());
    ::kill(enfant, SIGKILL);
    ::waitpid(enfant, nullptr, 0);
}

// The kernel grants what net.core.rmem_max allows (all of it to root, which
// may force it), never less than its own default.
TEST(ServeurUDP, TamponDeReceptionDimensionne)
{
    TServeurUDP serveur;
    serveur.Active(0);
    const int defaut = [] {
        const int prise = ::socket(AF_INET, SOCK_DGRAM, 0);
        int taille = 0;
        socklen_t longueur = sizeof taille;
        ::getsockopt(prise, SOL_SOCKET, SO_RCVBUF, &taille, &longueur);
        ::close(prise);
        return taille;
    }();
    EXPECT_GE(serveur.TailleTampon(), defaut);
    if (::geteuid() == 0) {
        EXPECT_GE(serveur.TailleTampon(), 4 * 1024 * 1024);
    }
    serveur.Desactive();
    EXPECT_EQ(serveur.TailleTampon(), 0);
}
// Sends one datagram from a socket bound to `De` (port 0) to the server.
void EnvoieDe(int Prise, quint16 Port, const QByteArray &Octets)
{
    sockaddr_in vers{};
    vers.sin_family = AF_INET;
    vers.sin_port = htons(Port);
    ::inet_pton(AF_INET, "127.0.0.1", &vers.sin_addr);
    ::sendto(Prise, Octets.constData(), static_cast<std::size_t>(Octets.size()), 0, reinterpret_cast<const sockaddr *>(&vers), sizeof vers);
}

int PriseDe(const char *Adresse)
{
    const TLiaison liaison{"", AF_INET, Adresse, false, false};
    return Lie(liaison, 0);
}

// What waits in the kernel's buffer of the socket bound to UDP `Port`, from
// /proc/net/udp6 and udp (rx_queue); -1 when no socket holds it.
qint64 OctetsEnAttente(quint16 Port)
{
    for (const char *table : {"/proc/net/udp6", "/proc/net/udp"}) {
        QFile fichier(QString::fromLatin1(table));
        if (!fichier.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &ligne : fichier.readAll().split('\n')) {
            const QList<QByteArray> champs = ligne.simplified().split(' ');
            if (champs.size() > 4 && champs[1].endsWith(':' + QByteArray::number(Port, 16).toUpper().rightJustified(4, '0')))
                return champs[4].mid(champs[4].indexOf(':') + 1).toLongLong(nullptr, 16);
        }
    }
    return -1;
}

// Senders are served in turn, one datagram each, and a sender's backlog
// keeps its newest datagrams only: 100 from one address then 3 from
// another, all waiting in the socket, are handed on as A36 B0 A37 B1 A38 B2
// A39 ... A99, the 36 oldest of A dropped and counted.
TEST(ServeurUDP, EmetteursServisChacunASonTour)
{
    TServeurUDP serveur;
    serveur.Active(0);
    QStringList recus;
    QStringList ecartes;
    QObject::connect(&serveur, &TServeurUDP::DatagrammeRecu, [&](const QByteArray &Octets, const QString &Emetteur, quint16) {
        recus << Emetteur.section(QLatin1Char('.'), 3) + QLatin1Char(':') + QString::fromLatin1(Octets);
    });
    QObject::connect(&serveur, &TServeurUDP::DatagrammesEcartes,
                     [&](const QString &Emetteur, int Nombre) { ecartes << Emetteur + QLatin1Char(' ') + QString::number(Nombre); });
    const int a = PriseDe("127.0.0.2");
    const int b = PriseDe("127.0.0.3");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (int i = 0; i < 100; ++i)
        EnvoieDe(a, serveur.PortLocal(), "A" + QByteArray::number(i));
    for (int i = 0; i < 3; ++i)
        EnvoieDe(b, serveur.PortLocal(), "B" + QByteArray::number(i));
    // The listener has read them all before the event loop (not run
    // meanwhile) hands any on.
    for (int i = 0; i < 500 && OctetsEnAttente(serveur.PortLocal()) != 0; ++i)
        QTest::qSleep(10);
    QTest::qSleep(50);
    QStringList attendu;
    for (int i = 36; i < 100; ++i) {
        attendu << QStringLiteral("2:A%1").arg(i);
        if (i < 39)
            attendu << QStringLiteral("3:B%1").arg(i - 36);
    }
    EXPECT_TRUE(Attend([&] { return recus.size() >= attendu.size(); }));
    EXPECT_EQ(recus, attendu);
    EXPECT_EQ(ecartes, QStringList{QStringLiteral("127.0.0.2 36")});
    ::close(a);
    ::close(b);
}

// One source flooding the port beside a kiosk, each datagram costing the
// handler 100 us (a lookup): every scan of the kiosk is still handed on, in
// order, and the flood loses its excess. (The kiosk's answers during a
// full-speed flood are measured by bench_tarivue_inondation.)
TEST(ServeurUDP, UneSourceQuiInondeNAffamePasLesAutres)
{
    TServeurUDP serveur;
    serveur.Active(0);
    const quint16 port = serveur.PortLocal();
    QStringList borne;
    qint64 inondation = 0;
    qint64 ecartes = 0;
    QObject::connect(&serveur, &TServeurUDP::DatagrammeRecu, [&](const QByteArray &Octets, const QString &Emetteur, quint16) {
        if (Emetteur == QLatin1String("127.0.0.3"))
            borne << QString::fromLatin1(Octets);
        else
            ++inondation;
        QElapsedTimer recherche;
        recherche.start();
        while (recherche.nsecsElapsed() < 100000) {
        }
    });
    QObject::connect(&serveur, &TServeurUDP::DatagrammesEcartes, [&](const QString &, int Nombre) { ecartes += Nombre; });
    std::atomic<bool> fin{false};
    std::atomic<qint64> envoyes{0};
    const int source = PriseDe("127.0.0.2");
    ASSERT_GE(source, 0);
    // About 100,000 datagrams a second, ten times what the handler serves,
    // and little enough to leave the listener its share of the processors
    // on a loaded machine.
    std::thread inonde([&] {
        while (!fin) {
            for (int i = 0; i < 500; ++i)
                EnvoieDe(source, port, "3021000000001");
            envoyes += 500;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int kiosque = PriseDe("127.0.0.3");
    ASSERT_GE(kiosque, 0);
    QStringList attendu;
    Attend([&] { return envoyes > 20000; });
    for (int i = 0; i < 20; ++i) {
        attendu << QStringLiteral("SCAN%1").arg(i);
        EnvoieDe(kiosque, port, attendu.last().toLatin1());
        Attend([] { return false; }, 10);
    }
    Attend([&] { return borne.size() == attendu.size(); }, 5000);
    fin = true;
    inonde.join();
    EXPECT_EQ(borne, attendu) << "flood: " << envoyes << " sent, " << inondation << " handed on, " << ecartes << " dropped";
    EXPECT_GT(ecartes, 0);
    ::close(source);
    ::close(kiosque);
}
// One server per port, across every process of the machine: a second one is
// refused with a clear reason until the first one stops.
TEST(ServeurUDP, UnSeulServeurParPort)
{
    TServeurUDP premier;
    premier.Active(0);
    const quint16 port = premier.PortLocal();
    TServeurUDP second;
    try {
        second.Active(port);
        ADD_FAILURE() << "pas d'exception";
    } catch (const EErreur &e) {
        // The holder named: this very test program.
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le programme test_tarivue_co (pid %1, utilisateur ").arg(::getpid()))) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.endsWith(QStringLiteral(") tient déjà le port UDP %1 : il doit être arrêté pour que le contrôleur écoute").arg(port)))
            << e.Message.toStdString();
    }
    EXPECT_FALSE(second.EstActif());
    premier.Desactive();
    second.Active(port);
    EXPECT_EQ(second.PortLocal(), port);
}
} // namespace
