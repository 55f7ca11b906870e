// The controller's figures read by the real monitoring server: Debian's
// prometheus, started on loopback with a temporary configuration and
// database, scrapes the controller every second; after a few scans its own
// query API gives the values of the controller's series. The server also
// loads the alert rules of the documentation, which it refuses to start
// without when they do not parse.

#include "Installation.h"
#include "Ports.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace
{
const QString CodeConnu = QStringLiteral("1417620422003");

QByteArray Recupere(const QUrl &Url, int *Statut = nullptr)
{
    QNetworkAccessManager acces;
    std::unique_ptr<QNetworkReply> reponse(acces.get(QNetworkRequest(Url)));
    QDeadlineTimer limite(5000);
    while (!reponse->isFinished() && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (Statut != nullptr)
        *Statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reponse->readAll();
}

// The monitoring server, on its own loopback port, its database in a
// temporary folder, scraping `Cible` every second.
class TPrometheus
{
public:
    TPrometheus(const QString &Executable, quint16 Port, const QString &Cible)
        : FPort(Port)
    {
        const QString configuration = FDossier.filePath(QStringLiteral("prometheus.yml"));
        QFile f(configuration);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral("global:\n"
                               "  scrape_interval: 1s\n"
                               "  evaluation_interval: 1s\n"
                               "rule_files:\n"
                               "  - '%1'\n"
                               "scrape_configs:\n"
                               "  - job_name: tarivue\n"
                               "    static_configs:\n"
                               "      - targets: ['%2']\n"
                               "        labels:\n"
                               "          magasin: 'essai'\n")
                    .arg(QStringLiteral(QUILLON_SOURCE_DIR "/docs/prometheus/tarivue-alertes.yml"), Cible)
                    .toUtf8());
        f.close();
        FProcessus.setProcessChannelMode(QProcess::MergedChannels);
        FProcessus.start(Executable, {QStringLiteral("--config.file=") + configuration, QStringLiteral("--storage.tsdb.path=") + FDossier.filePath(QStringLiteral("donnees")), QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(Port), QStringLiteral("--log.level=warn")});
        FProcessus.waitForStarted(10000);
    }
    ~TPrometheus()
    {
        FProcessus.terminate();
        if (!FProcessus.waitForFinished(10000))
            FProcessus.kill();
        FProcessus.waitForFinished(5000);
    }

    // Ready to answer queries, or ended (false, with its output in Sortie).
    bool AttendPret()
    {
        QDeadlineTimer limite(60000);
        while (!limite.hasExpired() && FProcessus.state() == QProcess::Running) {
            int statut = 0;
            Recupere(QUrl(QStringLiteral("http://127.0.0.1:%1/-/ready").arg(FPort)), &statut);
            if (statut == 200)
                return true;
            FProcessus.waitForFinished(200);
        }
        return false;
    }
    QString Sortie() { return FProcessus.errorString() + QLatin1Char('\n') + QString::fromUtf8(FProcessus.readAll()); }

    // The value of an instant query's one series, as the API writes it
    // ("3"), or what the API answered instead.
    QString Valeur(const QString &Requete)
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(FPort));
        QUrlQuery parametres;
        parametres.addQueryItem(QStringLiteral("query"), Requete);
        url.setQuery(parametres);
        const QByteArray corps = Recupere(url);
        const QJsonObject reponse = QJsonDocument::fromJson(corps).object();
        const QJsonArray series = reponse[QStringLiteral("data")].toObject()[QStringLiteral("result")].toArray();
        if (reponse[QStringLiteral("status")].toString() != QLatin1String("success") || series.size() != 1)
            return QString::fromUtf8(corps);
        return series[0].toObject()[QStringLiteral("value")].toArray()[1].toString();
    }

private:
    QTemporaryDir FDossier;
    quint16 FPort;
    QProcess FProcessus;
};

TEST(PrometheusE2E, SeriesDuControleurLuesParLeServeur)
{
    const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    if (prometheus.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "prometheus est absent (paquet prometheus, installé par scripts/dependances.sh)";
        GTEST_SKIP() << "prometheus est absent : installez le paquet prometheus (scripts/dependances.sh)";
    }

    const auto portMetriques = PortTcpReserve();
    const auto portServeur = PortTcpReserve();
    ASSERT_TRUE(portMetriques && portServeur);
    TBancEssai banc(TOptionsBanc().Modele(TModeleE2E::WINDOWSCE).Articles({{CodeConnu, {}, QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}}}));
    const QString metriques = QStringLiteral("127.0.0.1:%1").arg(portMetriques->Port());
    ASSERT_TRUE(banc.Demarre(banc.Tarivue.DefautArguments() << QStringLiteral("--metriques") << metriques));

    TPrometheus serveur(prometheus, portServeur->Port(), metriques);
    ASSERT_TRUE(serveur.AttendPret()) << serveur.Sortie().toStdString();

    // Two articles found, one unknown code; every answer in full.
    for (const QString &code : {CodeConnu, QStringLiteral("1234567890128"), CodeConnu})
        EXPECT_FALSE(banc.Envoie(code.toLatin1() + '\t', 20, 1500).empty()) << code.toStdString();

    const QString inconnus = QStringLiteral("tarivue_codes_inconnus_total{job=\"tarivue\"}");
    const QString reponses = QStringLiteral("tarivue_borne_reponses_total{borne=\"127.0.0.2\",magasin=\"essai\"}");
    QString valeurInconnus;
    QString valeurReponses;
    QDeadlineTimer limite(60000);
    while (!limite.hasExpired() && (valeurInconnus != QLatin1String("1") || valeurReponses != QLatin1String("3"))) {
        valeurInconnus = serveur.Valeur(inconnus);
        valeurReponses = serveur.Valeur(reponses);
        QDeadlineTimer pause(500);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(valeurInconnus, QStringLiteral("1"));
    EXPECT_EQ(valeurReponses, QStringLiteral("3"));
    EXPECT_EQ(serveur.Valeur(QStringLiteral("up{job=\"tarivue\"}")), QStringLiteral("1"));
    EXPECT_EQ(banc.Tarivue.Arrete(), 0);
}
} // namespace
