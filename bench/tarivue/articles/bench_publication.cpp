// Prices published while a kiosk scans: tarivue-articles importe updates all
// 1,000,000 articles of the live base (label and prices) while a SCANTECH
// kiosk scans every 20 ms through the controller (TControleurBorne on its own
// thread and event loop). Every scan's wait (from the datagram sent to the
// frame received) is measured, and every answer checked: the old article
// before the import's commit, the new one after it, never a mix. Beside it,
// in the same run, the scans with no import (their floor) and the same
// import with no kiosk scanning.
//   bench_tarivue_publication [tarivue-articles]
// Run it alone in a network namespace of its own (it binds port 9000):
//   bench/tarivue/articles/run.sh publication

#include "BaseArticles.h"
#include "Erreur.h"
#include "FilControleur.h"
#include "Simulateur.h"
#include "UDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int NombreArticles = 1000000;
constexpr int IntervalleMs = 20;

// The ordinary articles (neither weight nor price label, no promotion), whose
// frame shows the label and PVTTC.
std::vector<int> ArticlesScannes()
{
    std::vector<int> indices;
    for (long long k = 1; indices.size() < 4096; ++k) {
        const int i = static_cast<int>((k * 48271) % NombreArticles);
        if (i % 10 != 7 && i % 10 != 8 && i % 5 != 0)
            indices.push_back(i);
    }
    return indices;
}

