#include "Simulateur.h"

#include "CodePage.h"
#include "Erreur.h"
#include "Modeles.h"
#include "Nombres.h"
#include "RenduEcran.h"
#include "Version.h"

#include <QDeadlineTimer>
#include <QTextStream>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace
{
// Why a socket failed, in French with what to look at (Qt's own text is
// English).
QString RaisonSocket(const QAbstractSocket &Socket)
{
    switch (Socket.error()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("adresse et port déjà pris par un autre programme");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("permission refusée (un port sous 1024 est réservé à root)");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("cette adresse n'est pas une adresse de la machine (ip address)");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("réseau injoignable : interface absente ou désactivée, ou pas de route vers cette adresse (ip address, ip route)");
    case QAbstractSocket::DatagramTooLargeError:
        return QStringLiteral("datagramme trop grand");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("plus de ressources système pour une socket");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("adresse introuvable");
    default:
        return Socket.errorString();
    }
}

// Whether the screen library draws the screen of a model (a model without a
// decoder has none).
bool DessineEcran(const QString &Code)
{
    const std::unique_ptr<IDecodeur> decodeur = DecodeurDuModele(Code);
    return decodeur && AUnEcran(*decodeur);
}

// The model of a --modele value checked by LitOptions.
const TModeleBorne &Modele(const QString &Code)
{
    const TModeleBorne *modele = ModeleBorne(Code);
    if (modele == nullptr)
        throw EErreur(QStringLiteral("Modèle inconnu : \"%1\"").arg(Code));
    return *modele;
}

int Entier(const QString &Option, const QString &Valeur, int Minimum, int Maximum)
{
    const std::optional<std::int32_t> n = Nombres::LitEntier(Valeur);
    if (!n || *n < Minimum || *n > Maximum)
        throw EErreur(QStringLiteral("Valeur invalide pour %1 : \"%2\" (entier de %3 à %4 attendu)").arg(Option, Valeur).arg(Minimum).arg(Maximum));
    return *n;
}

// "adresse:port", "adresse" or "[v6]:port".
void LitAdresse(const QString &Option, const QString &Valeur, QHostAddress &Adresse, quint16 &Port, bool &PortDonne)
{
    QString hote = Valeur;
    QString port;
    if (Valeur.startsWith(QLatin1Char('['))) {
        const qsizetype fin = Valeur.indexOf(QLatin1Char(']'));
        if (fin < 0)
            throw EErreur(QStringLiteral("Adresse invalide pour %1 : \"%2\"").arg(Option, Valeur));
        hote = Valeur.mid(1, fin - 1);
        if (Valeur.size() > fin + 1) {
            if (Valeur[fin + 1] != QLatin1Char(':'))
                throw EErreur(QStringLiteral("Adresse invalide pour %1 : \"%2\"").arg(Option, Valeur));
            port = Valeur.mid(fin + 2);
        }
    } else if (Valeur.count(QLatin1Char(':')) == 1) {
        hote = Valeur.section(QLatin1Char(':'), 0, 0);
        port = Valeur.section(QLatin1Char(':'), 1);
    }
    if (hote.isEmpty() || !Adresse.setAddress(hote))
        throw EErreur(QStringLiteral("Adresse invalide pour %1 : \"%2\" (adresse IP numérique attendue)").arg(Option, Valeur));
    PortDonne = !port.isNull();
    if (PortDonne)
        Port = static_cast<quint16>(Entier(Option, port, 0, 65535));
}

QString AdresseEtPort(const QHostAddress &Adresse, quint16 Port)
{
    return Adresse.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]:%2").arg(Adresse.toString()).arg(Port)
                                                               : QStringLiteral("%1:%2").arg(Adresse.toString()).arg(Port);
}

