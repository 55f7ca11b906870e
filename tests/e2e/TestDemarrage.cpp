// Starting the real controller on a faulty installation: a clear message and
// the right exit code, never a crash.

#include "Installation.h"
#include "Ports.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// A GEMPSY kiosk on ports reserved for the test, so that these tests need no
// fixed port. No kiosk talks to these controllers.
struct TPortsReserves {
    TPortReserve Ecoute;
    TPortReserve Emission;
};

std::unique_ptr<TPortsReserves> ParametresPortsLibres(const TInstallation &Installation)
{
    auto ports = std::make_unique<TPortsReserves>();
    Installation.EcritParametresBorne(0, {{QStringLiteral("PORT ECOUTE GEMPSY"), QString::number(ports->Ecoute.Port())}, {QStringLiteral("PORT EMISSION GEMPSY"), QString::number(ports->Emission.Port())}});
    return ports;
}

const QString MessageDemarrage = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ");

TEST(DemarrageE2E, SansCodeDossierLeProgrammeSArreteAvecUnMessage)
{
    TInstallation installation;
    for (const QStringList &arguments : {QStringList{QStringLiteral("-A")}, QStringList{QStringLiteral("-D"), QStringLiteral("-T")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        TTarivue tarivue(installation);
        tarivue.Lance(arguments);
        EXPECT_EQ(tarivue.AttendFin(), 1);
        EXPECT_TRUE(tarivue.ErreurStandard().contains(QStringLiteral("Veuillez renseigner le code du dossier -> -DCODE_DOSSIER")))
            << tarivue.ErreurStandard().toStdString();
    }
}

TEST(DemarrageE2E, DossierIntrouvableTermineAvecLeCode1)
{
    TInstallation installation(QStringLiteral("001"));
    const auto ports = ParametresPortsLibres(installation);
    TTarivue tarivue(installation);
    tarivue.Lance({QStringLiteral("-D002"), QStringLiteral("-A")});
    EXPECT_EQ(tarivue.AttendFin(), 1);
    const QString erreur = tarivue.ErreurStandard();
    EXPECT_TRUE(erreur.contains(QStringLiteral("Impossible d'initialiser le contrôleur de prix -> "))) << erreur.toStdString();
    EXPECT_TRUE(erreur.contains(QStringLiteral("$002"))) << erreur.toStdString();
    EXPECT_FALSE(erreur.contains(QStringLiteral("Activation UDP OK"))) << erreur.toStdString();
}

// The dossier path names a file, not a folder (a mistake root cannot
// bypass, unlike missing rights).
TEST(DemarrageE2E, DossierQuiEstUnFichierTermineAvecLeCode1)
{
    TInstallation installation;
    const auto ports = ParametresPortsLibres(installation);
    ASSERT_TRUE(QDir(installation.CheminFichiers()).removeRecursively());
    TInstallation::EcritFichier(installation.CheminFichiers(), "pas un dossier");
    TTarivue tarivue(installation);
    tarivue.Lance(tarivue.DefautArguments());
    EXPECT_EQ(tarivue.AttendFin(), 1);
    EXPECT_TRUE(tarivue.ErreurStandard().contains(QStringLiteral("Impossible d'initialiser le contrôleur de prix -> ")))
        << tarivue.ErreurStandard().toStdString();
}

// The database at start: each fault is told with its real reason, and the
// program keeps running (stopped) until it is told to end.
TEST(DemarrageE2E, BaseDefectueuseDonneLAvertissementAvecLaRaison)
{
    const struct {
        const char *Cas;
        std::function<void(const TInstallation &)> Prepare;
        QString Raison;
    } cas[] = {
        {"base absente", [](const TInstallation &) {}, QStringLiteral("est introuvable")},
        {"fichier qui n'est pas une base",
         [](const TInstallation &i) { TInstallation::EcritFichier(i.CheminBase(), QByteArray(4096, 'x')); },
         QStringLiteral("file is not a database")},
        {"base sans table ARTICLE",
         [](const TInstallation &i) {
             sqlite3 *base = nullptr;
             sqlite3_open(QFile::encodeName(i.CheminBase()).constData(), &base);
             sqlite3_exec(base, "CREATE TABLE AUTRE (X)", nullptr, nullptr, nullptr);
             sqlite3_close(base);
         },
         QStringLiteral("no such table: ARTICLE")},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Cas);
        TInstallation installation;
        const auto ports = ParametresPortsLibres(installation);
        c.Prepare(installation);
        TTarivue tarivue(installation);
        tarivue.Lance(tarivue.DefautArguments());
        EXPECT_TRUE(tarivue.AttendTexte(MessageDemarrage)) << tarivue.ErreurStandard().toStdString();
        EXPECT_TRUE(tarivue.AttendTexte(c.Raison)) << tarivue.ErreurStandard().toStdString();
        EXPECT_FALSE(tarivue.ErreurStandard().contains(QStringLiteral("Activation UDP OK")));
        EXPECT_EQ(tarivue.Arrete(), CodeApresEchecDuDemarrage()) << tarivue.ErreurStandard().toStdString();
    }
}

// Another program holds the database locked while the controller starts with
// "-A": the start is told as locked, retried every few seconds with one
// history line a minute, and succeeds once the lock is released.
TEST(DemarrageE2E, BaseVerrouilleeAuDemarrageEstReessayee)
{
    TInstallation installation;
    const auto ports = ParametresPortsLibres(installation);
    installation.CreeBase({{QStringLiteral("2000000000015"), {}, QStringLiteral("ARTICLE ESSAI"), 2.49, {}, {}, {}}});
    sqlite3 *verrou = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(installation.CheminBase()).constData(), &verrou), SQLITE_OK);
    // In write-ahead-log mode, as tarivue-articles leaves the base, no writer
    // keeps readers out: a program of the suite writing with a rollback
    // journal does.
    ASSERT_EQ(sqlite3_exec(verrou, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(verrou, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    TTarivue tarivue(installation);
    tarivue.Lance(tarivue.DefautArguments());
    const QString verrouillee = QStringLiteral("est verrouillée par un autre programme : database is locked");
    EXPECT_TRUE(tarivue.AttendTexte(MessageDemarrage)) << tarivue.ErreurStandard().toStdString();
    EXPECT_TRUE(tarivue.AttendTexte(verrouillee)) << tarivue.ErreurStandard().toStdString();
    // At least one retry passes (5 s apart, each waiting 2 s for the lock)
    // without a second line.
    QThread::sleep(8);
    EXPECT_EQ(tarivue.ErreurStandard().count(verrouillee), 1) << tarivue.ErreurStandard().toStdString();
    EXPECT_FALSE(tarivue.ErreurStandard().contains(QStringLiteral("Activation UDP OK")));

    sqlite3_exec(verrou, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(verrou);
    EXPECT_TRUE(tarivue.AttendTexte(QStringLiteral("Activation UDP OK Port ecoute = "))) << tarivue.ErreurStandard().toStdString();
    EXPECT_EQ(tarivue.Arrete(), 0);
}

// Without QUILLON.INI the program's own folder is the suite base folder.
TEST(DemarrageE2E, SansQuillonIniLeDossierDuProgrammeSert)
{
    TInstallation installation(QStringLiteral("007"), false);
    const auto ports = ParametresPortsLibres(installation);
    installation.CreeBase({});
    ASSERT_FALSE(QFile::exists(QDir(installation.DossierProgramme()).filePath(QStringLiteral("QUILLON.INI"))));
    TTarivue tarivue(installation);
    EXPECT_GT(tarivue.Demarre(), 0);
    EXPECT_EQ(tarivue.Arrete(), 0);
}

// SIGINT (Ctrl+C) stops the running controller as SIGTERM does: a clean end
// with exit code 0, not the default death by the signal.
TEST(DemarrageE2E, SIGINTArreteProprement)
{
    TInstallation installation;
    const auto ports = ParametresPortsLibres(installation);
    installation.CreeBase({});
    TTarivue tarivue(installation);
    ASSERT_GT(tarivue.Demarre(), 0) << tarivue.ErreurStandard().toStdString();
    EXPECT_EQ(tarivue.Interrompt(), 0) << tarivue.ErreurStandard().toStdString();
}

// tarivued serves without any window system: running, it has mapped neither
// Qt Gui nor Qt Widgets, nor a platform plugin.
TEST(DemarrageE2E, ServiceSansSystemeDeFenetres)
{
    if (ProgrammeAvecFenetre())
        GTEST_SKIP() << "tarivue a sa fenêtre";
    TInstallation installation;
    const auto ports = ParametresPortsLibres(installation);
    installation.CreeBase({});
    TTarivue tarivue(installation);
    ASSERT_GT(tarivue.Demarre(), 0) << tarivue.ErreurStandard().toStdString();
    QFile carte(QStringLiteral("/proc/%1/maps").arg(tarivue.Pid()));
    ASSERT_TRUE(carte.open(QIODevice::ReadOnly));
    const QByteArray bibliotheques = carte.readAll();
    EXPECT_TRUE(bibliotheques.contains("libQt6Core")) << "the map was read";
    for (const char *interdite : {"libQt6Gui", "libQt6Widgets", "platforms/"})
        EXPECT_FALSE(bibliotheques.contains(interdite)) << interdite;
    EXPECT_EQ(tarivue.Arrete(), 0) << tarivue.ErreurStandard().toStdString();
}
} // namespace
