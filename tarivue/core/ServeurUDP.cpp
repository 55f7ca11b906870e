#include "ServeurUDP.h"

#include "Erreur.h"
#include "PortReseau.h"

#include <QHash>
#include <QHostAddress>
#include <QMetaObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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
    // A socket handed over already large (the socket unit's ReceiveBuffer=,
    // set by the manager with its privileges) is not made smaller.
    int avant = 0;
    socklen_t longueurAvant = sizeof avant;
    if (::getsockopt(Prise, SOL_SOCKET, SO_RCVBUF, &avant, &longueurAvant) == 0 && avant >= TamponVoulu)
        return avant;
    if (::setsockopt(Prise, SOL_SOCKET, SO_RCVBUFFORCE, &TamponVoulu, sizeof TamponVoulu) != 0)
        ::setsockopt(Prise, SOL_SOCKET, SO_RCVBUF, &TamponVoulu, sizeof TamponVoulu);
    int taille = 0;
    socklen_t longueur = sizeof taille;
    ::getsockopt(Prise, SOL_SOCKET, SO_RCVBUF, &taille, &longueur);
    return taille;
}

quint16 PortDe(int Prise)
{
    sockaddr_storage adresse{};
    socklen_t taille = sizeof adresse;
    if (::getsockname(Prise, reinterpret_cast<sockaddr *>(&adresse), &taille) != 0)
        return 0;
    const auto *sa = reinterpret_cast<const sockaddr *>(&adresse);
    return ntohs(sa->sa_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_port : reinterpret_cast<const sockaddr_in *>(sa)->sin_port);
}

// The socket imposed by the service manager (or, for a settings check, only
// its port), for the whole program.
struct TPriseImposee {
    int Prise = -1;
    quint16 Port = 0;
    QString Unite;
};
std::optional<TPriseImposee> &PriseImposee()
{
    static std::optional<TPriseImposee> prise;
    return prise;
}
} // namespace

void TServeurUDP::ImposePrise(int Prise, const QString &Unite)
{
    PriseImposee() = TPriseImposee{Prise, PortDe(Prise), Unite};
}

void TServeurUDP::ImposePort(quint16 Port, const QString &Unite)
{
    PriseImposee() = TPriseImposee{-1, Port, Unite};
}

void TServeurUDP::LevePrise()
{
    PriseImposee().reset();
}

void TServeurUDP::VerifiePort(quint16 Port)
{
    const std::optional<TPriseImposee> &imposee = PriseImposee();
    if (!imposee || Port == 0 || Port == imposee->Port)
        return;
    throw EErreur(QStringLiteral("Le port d'écoute des paramètres (%1) n'est pas celui que systemd tient pour le contrôleur (%2, port UDP %3) : "
                                 "remettez le port %3 dans les paramètres, ou donnez le port %1 à la prise avec \"systemctl edit %2\" "
                                 "(lignes \"[Socket]\", \"ListenDatagram=\" puis \"ListenDatagram=%1\") suivi de \"systemctl restart %2\"")
                      .arg(Port)
                      .arg(imposee->Unite)
                      .arg(imposee->Port));
}

// The socket and its listener thread. The thread reads datagrams in batches
// into the queues and asks the main thread, once, to hand them on; the main
// thread takes them under the same lock.
struct TServeurUDP::TEcoute {
    struct TDatagramme {
        QByteArray Octets;
        quint16 Port = 0;
    };

    int Prise = -1;
    int Arret = -1;               // an eventfd: written to stop the thread
    std::uint64_t Generation = 0; // which listener a hand-on was asked by
    std::thread Fil;

    std::mutex Verrou;
    QHash<QString, std::deque<TDatagramme>> Files;
    std::deque<QString> Tour; // senders with datagrams waiting, in turn
    int EnAttente = 0;
    QHash<QString, int> Ecartes;
    int TropLongs = 0;
    bool Appel = false; // a hand-on is asked of the main thread

    ~TEcoute()
    {
        if (Fil.joinable()) {
            const std::uint64_t un = 1;
            [[maybe_unused]] const ssize_t ecrit = ::write(Arret, &un, sizeof un);
            Fil.join();
        }
        if (Arret >= 0)
            ::close(Arret);
        if (Prise >= 0)
            ::close(Prise);
    }

