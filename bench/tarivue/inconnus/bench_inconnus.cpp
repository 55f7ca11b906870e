// A flood of distinct unknown codes, as anything that reaches the port can
// send them: the controller's writer of unknown codes fed at full speed on
// its own event loop for a while (60 s unless a number of seconds is given).
// Prints the codes kept and refused, the file's size and its log's, the
// resident memory before, at most during the flood and once all is written,
// and the longest turn of the event loop (what a kiosk's answer could wait).
// Goals: the file within a few MB whatever the flood's length, the memory
// back near where it started, no turn of the loop above 50 ms.

#include "CodesInconnus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
long RssKo()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &ligne : f.readAll().split('\n'))
        if (ligne.startsWith("VmRSS:"))
            return ligne.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int secondes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    QTemporaryDir dossier;
    const QString chemin = CheminCodesInconnus(dossier.filePath(QStringLiteral("QUILLON_FICHIERS.db")));
    const long rssAvant = RssKo();
    qint64 envoyes = 0;
    qint64 tourMaxNs = 0;
    qint64 tours = 0;
    qint64 toursLents = 0; // above 20 ms
    long rssPendant = 0;
    long rssApres = 0;
    {
        TCodesInconnus codes(chemin, [](const QString &Texte) { std::fprintf(stderr, "%s\n", Texte.toUtf8().constData()); });
        QElapsedTimer duree;
        duree.start();
        while (duree.elapsed() < secondes * 1000LL) {
            // What a kiosk on the network can send: long distinct codes, one
            // in ten of them kept (32 digits), the rest refused (8,192).
            for (int i = 0; i < 50; ++i, ++envoyes)
                codes.Enregistre(envoyes % 10 == 0 ? QStringLiteral("%1").arg(envoyes, 32, 10, QLatin1Char('0'))
                                                   : QString::number(envoyes).repeated(8192 / 8).left(8192));
            QElapsedTimer tour;
            tour.start();
            QCoreApplication::processEvents();
            tourMaxNs = std::max(tourMaxNs, tour.nsecsElapsed());
            ++tours;
            toursLents += tour.nsecsElapsed() > 20000000 ? 1 : 0;
            if (envoyes % 50000 == 0)
                rssPendant = std::max(rssPendant, RssKo());
        }
        codes.Ecrit();
        rssApres = RssKo();
        std::printf("codes envoyés : %lld en %d s (%lld/s), gardés : %lld, écartés : %lld, oubliés : %lld\n", static_cast<long long>(envoyes), secondes,
                    static_cast<long long>(envoyes / secondes), static_cast<long long>(codes.Enregistres()), static_cast<long long>(codes.Ecartes()),
                    static_cast<long long>(codes.Oublies()));
    }
    std::printf("fichier : %lld octets, journal : %lld octets\n", static_cast<long long>(QFileInfo(chemin).size()),
                static_cast<long long>(QFileInfo(chemin + QStringLiteral("-wal")).size()));
    std::printf("mémoire résidente : %ld Ko avant, %ld Ko au plus pendant l'inondation, %ld Ko après (tout écrit)\n", rssAvant, rssPendant, rssApres);
    std::printf("tour de boucle le plus long : %.1f ms ; %lld tours sur %lld au-dessus de 20 ms\n", static_cast<double>(tourMaxNs) / 1e6,
                static_cast<long long>(toursLents), static_cast<long long>(tours));
    return 0;
}
