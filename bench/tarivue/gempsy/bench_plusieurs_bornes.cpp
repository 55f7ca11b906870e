// Several GEMPSY kiosks scanning together against one controller: N
// simulated kiosks (1, 16, 64, 256 by default), each on its own loopback
// address, each
// sending its next code as soon as the last frame of its previous answer has
// come. For every scan, the time from sending the code to the arrival of the
// last frame of its answer (clear screen, 400 ms, six lines 40 ms apart);
// median and 99th percentile per N, and their difference to the single
// kiosk's figures measured in the same run. Every frame is checked against
// the answer its kiosk expects: a frame that reached the wrong kiosk counts
// as an error. Goal: at 64 kiosks the 99th percentile within 20 ms of the
// single kiosk's, no frame misrouted.
//
// bench_tarivue_plusieurs_bornes [scans per kiosk at N = 1] [N ...]
// (default 40 scans, and N = 1 16 64 256; every N above 1 takes as many scans
// in all, at least 4 per kiosk; N at most 999). The single kiosk is always
// measured first, as the reference.
//
// Then the same run again against a controller serving its figures
// (--metriques), scraped every second by a client on another thread: the
// 99th percentile beside the run without figures (goal: within 20 ms at 64
// kiosks). Last, the time of a scrape of 1,024 kiosks' figures over HTTP
// (goal: 50 ms at most).

#include "ControleurBorne.h"
#include "Metriques.h"
#include "Erreur.h"
#include "Modeles.h"
#include "OutilArticles.h"
#include "UDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int BornesMax = 999;

// Kiosk n on its own loopback address: 127.1.x.y, y from 1 to 200.
QHostAddress AdresseBorne(int n)
{
    return QHostAddress(QStringLiteral("127.1.%1.%2").arg((n - 1) / 200).arg((n - 1) % 200 + 1));
}
const QHostAddress Boucle(QStringLiteral("127.0.0.1"));

QString Code(int n)
{
    return QStringLiteral("3000000001%1").arg(n, 3, 10, QLatin1Char('0'));
}

// The answer kiosk n expects: clear screen, the two lines of its label, the
// underscores, its price, the underscores, the maker line.
std::vector<QByteArray> Reponse(int n)
{
    // clang-format off
    const auto petite = [](char Rangee, const QByteArray &Texte) { return QByteArray("\x1B" "1") + Rangee + "08D" + Texte; };
    // clang-format on
    const QByteArray nnn = QByteArray::number(n).rightJustified(3, '0');
    return {"\x1F",
            petite('0', "ARTICLE DE LA BORNE "),
            petite('2', nnn),
            petite('4', "____________________"),
            // clang-format off
            "\x1B" "2605?" "2." + nnn.right(2) + "Eur",
            // clang-format on
            petite('9', "____________________"),
            petite('>', "ZEPHIR LAB 2008")};
}

// The controller with the real GEMPSY driver, on its own thread and event
// loop, as in the program.
class TFilControleur final : public QThread
{
public:
    TFilControleur(QString Dossier, QStringList Options)
        : FDossier(std::move(Dossier)), FOptions(std::move(Options)) {}
    QString Erreur;
    quint16 Port = 0;
    QSemaphore Pret;

protected:
    void run() override
    {
        TDM dm;
        {
            TControleurBorne controleur(dm, ModelesBornes());
            try {
                if (!controleur.InitialisationOK(QStringList{QStringLiteral("-DB")} + FOptions, FDossier))
                    Erreur = QStringLiteral("initialisation refusée");
                else
                    controleur.DemarrerControleur();
                Port = controleur.PortEcouteActif();
            } catch (const EErreur &e) {
                Erreur = e.Message;
            }
            Pret.release();
            if (Erreur.isEmpty())
                exec();
            controleur.ArreterControleur();
        }
    }

private:
    QString FDossier;
    QStringList FOptions;
};

// One scrape: GET /metrics over a fresh connection, read to the end. The size
// of the answer, or -1.
qint64 Collecte(quint16 Port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(Port);
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    qint64 taille = -1;
    if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) == 0) {
        const char requete[] = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(s, requete, sizeof requete - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof requete - 1)) {
            taille = 0;
            char tampon[65536];
            for (ssize_t n; (n = ::recv(s, tampon, sizeof tampon, 0)) > 0;)
                taille += n;
        }
    }
    if (s >= 0)
        ::close(s);
    return taille;
}

// A TCP port free on loopback now.
quint16 PortTcpLibre()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t longueur = sizeof adresse;
    quint16 port = 0;
    if (::bind(s, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&adresse), &longueur) == 0)
        port = ntohs(adresse.sin_port);
    ::close(s);
    return port;
}

struct TBorne {
    int Numero = 0;
    std::unique_ptr<QUdpSocket> Socket;
    std::vector<QByteArray> Attendu;
    std::size_t Recues = 0;
    qint64 EnvoiNs = 0;
    int Restants = 0;
};

struct TResultat {
    int Bornes = 0;
    std::size_t Mesures = 0;
    double MedianeMs = 0;
    double P99Ms = 0;
    int Erreurs = 0;
};