// A datagram we send, readable: printable ASCII as is, the rest named.
QString Lisible(const QByteArray &Octets)
{
    QString texte;
    for (char c : Octets) {
        const auto octet = static_cast<unsigned char>(c);
        if (octet == '\r')
            texte += QStringLiteral("<CR>");
        else if (octet == '\t')
            texte += QStringLiteral("<TAB>");
        else if (octet == 0x1B)
            texte += QStringLiteral("<ESC>");
        else if (octet >= 0x20 && octet < 0x7F)
            texte += QLatin1Char(c);
        else
            texte += QStringLiteral("<%1>").arg(octet, 2, 16, QLatin1Char('0'));
    }
    return texte;
}
} // namespace

TOptionsSimulateur LitOptions(const QStringList &Arguments)
{
    TOptionsSimulateur o;
    bool portVersDonne = false;
    bool portDepuisDonne = false;
    bool versDonne = false;
    bool depuisDonne = false;
    int envois = 0;

    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        QString option = Arguments[i];
        QString valeur;
        bool valeurJointe = false;
        if (option.startsWith(QLatin1String("--")) && option.contains(QLatin1Char('='))) {
            valeur = option.section(QLatin1Char('='), 1);
            option = option.section(QLatin1Char('='), 0, 0);
            valeurJointe = true;
        }
        const auto suivante = [&]() -> QString {
            if (valeurJointe)
                return valeur;
            if (i + 1 >= Arguments.size())
                throw EErreur(QStringLiteral("L'option %1 attend une valeur").arg(option));
            return Arguments[++i];
        };

        if (option == QLatin1String("--aide") || option == QLatin1String("-h") || option == QLatin1String("--help")) {
            o.Aide = true;
        } else if (option == QLatin1String("--version")) {
            o.Version = true;
        } else if (option == QLatin1String("--vers")) {
            LitAdresse(option, suivante(), o.AdresseVers, o.PortVers, portVersDonne);
            versDonne = true;
        } else if (option == QLatin1String("--depuis")) {
            LitAdresse(option, suivante(), o.AdresseDepuis, o.PortDepuis, portDepuisDonne);
            depuisDonne = true;
        } else if (option == QLatin1String("--modele")) {
            o.Modele = suivante().toLower();
            if (ModeleBorne(o.Modele) == nullptr) {
                QStringList codes;
                for (const TModeleBorne &modele : ModelesBornes())
                    codes << modele.Code;
                const QString dernier = codes.takeLast();
                throw EErreur(QStringLiteral("Modèle inconnu : \"%1\" (%2 ou %3)").arg(o.Modele, codes.join(QStringLiteral(", ")), dernier));
            }
        } else if (option == QLatin1String("--code")) {
            o.Code = suivante();
            o.Envoi = TOptionsSimulateur::TEnvoi::Scan;
            ++envois;
        } else if (option == QLatin1String("--prefixe")) {
            o.Prefixe = suivante();
        } else if (option == QLatin1String("--cr")) {
            o.Cr = true;
        } else if (option == QLatin1String("--ping")) {
            o.Envoi = TOptionsSimulateur::TEnvoi::Ping;
            ++envois;
        } else if (option == QLatin1String("--pings")) {
            o.Pings = Entier(option, suivante(), 1, 100000);
            o.Envoi = TOptionsSimulateur::TEnvoi::Ping;
            ++envois;
        } else if (option == QLatin1String("--intervalle")) {
            o.Intervalle = Entier(option, suivante(), 0, 3600000);
        } else if (option == QLatin1String("--brut")) {
            o.Brut = OctetsDepuisHex(suivante());
            o.Envoi = TOptionsSimulateur::TEnvoi::Brut;
            ++envois;
        } else if (option == QLatin1String("--attente")) {
            o.Attente = Entier(option, suivante(), 0, 3600000);
        } else if (option == QLatin1String("--hex")) {
            o.Hex = true;
        } else if (option == QLatin1String("--image")) {
            o.Image = suivante();
            if (o.Image.isEmpty())
                throw EErreur(QStringLiteral("L'option --image attend un nom de fichier"));
        } else {
            throw EErreur(QStringLiteral("Option inconnue : \"%1\" (--aide pour la liste)").arg(option));
        }
    }
    if (o.Aide || o.Version)
        return o;
    if (envois == 0)
        throw EErreur(QStringLiteral("Rien à envoyer : donner --code, --ping, --pings ou --brut (--aide pour la liste)"));
    if (envois > 1)
        throw EErreur(QStringLiteral("Une seule des options --code, --ping, --pings et --brut à la fois"));
    const TModeleBorne &modele = Modele(o.Modele);
    if (!o.Image.isEmpty() && !DessineEcran(modele.Code)) {
        QStringList codes;
        for (const TModeleBorne &m : ModelesBornes())
            if (DessineEcran(m.Code))
                codes << m.Code;
        throw EErreur(QStringLiteral("L'option --image dessine l'écran d'une borne %1 (--modele)").arg(codes.join(QStringLiteral(" ou "))));
    }

    if (!versDonne)
        o.AdresseVers = QHostAddress(QStringLiteral("127.0.0.1"));
    if (!portVersDonne)
        o.PortVers = modele.PortEcoute;
    if (!depuisDonne)
        o.AdresseDepuis = QHostAddress(QStringLiteral("127.0.0.2"));
    if (!portDepuisDonne)
        o.PortDepuis = modele.PortEmission;
    return o;
}

