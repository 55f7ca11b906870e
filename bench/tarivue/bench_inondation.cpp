// One source flooding the controller's port at full speed beside a kiosk:
// the kiosk's scans answered and their round-trip times (median and 99th
// percentile), beside the same kiosk without the flood. The SCANTECH
// controller (TControleurBorne with its UDP server, on its own thread and
// event loop, over a 100,000-article database) listens on port 9000: run it
// in a network namespace of its own, as root:
//
//   unshare -n sh -c 'ip link set lo up; build/bin/bench_tarivue_inondation [scans]'
//
// Goal: every scan of the kiosk answered during the flood, its p99 within a
// few milliseconds.

#include "BaseArticles.h"
#include "FilControleur.h"
#include "Simulateur.h"
#include "UDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int NombreArticles = 100000;

struct TMesure {
    int Envoyes = 0;
    std::vector<double> Ms; // round trips of the scans answered
    long long Inondation = 0;
};

double Centile(std::vector<double> Valeurs, double Rang)
{
    if (Valeurs.empty())
        return 0;
    std::sort(Valeurs.begin(), Valeurs.end());
    return Valeurs[std::min(Valeurs.size() - 1, static_cast<std::size_t>(Rang * static_cast<double>(Valeurs.size())))];
}

// `Scans` scans of the kiosk, one after the other, each waiting up to a
// second for its frame; with `Inonde`, a thread sends scans from 127.0.0.2
// to port 9000 as fast as it can meanwhile.
TMesure Mesure(TBorneSimulee &Borne, int Scans, bool Inonde)
{
    TMesure mesure;
    std::atomic<bool> fin{false};
    std::atomic<long long> envoyes{0};
    std::thread inondation;
    if (Inonde) {
        inondation = std::thread([&] {
            const int prise = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in de{};
            de.sin_family = AF_INET;
            ::inet_pton(AF_INET, "127.0.0.2", &de.sin_addr);
            ::bind(prise, reinterpret_cast<const sockaddr *>(&de), sizeof de);
            sockaddr_in vers{};
            vers.sin_family = AF_INET;
            vers.sin_port = htons(TBorneSCANTECH::Port);
            ::inet_pton(AF_INET, "127.0.0.1", &vers.sin_addr);
            const QByteArray scan = "F" + BaseArticles::CodeNormal(12).toLatin1() + "\r";
            while (!fin) {
                ::sendto(prise, scan.constData(), static_cast<std::size_t>(scan.size()), 0, reinterpret_cast<const sockaddr *>(&vers), sizeof vers);
                ++envoyes;
            }
            ::close(prise);
        });
        // The flood under way first.
        while (envoyes < 20000)
            std::this_thread::yield();
    }
    for (int i = 0; i < Scans; ++i) {
        const QByteArray scan = "F" + BaseArticles::CodeNormal((i * 48271) % NombreArticles).toLatin1() + "\r";
        QElapsedTimer chrono;
        chrono.start();
        Borne.Envoie(scan, QHostAddress(QStringLiteral("127.0.0.1")), TBorneSCANTECH::Port);
        ++mesure.Envoyes;
        if (Borne.Recoit(1000, 1).size() == 1)
            mesure.Ms.push_back(static_cast<double>(chrono.nsecsElapsed()) / 1e6);
    }
    fin = true;
    if (inondation.joinable())
        inondation.join();
    mesure.Inondation = envoyes;
    // What the flood left queued is answered before the next measure.
    Borne.Recoit(200);
    return mesure;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int scans = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const QString base = BaseArticles::EnCacheOuArret(NombreArticles);
    QTemporaryDir dossier;
    QFile::link(base, QDir(dossier.path()).filePath(QString::fromLatin1(TDM::FichierBase)));
    TBorneSimulee borne;
    borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.3")), 0);
    TFilControleur controleur(dossier.path(), borne.PortLocal());
    controleur.start();
    controleur.Pret.acquire();
    if (!controleur.Erreur.isEmpty()) {
        std::fprintf(stderr, "%s\n", controleur.Erreur.toLocal8Bit().constData());
        controleur.wait();
        return 1;
    }
    std::printf("| one source | kiosk scans answered | p50 | p99 | flood datagrams sent |\n|---|---|---|---|---|\n");
    for (const bool inonde : {false, true}) {
        const TMesure m = Mesure(borne, scans, inonde);
        std::printf("| %s | %zu / %d | %.2f ms | %.2f ms | %lld |\n", inonde ? "flooding" : "quiet", m.Ms.size(), m.Envoyes, Centile(m.Ms, 0.5),
                    Centile(m.Ms, 0.99), m.Inondation);
    }
    controleur.quit();
    controleur.wait();
    return 0;
}
