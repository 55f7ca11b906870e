// The time the controller itself spends on one GEMPSY scan, beyond the pauses
// the kiosk needs: the real controller and driver, the lookup in the
// 1,000,000-article database, every frame sent over loopback UDP to a socket
// standing for the kiosk, and only the pauses (400 ms after the clear screen,
// 40 ms after each line) recorded rather than slept. What is measured is thus
// the total answer time minus those pauses: the controller runs on a clock
// the benchmark moves from one due frame to the next. Goal: under 1 ms a
// scan.

#include "SondeDataModule.h"
#include "SondeControleur.h"
#include "BaseArticles.h"
#include "ControleurBorne.h"
#include "Erreur.h"
#include "HorlogeManuelle.h"
#include "Modeles.h"
#include "UDataModule.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int NombreArticles = 1000000;
constexpr int NombreCodes = 4096;

// A running GEMPSY controller on the benchmark database, answering a kiosk
// socket on loopback.
class TBanc
{
public:
    TBanc()
    {
        const QString base = BaseArticles::EnCacheOuArret(NombreArticles);
        FKiosque.bind(QHostAddress::LocalHost, 0);
        QFile ini(FDossier.filePath(QStringLiteral("Quillon_Borne.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            std::exit(1);
        // A port free at this moment: 0 is refused as a setting.
        quint16 ecoute = 0;
        {
            QUdpSocket libre;
            libre.bind(QHostAddress::LocalHost, 0);
            ecoute = libre.localPort();
        }
        ini.write("[BORNE PRIX]\r\nTYPE DE BORNE=0\r\nPORT ECOUTE GEMPSY=" + QByteArray::number(ecoute) + "\r\nPORT EMISSION GEMPSY="
                  + QByteArray::number(FKiosque.localPort()) + "\r\n");
        ini.close();

        FDataModule.Chemin_Application = FDossier.path();
        TSondeDM::Magasin(FDataModule) = CreeMagasinSQLite(base);
        Controleur = std::make_unique<TControleurBorne>(FDataModule, ModelesBornes(), FHorloge);
        Controleur->Configuration().LitParametres(FDataModule.FichierParametresBorne());
        Controleur->Configuration().Preferences = BaseArticles::Preferences();
        Controleur->DemarrerControleur();
    }

    ~TBanc()
    {
        Controleur.reset();
    }

    // Handles one datagram as the UDP server hands it on, its answer played
    // to the end by moving the clock (the steps summed in PausesMs), and
    // takes the frames off the kiosk socket (already there: sending is
    // synchronous).
    int Scanne(const QByteArray &Datagramme)
    {
        const QString kiosque = QStringLiteral("127.0.0.1");
        TSondeControleur::ReceptionTrame(*Controleur, Datagramme, kiosque);
        while (TSondeControleur::ReponseEnCours(*Controleur, kiosque)) {
            const std::optional<std::int64_t> echeance = FHorloge.ProchaineEcheanceNs();
            if (!echeance)
                break;
            const std::int64_t pas = *echeance - FHorloge.MaintenantNs();
            PausesMs += pas / Minuterie::NsParMs;
            FHorloge.Avance(std::chrono::nanoseconds(pas));
        }
        int trames = 0;
        while (FKiosque.hasPendingDatagrams()) {
            FKiosque.readDatagram(FTampon, sizeof FTampon);
            ++trames;
        }
        return trames;
    }

    std::unique_ptr<TControleurBorne> Controleur;
    long long PausesMs = 0;

private:
    THorlogeManuelle FHorloge;
    QTemporaryDir FDossier;
    TDM FDataModule;
    QUdpSocket FKiosque;
    char FTampon[8192];
};

TBanc &Banc()
{
    static TBanc banc;
    return banc;
}

std::vector<QByteArray> Datagrammes(int Genre)
{
    std::vector<QByteArray> datagrammes;
    for (long long k = 1; static_cast<int>(datagrammes.size()) < NombreCodes; ++k) {
        const int i = static_cast<int>((k * 48271) % NombreArticles);
        const int genre = i % 10;
        QString code;
        if (Genre == 0 && genre != 7 && genre != 8)
            code = BaseArticles::CodeNormal(i);
        else if (Genre == 7 && genre == 7)
            code = BaseArticles::EtiquettePoids(i / 10, 250 + i % 2000);
        else if (Genre == 8 && genre == 8)
            code = BaseArticles::EtiquettePrix(i / 10, 100 + i % 9000);
        else if (Genre == 1)
            code = QStringLiteral("1%1").arg(i, 12, 10, QLatin1Char('0')); // no such article
        if (!code.isEmpty())
            datagrammes.push_back(code.toLatin1() + "\tGEMPSY");
    }
    return datagrammes;
}

void Scan(benchmark::State &Etat, int Genre)
{
    TBanc &banc = Banc();
    const std::vector<QByteArray> datagrammes = Datagrammes(Genre);
    banc.PausesMs = 0;
    std::size_t n = 0;
    long long trames = 0;
    for (auto _ : Etat)
        trames += banc.Scanne(datagrammes[n++ % datagrammes.size()]);
    const auto iterations = static_cast<double>(Etat.iterations());
    Etat.counters["trames_par_scan"] = static_cast<double>(trames) / iterations;
    Etat.counters["pauses_ms_par_scan"] = static_cast<double>(banc.PausesMs) / iterations;
}

void ScanArticle(benchmark::State &Etat)
{
    Scan(Etat, 0);
}
void ScanEtiquettePrix(benchmark::State &Etat)
{
    Scan(Etat, 8);
}
void ScanEtiquettePoids(benchmark::State &Etat)
{
    Scan(Etat, 7);
}
void ScanArticleInconnu(benchmark::State &Etat)
{
    Scan(Etat, 1);
}

// Two empty pings: the second brings the invitation.
void Invitation(benchmark::State &Etat)
{
    TBanc &banc = Banc();
    banc.PausesMs = 0;
    long long trames = 0;
    for (auto _ : Etat) {
        trames += banc.Scanne(QByteArray());
        trames += banc.Scanne(QByteArray());
    }
    Etat.counters["trames_par_invitation"] = static_cast<double>(trames) / static_cast<double>(Etat.iterations());
}
} // namespace

BENCHMARK(ScanArticle)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanEtiquettePrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanEtiquettePoids)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanArticleInconnu)->Unit(benchmark::kMicrosecond);
BENCHMARK(Invitation)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