QString AideSimulateur()
{
    return QStringLiteral(
        "Usage : tarivue-simulateur [options] (--code CODE | --ping | --pings N | --brut HEX)\n"
        "Simule une borne de prix : envoie un datagramme UDP au contrôleur et affiche les\n"
        "trames reçues en retour, avec leur heure d'arrivée en ms depuis l'envoi.\n"
        "\n"
        "Envoi (une seule de ces options) :\n"
        "  --code CODE         un code scanné (SCANTECH : préfixe, code, CR éventuel ;\n"
        "                      GEMPSY et Windows CE : préfixe, code, TAB)\n"
        "  --prefixe P         préfixe avant le code (SCANTECH : F, FF, #, %, *, A, E, P, i)\n"
        "  --cr                termine le code par CR (0D), comme une borne SCANTECH\n"
        "  --ping              un datagramme vide (borne en attente)\n"
        "  --pings N           N datagrammes vides ...\n"
        "  --intervalle MS     ... espacés de MS millisecondes (1000 par défaut)\n"
        "  --brut HEX          des octets quelconques, en hexadécimal (\"1b4230\" ou \"1b 42 30\")\n"
        "\n"
        "Adresses :\n"
        "  --vers ADR[:PORT]   le contrôleur (127.0.0.1, port d'écoute du modèle)\n"
        "  --depuis ADR[:PORT] l'adresse locale de la borne simulée (127.0.0.2, port\n"
        "                      d'émission du modèle) ; liée en partage d'adresse, car\n"
        "                      SCANTECH utilise le port 9000 dans les deux sens\n"
        "  --modele M          scantech (9000/9000, par défaut), gempsy ou windowsce\n"
        "                      (écoute 1234, émission 1235) ; décode les trames reçues\n"
        "\n"
        "Réception :\n"
        "  --attente MS        attente des trames après le dernier envoi (1500 par défaut)\n"
        "  --hex               affiche aussi les octets de chaque trame en hexadécimal\n"
        "  --image FICHIER.png enregistre l'écran décodé en image PNG (gempsy et\n"
        "                      windowsce) : ce qu'affiche la borne après les trames reçues\n"
        "  --aide              cette aide (aussi --help, -h)\n"
        "  --version           la version\n"
        "\n"
        "Code de sortie : 0 quand au moins une trame est revenue (ou qu'aucune n'était\n"
        "attendue : pings seuls, ou --attente 0), 1 quand un code ou un envoi brut est\n"
        "resté sans réponse, 2 pour une option invalide, une erreur de socket ou une\n"
        "image impossible à enregistrer.\n");
}

