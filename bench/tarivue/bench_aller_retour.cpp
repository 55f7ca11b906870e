// The SCANTECH scan round trip over loopback: a simulated kiosk sends a code
// to the controller (TControleurBorne with its UDP server, on its own thread
// and event loop, over the 1,000,000-article database) and waits for the
// display frame; beside it, the same kiosk code against a bare UDP echo on
// the same kind of thread and event loop. Goal: the round trip within twice
// the bare echo.

#include "SondeControleur.h"
#include "BaseArticles.h"
#include "Erreur.h"
#include "Modeles.h"
#include "FilControleur.h"
#include "Simulateur.h"
#include "UDataModule.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int NombreArticles = 1000000;
const QHostAddress Boucle(QStringLiteral("127.0.0.1"));

// Echoes every datagram to its sender, from its own event loop. Given a
// database, it first runs a bare prepared SELECT of the code's digits and
// answers with the label: the least a controller must do per scan.
class TFilEcho final : public QThread
{
public:
    explicit TFilEcho(QString Base = QString())
        : FBase(std::move(Base))
    {
    }
    quint16 Port = 0;
    QSemaphore Pret;

protected:
    void run() override
    {
        sqlite3 *base = nullptr;
        sqlite3_stmt *requete = nullptr;
        if (!FBase.isEmpty()) {
            sqlite3_open_v2(QFile::encodeName(FBase).constData(), &base, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            sqlite3_prepare_v2(base, "SELECT LIBELLE, PVTTC, PROMODU, PROMOAU, PROMOTTC FROM ARTICLE WHERE CODEEAN = ?1", -1, &requete, nullptr);
        }
        QUdpSocket socket;
        socket.bind(Boucle, 0);
        Port = socket.localPort();
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&socket, requete] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                QByteArray reponse = d.data();
                if (requete != nullptr) {
                    const QByteArray code = reponse.mid(1, reponse.size() - 2); // "F" code CR
                    sqlite3_bind_text(requete, 1, code.constData(), static_cast<int>(code.size()), SQLITE_STATIC);
                    if (sqlite3_step(requete) == SQLITE_ROW)
                        reponse = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(requete, 0)));
                    sqlite3_reset(requete);
                }
                socket.writeDatagram(reponse, d.senderAddress(), static_cast<quint16>(d.senderPort()));
            }
        });
        Pret.release();
        exec();
        sqlite3_finalize(requete);
        sqlite3_close_v2(base);
    }

private:
    QString FBase;
};

// The kiosk's side, the same for both: send, wait for one frame.
void AllerRetour(benchmark::State &Etat, TBorneSimulee &Borne, quint16 Port, const std::vector<QByteArray> &Datagrammes)
{
    std::size_t n = 0;
    for (auto _ : Etat) {
        Borne.Envoie(Datagrammes[n++ % Datagrammes.size()], Boucle, Port);
        if (Borne.Recoit(5000, 1).size() != 1) {
            Etat.SkipWithError("pas de réponse");
            return;
        }
    }
}

std::vector<QByteArray> Scans(int Articles = NombreArticles)
{
    std::vector<QByteArray> scans;
    for (long long k = 1; scans.size() < 4096; ++k) {
        const int i = static_cast<int>((k * 48271) % Articles);
        if (i % 10 != 7 && i % 10 != 8)
            scans.push_back("F" + BaseArticles::CodeNormal(i).toLatin1() + "\r");
    }
    return scans;
}

void EchoNu(benchmark::State &Etat)
{
    TFilEcho echo;
    echo.start();
    echo.Pret.acquire();
    TBorneSimulee borne;
    borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.3")), 0);
    AllerRetour(Etat, borne, echo.Port, Scans());
    echo.quit();
    echo.wait();
}

void EchoAvecSelectNu(benchmark::State &Etat)
{
    TFilEcho echo(BaseArticles::EnCache(static_cast<int>(Etat.range(0))));
    echo.start();
    echo.Pret.acquire();
    TBorneSimulee borne;
    borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.3")), 0);
    AllerRetour(Etat, borne, echo.Port, Scans(static_cast<int>(Etat.range(0))));
    echo.quit();
    echo.wait();
}

void AllerRetourSCANTECH(benchmark::State &Etat)
{
    QTemporaryDir dossier;
    QFile::link(BaseArticles::EnCache(static_cast<int>(Etat.range(0))), QDir(dossier.path()).filePath(QString::fromLatin1(TDM::FichierBase)));
    // The controller holds port 9000 alone: its driver answers the kiosk's
    // own port.
    TBorneSimulee borne;
    borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    TFilControleur controleur(dossier.path(), borne.PortLocal());
    controleur.start();
    controleur.Pret.acquire();
    if (!controleur.Erreur.isEmpty())
        Etat.SkipWithError(controleur.Erreur.toUtf8().constData());
    else
        AllerRetour(Etat, borne, TBorneSCANTECH::Port, Scans(static_cast<int>(Etat.range(0))));
    controleur.quit();
    controleur.wait();
}
// The controller's handling of one scan alone, on the calling thread: what
// the round trip adds to the echo.
void TraitementScanSCANTECH(benchmark::State &Etat)
{
    QTemporaryDir dossier;
    QFile::link(BaseArticles::EnCache(static_cast<int>(Etat.range(0))), QDir(dossier.path()).filePath(QString::fromLatin1(TDM::FichierBase)));
    TDM dm;
    dm.Chemin_Application = dossier.path();
    dm.Chemin_Fichiers = dossier.path();
    TBorneSimulee borne;
    TControleurBorne controleur(dm, ModelesBanc([&borne] { return borne.PortLocal(); }));
    controleur.Configuration().TypeDeBorne = BorneSCANTECH;
    controleur.Configuration().Preferences = BaseArticles::Preferences();
    try {
        borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        dm.OuvreBase();
        controleur.DemarrerControleur();
    } catch (const EErreur &e) {
        Etat.SkipWithError(e.Message.toUtf8().constData());
        return;
    }
    const std::vector<QByteArray> scans = Scans(static_cast<int>(Etat.range(0)));
    const QString emetteur = QStringLiteral("127.0.0.2");
    std::size_t n = 0;
    for (auto _ : Etat) {
        TSondeControleur::ReceptionTrame(controleur, scans[n++ % scans.size()], emetteur);
        if (borne.Recoit(5000, 1).size() != 1) {
            Etat.SkipWithError("pas de réponse");
            break;
        }
    }
    controleur.ArreterControleur();
}
} // namespace

BENCHMARK(EchoNu)->UseRealTime();
BENCHMARK(EchoAvecSelectNu)->Arg(NombreArticles)->Arg(1000)->UseRealTime();
BENCHMARK(AllerRetourSCANTECH)->Arg(NombreArticles)->Arg(1000)->UseRealTime();
BENCHMARK(TraitementScanSCANTECH)->Arg(NombreArticles)->Arg(1000)->UseRealTime();

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    BaseArticles::EnCacheOuArret(NombreArticles);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
