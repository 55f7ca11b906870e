// Starting the real controller on a faulty installation: a clear message and
// the right exit code, never a crash.

#include "Installation.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
// A GEMPSY controller on ports reserved for the test, so that these tests
// need no fixed port. No kiosk talks to it; no article base unless given.
TOptionsBanc SansBorne()
{
    return TOptionsBanc().SansBorne().SansBase();
}

// Whether the process holds the file open.
bool FichierOuvertPar(qint64 Pid, const QString &Chemin)
{
    const QString cible = QFileInfo(Chemin).canonicalFilePath();
    const QDir descripteurs(QStringLiteral("/proc/%1/fd").arg(Pid));
    for (const QFileInfo &lien : descripteurs.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (lien.symLinkTarget() == cible)
            return true;
    return false;
}

// True once `Etat()` gives `Attendu`; false after 20 s.
template <typename F>
bool AttendEtat(F Etat, bool Attendu)
{
    const QDeadlineTimer echeance(20000);
    while (Etat() != Attendu) {
        if (echeance.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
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
    TBancEssai banc(SansBorne());
    TTarivue &tarivue = banc.Tarivue;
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
    TBancEssai banc(SansBorne());
    ASSERT_TRUE(QDir(banc.Installation.CheminFichiers()).removeRecursively());
    TInstallation::EcritFichier(banc.Installation.CheminFichiers(), "pas un dossier");
    TTarivue &tarivue = banc.Tarivue;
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
        TBancEssai banc(SansBorne());
        c.Prepare(banc.Installation);
        TTarivue &tarivue = banc.Tarivue;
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
    TBancEssai banc(SansBorne().Articles({{QStringLiteral("2000000000015"), {}, QStringLiteral("ARTICLE ESSAI"), 2.49, {}, {}, {}}}));
    sqlite3 *verrou = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(banc.Installation.CheminBase()).constData(), &verrou), SQLITE_OK);
    // In write-ahead-log mode, as tarivue-articles leaves the base, no writer
    // keeps readers out: a program of the suite writing with a rollback
    // journal does.
    ASSERT_EQ(sqlite3_exec(verrou, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(verrou, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    TTarivue &tarivue = banc.Tarivue;
    tarivue.Lance(tarivue.DefautArguments());
    const QString verrouillee = QStringLiteral("est verrouillée par un autre programme : database is locked");
    EXPECT_TRUE(tarivue.AttendTexte(MessageDemarrage)) << tarivue.ErreurStandard().toStdString();
    EXPECT_TRUE(tarivue.AttendTexte(verrouillee)) << tarivue.ErreurStandard().toStdString();
    // A retry (5 s after the first attempt) holds the base open while it
    // waits its 2 s for the lock: one whole retry is seen from outside, the
    // base closed, opened, closed again, and it adds no second line.
    const auto ouverte = [&] { return FichierOuvertPar(tarivue.Pid(), banc.Installation.CheminBase()); };
    ASSERT_TRUE(AttendEtat(ouverte, false)) << "the first attempt never let the base go";
    ASSERT_TRUE(AttendEtat(ouverte, true)) << "no retry";
    ASSERT_TRUE(AttendEtat(ouverte, false)) << "the retry never let the base go";
    // Time to read a line the retry would have written as it failed.
    tarivue.AttendTexte(QStringLiteral("\x01"), 500);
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
    TBancEssai banc(TOptionsBanc().SansBorne().Dossier(QStringLiteral("007"), false));
    ASSERT_FALSE(QFile::exists(QDir(banc.Installation.DossierProgramme()).filePath(QStringLiteral("QUILLON.INI"))));
    EXPECT_TRUE(banc.Demarre());
    EXPECT_EQ(banc.Tarivue.Arrete(), 0);
}

// SIGINT (Ctrl+C) stops the running controller as SIGTERM does: a clean end
// with exit code 0, not the default death by the signal.
TEST(DemarrageE2E, SIGINTArreteProprement)
{
    TBancEssai banc(TOptionsBanc().SansBorne());
    ASSERT_TRUE(banc.Demarre());
    TTarivue &tarivue = banc.Tarivue;
    EXPECT_EQ(tarivue.Interrompt(), 0) << tarivue.ErreurStandard().toStdString();
}

// tarivued serves without any window system: running, it has mapped neither
// Qt Gui nor Qt Widgets, nor a platform plugin.
TEST(DemarrageE2E, ServiceSansSystemeDeFenetres)
{
    if (ProgrammeAvecFenetre())
        GTEST_SKIP() << "tarivue a sa fenêtre";
    TBancEssai banc(TOptionsBanc().SansBorne());
    ASSERT_TRUE(banc.Demarre());
    TTarivue &tarivue = banc.Tarivue;
    QFile carte(QStringLiteral("/proc/%1/maps").arg(tarivue.Pid()));
    ASSERT_TRUE(carte.open(QIODevice::ReadOnly));
    const QByteArray bibliotheques = carte.readAll();
    EXPECT_TRUE(bibliotheques.contains("libQt6Core")) << "the map was read";
    for (const char *interdite : {"libQt6Gui", "libQt6Widgets", "platforms/"})
        EXPECT_FALSE(bibliotheques.contains(interdite)) << interdite;
    EXPECT_EQ(tarivue.Arrete(), 0) << tarivue.ErreurStandard().toStdString();
}
} // namespace