QByteArray TrameScan(const TOptionsSimulateur &Options)
{
    QByteArray trame = CodePage::Encode(Options.Prefixe + Options.Code);
    if (Options.Cr)
        trame += '\r';
    if (Modele(Options.Modele).CodeEnPremierMot)
        trame += '\t';
    return trame;
}

QByteArray OctetsDepuisHex(const QString &Hex)
{
    QString chiffres = Hex;
    chiffres.remove(QLatin1Char(' ')).remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    if (chiffres.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        chiffres = chiffres.mid(2);
    const bool valide = chiffres.size() % 2 == 0
        && std::all_of(chiffres.begin(), chiffres.end(), [](QChar c) { return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); });
    if (!valide)
        throw EErreur(QStringLiteral("Hexadécimal invalide : \"%1\"").arg(Hex));
    return QByteArray::fromHex(chiffres.toLatin1());
}

TBorneSimulee::TBorneSimulee() = default;
TBorneSimulee::~TBorneSimulee() = default;

namespace
{
qint64 MaintenantNs()
{
    timespec maintenant{};
    ::clock_gettime(CLOCK_REALTIME, &maintenant);
    return static_cast<qint64>(maintenant.tv_sec) * 1000000000 + maintenant.tv_nsec;
}

// The kernel turns its arrival stamps on a little after the first socket
// asks for them (from a work queue): a datagram that arrives before is
// stamped only when it is read, maybe long after. Waits, 200 ms at most,
// until a datagram sent to itself comes back stamped at its arrival.
void AttendHorodatageNoyau()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int actif = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &actif, sizeof actif);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t longueur = sizeof adresse;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&adresse), &longueur) == 0) {
        for (int essai = 0; essai < 40; ++essai) {
            const char octet = 0;
            const qint64 envoi = MaintenantNs();
            if (::sendto(fd, &octet, 1, 0, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) != 1)
                break;
            ::usleep(5000);
            char recu = 0;
            iovec morceau{&recu, 1};
            alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(timespec))] = {};
            msghdr message{};
            message.msg_iov = &morceau;
            message.msg_iovlen = 1;
            message.msg_control = controle;
            message.msg_controllen = sizeof controle;
            if (::recvmsg(fd, &message, MSG_DONTWAIT) != 1)
                continue;
            const cmsghdr *c = CMSG_FIRSTHDR(&message);
            if (c == nullptr || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
                continue;
            timespec horodatage{};
            std::memcpy(&horodatage, CMSG_DATA(c), sizeof horodatage);
            const qint64 arrivee = static_cast<qint64>(horodatage.tv_sec) * 1000000000 + horodatage.tv_nsec;
            if (arrivee - envoi < 2000000) // stamped on arrival, not 5 ms later on reading
                break;
        }
    }
    ::close(fd);
}
} // namespace

void TBorneSimulee::Ouvre(const QHostAddress &Adresse, quint16 Port)
{
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(Adresse, Port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw EErreur(QStringLiteral("Impossible de lier %1 : %2").arg(AdresseEtPort(Adresse, Port), RaisonSocket(*socket)));
    // The kernel stamps each datagram as it arrives (CLOCK_REALTIME).
    const int actif = 1;
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_TIMESTAMPNS, &actif, sizeof actif);
    AttendHorodatageNoyau();
    FSocket = std::move(socket);
}

quint16 TBorneSimulee::PortLocal() const
{
    return FSocket ? FSocket->localPort() : 0;
}

void TBorneSimulee::Envoie(const QByteArray &Octets, const QHostAddress &Adresse, quint16 Port)
{
    if (!FSocket)
        throw EErreur(QStringLiteral("La borne simulée n'est pas ouverte"));
    if (!FChrono.isValid()) {
        FChrono.start();
        FEnvoiNs = MaintenantNs();
    }
    if (FSocket->writeDatagram(Octets, Adresse, Port) != Octets.size())
        throw EErreur(QStringLiteral("Echec de l'envoi vers %1 : %2").arg(AdresseEtPort(Adresse, Port), RaisonSocket(*FSocket)));
}