    // Under the lock. Drops are counted per sender for the first senders
    // only: forged addresses in a flood while the main thread is held up
    // cannot grow the count; the others are counted without a name.
    void Ecarte(const QString &Emetteur)
    {
        if (Ecartes.size() < EnAttenteMax || Ecartes.contains(Emetteur))
            ++Ecartes[Emetteur];
        else
            ++Ecartes[QString()];
    }

    void Range(const QString &Emetteur, TDatagramme Datagramme)
    {
        std::deque<TDatagramme> &file = Files[Emetteur];
        if (file.empty())
            Tour.push_back(Emetteur);
        if (static_cast<int>(file.size()) >= ParEmetteur || EnAttente >= EnAttenteMax) {
            if (file.empty()) {
                // Every sender's share taken: the new one waits for room.
                Tour.pop_back();
                Files.remove(Emetteur);
                Ecarte(Emetteur);
                return;
            }
            file.pop_front();
            --EnAttente;
            Ecarte(Emetteur);
        }
        file.push_back(std::move(Datagramme));
        ++EnAttente;
    }

    void Lit(TServeurUDP *Serveur)
    {
        constexpr int Lot = 64;
        std::vector<char> tampons(static_cast<std::size_t>(Lot) * (TailleMax + 1));
        mmsghdr messages[Lot];
        iovec morceaux[Lot];
        sockaddr_storage adresses[Lot];
        for (;;) {
            pollfd attente[2] = {{Prise, POLLIN, 0}, {Arret, POLLIN, 0}};
            if (::poll(attente, 2, -1) < 0 && errno != EINTR)
                return;
            if (attente[1].revents != 0)
                return;
            std::memset(messages, 0, sizeof messages);
            for (int i = 0; i < Lot; ++i) {
                morceaux[i] = {tampons.data() + static_cast<std::size_t>(i) * (TailleMax + 1), TailleMax + 1};
                messages[i].msg_hdr.msg_iov = &morceaux[i];
                messages[i].msg_hdr.msg_iovlen = 1;
                messages[i].msg_hdr.msg_name = &adresses[i];
                messages[i].msg_hdr.msg_namelen = sizeof adresses[i];
            }
            const int lus = ::recvmmsg(Prise, messages, Lot, MSG_DONTWAIT, nullptr);
            if (lus <= 0)
                continue;
            // Addresses are made text outside the lock.
            std::vector<std::pair<QString, TDatagramme>> recus;
            int tropLongs = 0;
            recus.reserve(static_cast<std::size_t>(lus));
            for (int i = 0; i < lus; ++i) {
                if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 || messages[i].msg_len > TailleMax) {
                    ++tropLongs;
                    continue;
                }
                QHostAddress emetteur(reinterpret_cast<const sockaddr *>(&adresses[i]));
                bool ipv4 = false;
                const quint32 adresse4 = emetteur.toIPv4Address(&ipv4);
                if (ipv4)
                    emetteur = QHostAddress(adresse4);
                const auto *sa = reinterpret_cast<const sockaddr *>(&adresses[i]);
                const quint16 port = ntohs(sa->sa_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_port
                                                                     : reinterpret_cast<const sockaddr_in *>(sa)->sin_port);
                recus.push_back({emetteur.toString(), {QByteArray(static_cast<const char *>(morceaux[i].iov_base), static_cast<qsizetype>(messages[i].msg_len)), port}});
            }
            bool appelle = false;
            {
                const std::lock_guard verrou(Verrou);
                for (auto &[emetteur, datagramme] : recus)
                    Range(emetteur, std::move(datagramme));
                TropLongs += tropLongs;
                if (!Appel && (EnAttente > 0 || TropLongs > 0 || !Ecartes.isEmpty())) {
                    Appel = true;
                    appelle = true;
                }
            }
            if (appelle)
                QMetaObject::invokeMethod(
                    Serveur, [Serveur, this, g = Generation] { Serveur->Distribue(this, g); }, Qt::QueuedConnection);
        }
    }
};

TServeurUDP::TServeurUDP() = default;

TServeurUDP::~TServeurUDP()
{
    Desactive();
}