// The price update: every article of the base, its label "NOUVEAU i"
// and its price 100 more than the base's (0.50 to 50.49).
void EcritMiseAJour(const QString &Chemin)
{
    QFile fichier(Chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        throw EErreur(QStringLiteral("Impossible d'écrire %1").arg(Chemin));
    QByteArray tampon = "CODEEAN;CODEINTERNE;LIBELLE;PVTTC;PROMODU;PROMOAU;PROMOTTC\n";
    for (int i = 0; i < NombreArticles; ++i) {
        const int genre = i % 10;
        const QString code = genre == 7 ? BaseArticles::CodePoids(i / 10) : genre == 8 ? BaseArticles::CodePrix(i / 10)
                                                                                       : BaseArticles::CodeNormal(i);
        const double prix = 100.5 + (i % 5000) / 100.0;
        tampon += code.toLatin1() + ';' + BaseArticles::CodeInterne(i).toLatin1() + ";NOUVEAU " + QByteArray::number(i) + ';'
            + QByteArray::number(prix, 'f', 2);
        tampon += i % 5 == 0 ? ";2026-01-01;2026-12-31 23:59:59;" + QByteArray::number(prix * 0.8, 'f', 2) + '\n' : QByteArray(";;;\n");
        if (tampon.size() > (1 << 20)) {
            fichier.write(tampon);
            tampon.clear();
        }
    }
    fichier.write(tampon);
}

// A fresh copy of the benchmark database as a dossier's base.
QString CopieBase(const QTemporaryDir &Dossier, const QString &Nom)
{
    const QString dossier = QDir(Dossier.path()).filePath(Nom);
    QDir().mkpath(dossier);
    const QString base = QDir(dossier).filePath(QString::fromLatin1(TDM::FichierBase));
    if (!QFile::copy(BaseArticles::EnCache(NombreArticles), base))
        throw EErreur(QStringLiteral("Impossible de copier la base dans %1").arg(dossier));
    return dossier;
}

QProcess *LanceImport(const QString &Outil, const QString &Dossier, const QString &Csv)
{
    auto *import = new QProcess;
    import->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    import->setStandardOutputFile(QProcess::nullDevice());
    import->start(Outil, {QStringLiteral("importe"), Dossier, Csv});
    if (!import->waitForStarted())
        throw EErreur(QStringLiteral("Impossible de lancer %1").arg(Outil));
    return import;
}

struct TScans {
    std::vector<double> Attentes;                  // ms
    std::vector<std::pair<double, double>> Lentes; // over 50 ms: when (s since the phase began), how long (ms)
    int SansReponse = 0;
    int Melanges = 0;            // a label of one state with the price of the other
    int AnciensApresNouveau = 0; // an old article after a new one
    int Anciens = 0;
    int Nouveaux = 0;
    double DernierAncien = 0; // s since the phase began
};

double Centile(std::vector<double> Valeurs, double Part)
{
    if (Valeurs.empty())
        return 0;
    std::sort(Valeurs.begin(), Valeurs.end());
    return Valeurs[std::min(Valeurs.size() - 1, static_cast<std::size_t>(Part * static_cast<double>(Valeurs.size())))];
}

// One scan every 20 ms until `Fin` says so; each answer judged.
template <typename F>
TScans Scanne(TBorneSimulee &Borne, const std::vector<int> &Indices, std::size_t &Suivant, F Fin)
{
    TScans scans;
    QElapsedTimer horloge;
    horloge.start();
    qint64 prochain = 0;
    while (!Fin()) {
        const qint64 attente = prochain - horloge.elapsed();
        if (attente > 0)
            QThread::msleep(static_cast<unsigned long>(attente));
        prochain = horloge.elapsed() + IntervalleMs;
        const int i = Indices[Suivant++ % Indices.size()];
        QElapsedTimer chrono;
        chrono.start();
        Borne.Envoie("F" + BaseArticles::CodeNormal(i).toLatin1() + "\r", QHostAddress(QStringLiteral("127.0.0.1")), TBorneSCANTECH::Port);
        const std::vector<TTrameRecue> trames = Borne.Recoit(5000, 1);
        scans.Attentes.push_back(static_cast<double>(chrono.nsecsElapsed()) / 1e6);
        if (scans.Attentes.back() > 50)
            scans.Lentes.emplace_back(static_cast<double>(horloge.elapsed()) / 1000.0, scans.Attentes.back());
        if (trames.empty()) {
            ++scans.SansReponse;
            continue;
        }
        const QByteArray &trame = trames[0].Octets;
        const bool libelleNouveau = trame.contains("NOUVEAU " + QByteArray::number(i));
        const bool libelleAncien = trame.contains("ARTICLE " + QByteArray::number(i));
        const double ancien = 0.5 + (i % 5000) / 100.0;
        const bool prixNouveau = trame.contains(QByteArray::number(ancien + 100, 'f', 2));
        const bool prixAncien = !prixNouveau && trame.contains(QByteArray::number(ancien, 'f', 2));
        if (libelleNouveau && prixNouveau) {
            ++scans.Nouveaux;
        } else if (libelleAncien && prixAncien) {
            ++scans.Anciens;
            scans.DernierAncien = static_cast<double>(horloge.elapsed()) / 1000.0;
            if (scans.Nouveaux > 0)
                ++scans.AnciensApresNouveau;
        } else {
            ++scans.Melanges;
            std::fprintf(stderr, "réponse mélangée pour l'article %d : %s\n", i, trame.toHex(' ').constData());
        }
    }
    return scans;
}

void Ligne(const char *Quoi, const TScans &s)
{
    std::printf("%-26s %7zu %9.2f %9.2f %9.2f %8zu %8d %8d %8d %8d\n", Quoi, s.Attentes.size(), Centile(s.Attentes, 0.5), Centile(s.Attentes, 0.99),
                s.Attentes.empty() ? 0.0 : *std::max_element(s.Attentes.begin(), s.Attentes.end()), s.Lentes.size(), s.SansReponse, s.Melanges,
                s.AnciensApresNouveau, s.Nouveaux);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString outil = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarivue-articles"));
    BaseArticles::EnCacheOuArret(NombreArticles);
    try {
        QTemporaryDir dossier;
        const QString csv = QDir(dossier.path()).filePath(QStringLiteral("prix.csv"));
        EcritMiseAJour(csv);

        // The same import with no kiosk scanning.
        const QString seul = CopieBase(dossier, QStringLiteral("seul"));
        QElapsedTimer chrono;
        chrono.start();
        std::unique_ptr<QProcess> import(LanceImport(outil, seul, csv));
        import->waitForFinished(-1);
        const double dureeSeule = static_cast<double>(chrono.elapsed()) / 1000.0;
        if (import->exitStatus() != QProcess::NormalExit || import->exitCode() != 0)
            throw EErreur(QStringLiteral("l'import sans borne a échoué"));

        const QString vivant = CopieBase(dossier, QStringLiteral("vivant"));
        TBorneSimulee borne;
        borne.Ouvre(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        TFilControleur controleur(vivant, borne.PortLocal());
        controleur.start();
        controleur.Pret.acquire();
        if (!controleur.Erreur.isEmpty()) {
            controleur.wait();
            throw EErreur(controleur.Erreur);
        }
        const std::vector<int> indices = ArticlesScannes();
        std::size_t suivant = 0;

        // The floor: the same kiosk with no import, 10 s.
        QElapsedTimer plancher;
        plancher.start();
        const TScans sansImport = Scanne(borne, indices, suivant, [&] { return plancher.elapsed() >= 10000; });

        chrono.restart();
        import.reset(LanceImport(outil, vivant, csv));
        const TScans pendant = Scanne(borne, indices, suivant, [&] { return import->waitForFinished(0) || import->state() == QProcess::NotRunning; });
        const double dureeVivante = static_cast<double>(chrono.elapsed()) / 1000.0;
        const bool reussi = import->exitStatus() == QProcess::NormalExit && import->exitCode() == 0;
        // After the commit: every scan must show the new article.
        QElapsedTimer apres;
        apres.start();
        const TScans ensuite = Scanne(borne, indices, suivant, [&] { return apres.elapsed() >= 2000; });
        controleur.quit();
        controleur.wait();

        std::printf("Publication de %d articles dans la base vivante, une borne SCANTECH scannant toutes les %d ms\n", NombreArticles, IntervalleMs);
        std::printf("%-26s %7s %9s %9s %9s %8s %8s %8s %8s %8s\n", "scans", "nombre", "médiane", "p99", "max (ms)", "> 50 ms", "sans rép",
                    "mélangés", "anc/nouv", "nouveaux");
        Ligne("sans import (plancher)", sansImport);
        Ligne("pendant l'import", pendant);
        Ligne("après l'import (2 s)", ensuite);
        const double maxPendant = pendant.Attentes.empty() ? 0 : *std::max_element(pendant.Attentes.begin(), pendant.Attentes.end());
        const double maxPlancher = sansImport.Attentes.empty() ? 0 : *std::max_element(sansImport.Attentes.begin(), sansImport.Attentes.end());
        for (const auto &[quand, duree] : pendant.Lentes)
            std::printf("  scan lent pendant l'import : %.2f ms à %.2f s\n", duree, quand);
        for (const auto &[quand, duree] : ensuite.Lentes)
            std::printf("  scan lent après l'import : %.2f ms à %.2f s\n", duree, quand);
        std::printf("dernier ancien article vu à %.2f s de l'import ; import : %.2f s avec la borne, %.2f s sans borne (rapport %.2f) ; %s\n",
                    pendant.DernierAncien, dureeVivante, dureeSeule, dureeSeule > 0 ? dureeVivante / dureeSeule : 0.0, reussi ? "réussi" : "ÉCHOUÉ");
        std::printf("plus longue attente d'un scan pendant l'import : %.2f ms (objectif : au plus 50), plancher sans import : %.2f ms\n", maxPendant,
                    maxPlancher);
        const bool bon = reussi && maxPendant <= 50 && pendant.SansReponse == 0 && pendant.Melanges == 0 && pendant.AnciensApresNouveau == 0
            && ensuite.Anciens == 0 && ensuite.SansReponse == 0;
        std::printf("%s\n", bon ? "objectif tenu" : "OBJECTIF MANQUÉ");
        return bon ? 0 : 1;
    } catch (const EErreur &e) {
        std::fprintf(stderr, "%s\n", e.Message.toUtf8().constData());
        return 1;
    }
}