std::vector<TTrameRecue> TBorneSimulee::Recoit(int AttenteMs, int Nombre)
{
    std::vector<TTrameRecue> trames;
    if (!FSocket)
        return trames;
    const QDeadlineTimer echeance(AttenteMs);
    while (static_cast<int>(trames.size()) < Nombre) {
        if (!FSocket->hasPendingDatagrams() && !FSocket->waitForReadyRead(static_cast<int>(std::max<qint64>(0, echeance.remainingTime()))))
            break;
        while (FSocket->hasPendingDatagrams() && static_cast<int>(trames.size()) < Nombre) {
            TTrameRecue trame;
            if (!LitDatagramme(trame))
                break; // a read error: tried again until the deadline
            trames.push_back(std::move(trame));
        }
        if (echeance.hasExpired())
            break;
    }
    return trames;
}

bool TBorneSimulee::LitDatagramme(TTrameRecue &Trame)
{
    const qint64 taille = FSocket->pendingDatagramSize();
    if (taille < 0)
        return false;
    QByteArray octets(std::max<qint64>(taille, 1), Qt::Uninitialized);
    sockaddr_storage emetteur{};
    iovec morceau{octets.data(), static_cast<size_t>(octets.size())};
    alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(timespec))] = {};
    msghdr message{};
    message.msg_name = &emetteur;
    message.msg_namelen = sizeof emetteur;
    message.msg_iov = &morceau;
    message.msg_iovlen = 1;
    message.msg_control = controle;
    message.msg_controllen = sizeof controle;
    const ssize_t lus = ::recvmsg(static_cast<int>(FSocket->socketDescriptor()), &message, 0);
    if (lus < 0)
        return false;
    octets.truncate(lus);

    Trame.Ms = FChrono.isValid() ? FChrono.elapsed() : 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS && FChrono.isValid()) {
            timespec recu{};
            std::memcpy(&recu, CMSG_DATA(c), sizeof recu);
            const qint64 recuNs = static_cast<qint64>(recu.tv_sec) * 1000000000 + recu.tv_nsec;
            Trame.Ms = std::max<qint64>(0, (recuNs - FEnvoiNs) / 1000000);
        }
    }
    Trame.Octets = octets;
    Trame.Emetteur = QHostAddress(reinterpret_cast<const sockaddr *>(&emetteur));
    Trame.PortEmetteur = Trame.Emetteur.protocol() == QAbstractSocket::IPv6Protocol
        ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&emetteur)->sin6_port)
        : ntohs(reinterpret_cast<const sockaddr_in *>(&emetteur)->sin_port);
    return true;
}