void TServeurUDP::Active(quint16 Port)
{
    // Already listening there: the socket stays, with what waits in it.
    if (FEcoute && Port != 0 && Port == PortLocal())
        return;
    // Without address reuse (neither SO_REUSEADDR nor SO_REUSEPORT), on every
    // address, IPv4 and IPv6: while it is bound, the kernel refuses the port
    // to any other socket of the machine, of any user and on any address,
    // with or without reuse, so that nobody else can receive the kiosks'
    // datagrams or answer in the controller's place. The bind is therefore
    // also the one-controller-per-port lock, released by the kernel when the
    // process ends, even by a crash.
    auto ecoute = std::make_unique<TEcoute>();
    if (const std::optional<TPriseImposee> &imposee = PriseImposee(); imposee && imposee->Prise >= 0) {
        VerifiePort(Port);
        // A copy: a stop closes it, the manager's socket stays held.
        ecoute->Prise = ::fcntl(imposee->Prise, F_DUPFD_CLOEXEC, 3);
        if (ecoute->Prise < 0 || ::fcntl(ecoute->Prise, F_SETFL, ::fcntl(ecoute->Prise, F_GETFL) | O_NONBLOCK) != 0)
            throw EErreur(QStringLiteral("Impossible d'écouter sur le port UDP %1 (%2) : %3")
                              .arg(imposee->Port)
                              .arg(imposee->Unite, QString::fromLocal8Bit(::strerror(errno))));
        Demarre(std::move(ecoute));
        return;
    }
    int famille = AF_INET6;
    ecoute->Prise = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (ecoute->Prise < 0) {
        // A kernel without IPv6.
        famille = AF_INET;
        ecoute->Prise = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    if (ecoute->Prise < 0)
        throw EErreur(QStringLiteral("Impossible d'écouter sur le port UDP %1 : %2").arg(Port).arg(QString::fromLocal8Bit(::strerror(errno))));
    int lie = -1;
    if (famille == AF_INET6) {
        const int non = 0;
        ::setsockopt(ecoute->Prise, IPPROTO_IPV6, IPV6_V6ONLY, &non, sizeof non);
        sockaddr_in6 adresse{};
        adresse.sin6_family = AF_INET6;
        adresse.sin6_port = htons(Port);
        adresse.sin6_addr = in6addr_any;
        lie = ::bind(ecoute->Prise, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse);
    } else {
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons(Port);
        adresse.sin_addr.s_addr = htonl(INADDR_ANY);
        lie = ::bind(ecoute->Prise, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse);
    }
    if (lie != 0) {
        const int erreur = errno;
        if (erreur == EADDRINUSE)
            throw EPortOccupe(Ports::MessagePortOccupe(Port, Ports::OccupantUdp(Port)));
        throw EErreur(QStringLiteral("Impossible d'écouter sur le port UDP %1 : %2").arg(Port).arg(QString::fromLocal8Bit(::strerror(erreur))));
    }
    Demarre(std::move(ecoute));
}

void TServeurUDP::Demarre(std::unique_ptr<TEcoute> Ecoute)
{
    const quint16 port = PortDe(Ecoute->Prise);
    const int tampon = DimensionneTampon(Ecoute->Prise);
    if (tampon < TamponVoulu)
        qWarning("Le tampon de réception UDP est limité à %d octets (net.core.rmem_max) : des bornes qui scannent "
                 "ensemble peuvent rester sans réponse",
                 tampon);
    Ecoute->Arret = ::eventfd(0, EFD_CLOEXEC);
    if (Ecoute->Arret < 0)
        throw EErreur(QStringLiteral("Impossible d'écouter sur le port UDP %1 : %2").arg(port).arg(QString::fromLocal8Bit(::strerror(errno))));
    // The old port is let go only once the new one is held: a port that
    // cannot be bound leaves the server as it was.
    Desactive();
    FTampon = tampon;
    TEcoute *e = Ecoute.get();
    e->Generation = ++FGeneration;
    e->Fil = std::thread([e, this] { e->Lit(this); });
    FEcoute = std::move(Ecoute);
}

void TServeurUDP::Desactive()
{
    FTampon = 0;
    // Stops and joins the listener; a hand-on still queued for it finds
    // another generation and does nothing.
    ++FGeneration;
    FEcoute.reset();
}

quint16 TServeurUDP::PortLocal() const
{
    return FEcoute ? PortDe(FEcoute->Prise) : 0;
}

void TServeurUDP::Envoie(const QByteArray &Octets, const QString &Adresse, quint16 Port)
{
    if (!FEcoute)
        throw EErreur(QStringLiteral("Le serveur UDP n'est pas actif"));
    const QHostAddress destination(Adresse);
    if (destination.isNull())
        throw EErreur(QStringLiteral("Adresse de la borne invalide : \"%1\"").arg(Adresse));
    sockaddr_storage adresse{};
    socklen_t taille = 0;
    sockaddr_storage locale{};
    socklen_t tailleLocale = sizeof locale;
    ::getsockname(FEcoute->Prise, reinterpret_cast<sockaddr *>(&locale), &tailleLocale);
    bool ipv4 = false;
    const quint32 adresse4 = destination.toIPv4Address(&ipv4);
    if (locale.ss_family == AF_INET6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&adresse);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(Port);
        // An IPv4 kiosk through the dual-stack socket: its mapped address,
        // ::ffff:a.b.c.d.
        Q_IPV6ADDR octets = destination.toIPv6Address();
        if (ipv4) {
            octets = Q_IPV6ADDR{};
            octets[10] = 0xff;
            octets[11] = 0xff;
            for (int i = 0; i < 4; ++i)
                octets[12 + i] = static_cast<quint8>(adresse4 >> (24 - 8 * i));
        }
        std::memcpy(&a->sin6_addr, &octets, sizeof a->sin6_addr);
        a->sin6_scope_id = destination.scopeId().toUInt();
        taille = sizeof *a;
    } else {
        if (!ipv4)
            throw EErreur(QStringLiteral("Echec de l'envoi vers %1:%2 : pas d'IPv6 sur cette machine").arg(Adresse).arg(Port));
        auto *a = reinterpret_cast<sockaddr_in *>(&adresse);
        a->sin_family = AF_INET;
        a->sin_port = htons(Port);
        a->sin_addr.s_addr = htonl(adresse4);
        taille = sizeof *a;
    }
    const ssize_t envoye = ::sendto(FEcoute->Prise, Octets.constData(), static_cast<std::size_t>(Octets.size()), 0, reinterpret_cast<const sockaddr *>(&adresse), taille);
    if (envoye != Octets.size())
        throw EErreur(QStringLiteral("Echec de l'envoi vers %1:%2 : %3").arg(Adresse).arg(Port).arg(QString::fromLocal8Bit(::strerror(errno))));
}