double Quantile(std::vector<double> Valeurs, double Q)
{
    std::sort(Valeurs.begin(), Valeurs.end());
    const auto rang = static_cast<std::size_t>(Q * static_cast<double>(Valeurs.size() - 1) + 0.5);
    return Valeurs[std::min(rang, Valeurs.size() - 1)];
}

TResultat Mesure(int Nombre, int ScansParBorne, quint16 PortControleur, quint16 PortBornes)
{
    QElapsedTimer horloge;
    horloge.start();
    std::vector<double> durees;
    int erreurs = 0;
    int actives = Nombre;
    std::vector<std::unique_ptr<TBorne>> bornes;
    QEventLoop boucle;
    for (int n = 1; n <= Nombre; ++n) {
        auto borne = std::make_unique<TBorne>();
        borne->Numero = n;
        borne->Attendu = Reponse(n);
        borne->Restants = ScansParBorne;
        borne->Socket = std::make_unique<QUdpSocket>();
        if (!borne->Socket->bind(AdresseBorne(n), PortBornes, QAbstractSocket::ShareAddress)) {
            std::fprintf(stderr, "borne %d : %s\n", n, borne->Socket->errorString().toUtf8().constData());
            std::exit(1);
        }
        TBorne *b = borne.get();
        const auto envoie = [b, &horloge, PortControleur] {
            b->Recues = 0;
            b->EnvoiNs = horloge.nsecsElapsed();
            b->Socket->writeDatagram(Code(b->Numero).toLatin1() + "\t", Boucle, PortControleur);
        };
        QObject::connect(b->Socket.get(), &QUdpSocket::readyRead, b->Socket.get(), [b, envoie, &horloge, &durees, &erreurs, &actives, &boucle] {
            while (b->Socket->hasPendingDatagrams()) {
                const QNetworkDatagram d = b->Socket->receiveDatagram();
                if (b->Restants == 0 || b->Recues >= b->Attendu.size() || d.data() != b->Attendu[b->Recues]) {
                    ++erreurs;
                    continue;
                }
                if (++b->Recues < b->Attendu.size())
                    continue;
                durees.push_back(static_cast<double>(horloge.nsecsElapsed() - b->EnvoiNs) / 1e6);
                if (--b->Restants > 0) {
                    envoie();
                } else if (--actives == 0) {
                    boucle.quit();
                }
            }
        });
        bornes.push_back(std::move(borne));
    }
    for (const auto &b : bornes) {
        b->Recues = 0;
        b->EnvoiNs = horloge.nsecsElapsed();
        b->Socket->writeDatagram(Code(b->Numero).toLatin1() + "\t", Boucle, PortControleur);
    }
    // A lost frame would stall a kiosk: the run then ends after a while.
    QTimer::singleShot(ScansParBorne * 5000 + 10000, &boucle, [&] {
        ++erreurs;
        boucle.quit();
    });
    boucle.exec();
    TResultat r;
    r.Bornes = Nombre;
    r.Mesures = durees.size();
    r.Erreurs = erreurs;
    if (!durees.empty()) {
        r.MedianeMs = Quantile(durees, 0.5);
        r.P99Ms = Quantile(durees, 0.99);
    }
    return r;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int scansSeul = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 40;
    std::vector<int> nombres{1};
    for (int i = 2; i < argc; ++i)
        if (const int n = QByteArray(argv[i]).toInt(); n > 1 && n <= BornesMax)
            nombres.push_back(n);
    if (nombres.size() == 1)
        nombres = {1, 16, 64, 256};

    QTemporaryDir dossier;
    const QString fichiers = QDir(dossier.path()).filePath(QStringLiteral("$B"));
    QDir().mkpath(fichiers);
    const QString base = QDir(fichiers).filePath(QString::fromLatin1(TDM::FichierBase));
    std::vector<TLigneArticle> articles;
    for (int n = 1; n <= *std::max_element(nombres.begin(), nombres.end()); ++n)
        articles.push_back({Code(n), QString(), QStringLiteral("ARTICLE DE LA BORNE %1").arg(n, 3, 10, QLatin1Char('0')), 2 + (n % 100) / 100.0, {}, {}, {}});
    try {
        CreeBase(base);
        EcritArticles(base, articles);
    } catch (const EErreur &e) {
        std::fprintf(stderr, "%s\n", e.Message.toUtf8().constData());
        return 1;
    }
    QUdpSocket reservation;
    reservation.bind(AdresseBorne(1), 0);
    const quint16 portBornes = reservation.localPort();
    reservation.close();
    // The controller's port too: the settings refuse 0.
    reservation.bind(Boucle, 0);
    const quint16 portControleur = reservation.localPort();
    reservation.close();
    QFile ini(dossier.filePath(QStringLiteral("Quillon_Borne.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[BORNE PRIX]\r\nTYPE DE BORNE=0\r\nPORT ECOUTE GEMPSY=" + QByteArray::number(portControleur) + "\r\nPORT EMISSION GEMPSY="
              + QByteArray::number(portBornes) + "\r\n");
    ini.close();

    // Every count of kiosks against one controller; with `PortMetriques`, the
    // controller serves its figures there and a client scrapes them every
    // second meanwhile.
    const auto passe = [&](quint16 PortMetriques, std::vector<TResultat> &Resultats) {
        QStringList options;
        if (PortMetriques != 0)
            options << QStringLiteral("--metriques") << QStringLiteral("127.0.0.1:%1").arg(PortMetriques);
        TFilControleur controleur(dossier.path(), options);
        controleur.start();
        controleur.Pret.acquire();
        if (!controleur.Erreur.isEmpty()) {
            std::fprintf(stderr, "%s\n", controleur.Erreur.toUtf8().constData());
            controleur.wait();
            return false;
        }
        std::atomic<bool> fini{false};
        std::atomic<int> collectes{0};
        std::thread collecteur([&] {
            while (PortMetriques != 0 && !fini) {
                if (Collecte(PortMetriques) > 0)
                    ++collectes;
                for (int i = 0; i < 20 && !fini; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        for (const int nombre : nombres)
            Resultats.push_back(Mesure(nombre, nombre == 1 ? scansSeul : std::max(4, scansSeul / nombre + 1), controleur.Port, portBornes));
        fini = true;
        collecteur.join();
        controleur.quit();
        controleur.wait();
        if (PortMetriques != 0)
            std::printf("(chiffres servis sur 127.0.0.1:%u, %d collectes pendant la mesure)\n", PortMetriques, collectes.load());
        return true;
    };
    const auto affiche = [](const std::vector<TResultat> &Resultats) {
        const TResultat &seul = Resultats.front();
        std::printf("%-7s %8s %12s %12s %14s %14s %8s\n", "bornes", "mesures", "mediane ms", "p99 ms", "mediane - 1", "p99 - 1", "erreurs");
        int erreurs = 0;
        for (const TResultat &r : Resultats) {
            std::printf("%-7d %8zu %12.1f %12.1f %+14.1f %+14.1f %8d\n", r.Bornes, r.Mesures, r.MedianeMs, r.P99Ms, r.MedianeMs - seul.MedianeMs,
                        r.P99Ms - seul.P99Ms, r.Erreurs);
            erreurs += r.Erreurs;
        }
        const TResultat &tous = Resultats.back();
        std::printf("%d bornes : p99 %.1f ms de plus qu'une borne seule (objectif : 20 ms au plus), rapport %.3f ; %s\n",
                    tous.Bornes, tous.P99Ms - seul.P99Ms, tous.P99Ms / seul.P99Ms, erreurs == 0 ? "aucune trame égarée" : "ERREURS");
        return erreurs;
    };

    std::vector<TResultat> resultats;
    if (!passe(0, resultats))
        return 1;
    int erreurs = affiche(resultats);

    std::printf("\nAvec les chiffres servis et collectés chaque seconde :\n");
    std::vector<TResultat> avecChiffres;
    if (!passe(PortTcpLibre(), avecChiffres))
        return 1;
    erreurs += affiche(avecChiffres);
    std::printf("%-7s %14s %14s %12s\n", "bornes", "p99 sans ms", "p99 avec ms", "ecart ms");
    for (std::size_t i = 0; i < resultats.size(); ++i)
        std::printf("%-7d %14.1f %14.1f %+12.1f\n", resultats[i].Bornes, resultats[i].P99Ms, avecChiffres[i].P99Ms, avecChiffres[i].P99Ms - resultats[i].P99Ms);

    // The figures of 1,024 kiosks, each heard and answered, scraped over HTTP.
    TMetriques metriques;
    for (int n = 0; n < static_cast<int>(TServiceBornes::BornesMax); ++n) {
        const QString adresse = QStringLiteral("10.%1.%2.%3").arg(n / 65536).arg(n / 256 % 256).arg(n % 256);
        metriques.BorneEntendue(adresse, QDateTime::currentMSecsSinceEpoch());
        metriques.ReponseTerminee(adresse, 650000000);
    }
    const quint16 portChiffres = PortTcpLibre();
    try {
        metriques.Ecoute(TPointEcoute{QStringLiteral("127.0.0.1"), portChiffres});
    } catch (const EErreur &e) {
        std::fprintf(stderr, "%s\n", e.Message.toUtf8().constData());
        return 1;
    }
    std::vector<double> durees;
    qint64 taille = 0;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer chrono;
        chrono.start();
        taille = Collecte(portChiffres);
        durees.push_back(static_cast<double>(chrono.nsecsElapsed()) / 1e6);
        if (taille <= 0)
            ++erreurs;
    }
    const double mediane = Quantile(durees, 0.5);
    const double pire = *std::max_element(durees.begin(), durees.end());
    std::printf("\nCollecte des chiffres de %zu bornes (%lld octets) : mediane %.2f ms, la plus lente %.2f ms sur 50 ; "
                "rapport a l'objectif de 50 ms : %.3f\n",
                TServiceBornes::BornesMax, static_cast<long long>(taille), mediane, pire, pire / 50.0);
    return erreurs == 0 ? 0 : 1;
}