QString FormateTrame(const TTrameRecue &Trame, IDecodeur *Decodeur, bool Hex)
{
    QString texte = QStringLiteral("[%1 ms] de %2 (%3 octets)\n")
                        .arg(Trame.Ms, 5)
                        .arg(AdresseEtPort(Trame.Emetteur, Trame.PortEmetteur))
                        .arg(Trame.Octets.size());
    const QString decode = Decodeur ? Decodeur->Decode(Trame.Octets) : QString::fromLatin1(Trame.Octets.toHex(' '));
    for (const QString &ligne : decode.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        texte += QStringLiteral("  ") + ligne + QLatin1Char('\n');
    if (Hex && Decodeur)
        texte += QStringLiteral("  hex : ") + QString::fromLatin1(Trame.Octets.toHex(' ')) + QLatin1Char('\n');
    return texte;
}

int ExecuteSimulateur(const QStringList &Arguments, QTextStream &Sortie, QTextStream &Erreurs)
{
    TOptionsSimulateur o;
    try {
        o = LitOptions(Arguments);
    } catch (const EErreur &e) {
        Erreurs << e.Message << '\n';
        Erreurs.flush();
        return 2;
    }
    if (o.Aide || o.Version) {
        Sortie << (o.Aide ? AideSimulateur() : QStringLiteral("tarivue-simulateur %1\n").arg(QLatin1String(VersionQuillon)));
        Sortie.flush();
        return 0;
    }

    const std::unique_ptr<IDecodeur> decodeur = DecodeurDuModele(o.Modele);
    TBorneSimulee borne;
    int recues = 0;
    std::vector<QByteArray> octets;
    const auto affiche = [&](const std::vector<TTrameRecue> &trames) {
        for (const TTrameRecue &t : trames) {
            Sortie << FormateTrame(t, decodeur.get(), o.Hex);
            octets.push_back(t.Octets);
        }
        recues += static_cast<int>(trames.size());
        Sortie.flush();
    };
    try {
        borne.Ouvre(o.AdresseDepuis, o.PortDepuis);
        const QString trajet = QStringLiteral("de %1 vers %2").arg(AdresseEtPort(o.AdresseDepuis, borne.PortLocal()), AdresseEtPort(o.AdresseVers, o.PortVers));
        if (o.Envoi == TOptionsSimulateur::TEnvoi::Ping) {
            QElapsedTimer chrono;
            chrono.start();
            for (int n = 1; n <= o.Pings; ++n) {
                if (n > 1) {
                    // Frames that come back between two pings are shown as they
                    // arrive.
                    const qint64 prochain = static_cast<qint64>(n - 1) * o.Intervalle;
                    while (chrono.elapsed() < prochain)
                        affiche(borne.Recoit(static_cast<int>(prochain - chrono.elapsed())));
                }
                borne.Envoie(QByteArray(), o.AdresseVers, o.PortVers);
                Sortie << QStringLiteral("-> ping %1/%2 %3 (%4 ms)\n").arg(n).arg(o.Pings).arg(trajet).arg(chrono.elapsed());
                Sortie.flush();
            }
        } else {
            const QByteArray datagramme = o.Envoi == TOptionsSimulateur::TEnvoi::Scan ? TrameScan(o) : o.Brut;
            borne.Envoie(datagramme, o.AdresseVers, o.PortVers);
            Sortie << QStringLiteral("-> \"%1\" (%2 octets) %3\n").arg(Lisible(datagramme)).arg(datagramme.size()).arg(trajet);
            Sortie.flush();
        }
        affiche(borne.Recoit(o.Attente));
    } catch (const EErreur &e) {
        Erreurs << e.Message << '\n';
        Erreurs.flush();
        return 2;
    }
    if (decodeur) {
        const QString fin = decodeur->Fin();
        if (!fin.isEmpty())
            Sortie << fin << (fin.endsWith(QLatin1Char('\n')) ? "" : "\n");
    }
    Sortie << QStringLiteral("%1 trame(s) reçue(s) en %2 ms d'attente.\n").arg(recues).arg(o.Attente);
    Sortie.flush();
    if (!o.Image.isEmpty()) {
        const QImage image = RenduEcran::ImageDesTrames(*DecodeurDuModele(o.Modele), octets);
        if (!image.save(o.Image, "PNG")) {
            Erreurs << QStringLiteral("Impossible d'enregistrer l'image \"%1\"").arg(o.Image) << '\n';
            Erreurs.flush();
            return 2;
        }
        Sortie << QStringLiteral("Écran enregistré dans \"%1\" (%2 x %3).\n").arg(o.Image).arg(image.width()).arg(image.height());
        Sortie.flush();
    }
    const bool reponseAttendue = o.Envoi != TOptionsSimulateur::TEnvoi::Ping && o.Attente > 0;
    return recues > 0 || !reponseAttendue ? 0 : 1;
}