void TServeurUDP::Distribue(TEcoute *Ecoute, std::uint64_t Generation)
{
    // Asked by a listener since replaced or stopped (and maybe freed).
    if (Generation != FGeneration)
        return;
    std::vector<std::pair<QString, TEcoute::TDatagramme>> remis;
    QHash<QString, int> ecartes;
    int tropLongs = 0;
    bool encore = false;
    {
        const std::lock_guard verrou(Ecoute->Verrou);
        for (int i = 0; i < ParTour && !Ecoute->Tour.empty(); ++i) {
            QString emetteur = std::move(Ecoute->Tour.front());
            Ecoute->Tour.pop_front();
            const auto file = Ecoute->Files.find(emetteur);
            remis.push_back({emetteur, std::move(file->front())});
            file->pop_front();
            --Ecoute->EnAttente;
            if (file->empty())
                Ecoute->Files.erase(file);
            else
                Ecoute->Tour.push_back(std::move(emetteur));
        }
        ecartes.swap(Ecoute->Ecartes);
        tropLongs = std::exchange(Ecoute->TropLongs, 0);
        // The rest at the next turn of the event loop.
        encore = Ecoute->EnAttente > 0;
        Ecoute->Appel = encore;
    }
    if (encore)
        QMetaObject::invokeMethod(
            this, [this, Ecoute, Generation] { Distribue(Ecoute, Generation); }, Qt::QueuedConnection);
    // A handler may stop or replace the server (controller stopped): nothing
    // more is handed on then.
    for (int i = 0; i < tropLongs && Generation == FGeneration; ++i)
        Q_EMIT DatagrammeTropLong();
    for (auto i = ecartes.cbegin(); i != ecartes.cend() && Generation == FGeneration; ++i)
        Q_EMIT DatagrammesEcartes(i.key(), i.value());
    for (auto &[emetteur, datagramme] : remis) {
        if (Generation != FGeneration)
            return;
        Q_EMIT DatagrammeRecu(datagramme.Octets, emetteur, datagramme.Port);
    }
}
