// The Debian package: built with CPack from this build, its name, contents,
// control data and maintainer scripts checked with dpkg-deb, its systemd unit
// verified, and the programs run from its unpacked tree with its own layout.

#include "Installation.h"
#include "Ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace
{
struct TResultat {
    int Code = -1;
    QString Sortie; // standard output and error
};

TResultat Execute(const QString &Programme, const QStringList &Arguments, int AttenteMs = 300000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Programme, Arguments);
    if (!p.waitForStarted(10000))
        return {-1, QStringLiteral("%1 introuvable").arg(Programme)};
    if (!p.waitForFinished(AttenteMs)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

class Paquet : public ::testing::Test
{
protected:
    // One package for the whole suite, built into a temporary folder and
    // unpacked there.
    static void SetUpTestSuite()
    {
        FDossier = std::make_unique<QTemporaryDir>();
        const TResultat cpack = Execute(QStringLiteral(QUILLON_CPACK), {QStringLiteral("--config"), QStringLiteral(QUILLON_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), FDossier->path()});
        const QStringList debs = QDir(FDossier->path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        if (cpack.Code != 0 || debs.size() != 1) {
            FEchec = QStringLiteral("cpack (code %1) : %2").arg(cpack.Code).arg(cpack.Sortie);
            return;
        }
        FDeb = QDir(FDossier->path()).filePath(debs[0]);
        FArbre = FDossier->filePath(QStringLiteral("arbre"));
        const TResultat x = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FDeb, FArbre});
        if (x.Code != 0)
            FEchec = QStringLiteral("dpkg-deb -x : ") + x.Sortie;
    }
    static void TearDownTestSuite() { FDossier.reset(); }

    void SetUp() override { ASSERT_TRUE(FEchec.isEmpty()) << FEchec.toStdString(); }

    static QString DansLArbre(const QString &Chemin) { return FArbre + Chemin; }

    static inline std::unique_ptr<QTemporaryDir> FDossier;
    static inline QString FDeb;
    static inline QString FArbre;
    static inline QString FEchec;
};

TEST_F(Paquet, NomEtContenu)
{
    EXPECT_EQ(QFileInfo(FDeb).fileName(), QStringLiteral("quillon_" QUILLON_VERSION "_amd64.deb"));
    const TResultat liste = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), FDeb});
    ASSERT_EQ(liste.Code, 0) << liste.Sortie.toStdString();
    // "mode owner/group size date time ./path[ -> target]"
    const struct {
        const char *Mode;
        const char *Chemin;
    } attendus[] = {
        {"-rwxr-xr-x", "./usr/lib/quillon/tarivue"},
        {"lrwxrwxrwx", "./usr/bin/tarivue -> ../lib/quillon/tarivue"},
        {"-rwxr-xr-x", "./usr/lib/quillon/tarivued"},
        {"lrwxrwxrwx", "./usr/bin/tarivued -> ../lib/quillon/tarivued"},
        {"-rwxr-xr-x", "./usr/bin/sepafil"},
        {"-rwxr-xr-x", "./usr/bin/tarivue-simulateur"},
        {"-rwxr-xr-x", "./usr/bin/tarivue-articles"},
        {"lrwxrwxrwx", "./usr/lib/quillon/QUILLON.INI -> ../../../etc/quillon/QUILLON.INI"},
        {"-rw-r--r--", "./etc/quillon/QUILLON.INI"},
        {"-rw-r--r--", "./lib/systemd/system/tarivue@.service"},
    };
    for (const auto &a : attendus) {
        const QRegularExpression ligne(QStringLiteral("^%1 root/root .* %2$").arg(QRegularExpression::escape(QLatin1String(a.Mode)), QRegularExpression::escape(QLatin1String(a.Chemin))),
                                       QRegularExpression::MultilineOption);
        EXPECT_TRUE(ligne.match(liste.Sortie).hasMatch()) << a.Chemin << "\n"
                                                          << liste.Sortie.toStdString();
    }
    // The shop's data never comes with the package.
    EXPECT_FALSE(liste.Sortie.contains(QStringLiteral("./var/"))) << liste.Sortie.toStdString();
}

TEST_F(Paquet, ControleEtScripts)
{
    const TResultat champs = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), FDeb, QStringLiteral("Package"), QStringLiteral("Version"), QStringLiteral("Architecture"), QStringLiteral("Depends")});
    ASSERT_EQ(champs.Code, 0) << champs.Sortie.toStdString();
    for (const char *texte : {"Package: quillon\n", "Version: " QUILLON_VERSION "\n", "Architecture: amd64\n"})
        EXPECT_TRUE(champs.Sortie.contains(QLatin1String(texte))) << texte << "\n"
                                                                  << champs.Sortie.toStdString();
    // The shared libraries' packages, as dpkg-shlibdeps found them.
    for (const char *paquet : {"adduser", "libqt6core6", "libqt6gui6", "libqt6network6", "libqt6widgets6", "libsqlite3-0", "libc6", "libstdc++6"})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("[ ,]%1( |,|$)").arg(QRegularExpression::escape(QLatin1String(paquet))), QRegularExpression::MultilineOption)
                        .match(champs.Sortie)
                        .hasMatch())
            << paquet << "\n"
            << champs.Sortie.toStdString();

    const QString controle = FDossier->filePath(QStringLiteral("controle"));
    ASSERT_EQ(Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), FDeb, controle}).Code, 0);
    QFile conffiles(controle + QStringLiteral("/conffiles"));
    ASSERT_TRUE(conffiles.open(QIODevice::ReadOnly));
    EXPECT_EQ(conffiles.readAll(), QByteArray("/etc/quillon/QUILLON.INI\n"));
    for (const char *script : {"postinst", "prerm", "postrm"}) {
        SCOPED_TRACE(script);
        const QString chemin = controle + QLatin1Char('/') + QLatin1String(script);
        EXPECT_EQ(QFileInfo(chemin).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther),
                  QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        const TResultat syntaxe = Execute(QStringLiteral("sh"), {QStringLiteral("-n"), chemin});
        EXPECT_EQ(syntaxe.Code, 0) << syntaxe.Sortie.toStdString();
    }
}

// The unit in the package's tree, beside the system's own units (its targets)
// and kill, which its reload calls.
TEST_F(Paquet, UniteAccepteeParSystemd)
{
    const QString analyse = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyse.isEmpty())
        GTEST_SKIP() << "systemd-analyze absent (paquet systemd) : l'unité tarivue@.service n'est pas vérifiée";
    const QString racine = FDossier->filePath(QStringLiteral("racine"));
    ASSERT_EQ(Execute(QStringLiteral("cp"), {QStringLiteral("-a"), FArbre, racine}).Code, 0);
    ASSERT_EQ(Execute(QStringLiteral("cp"), {QStringLiteral("-rn"), QStringLiteral("/lib/systemd/system/."), racine + QStringLiteral("/lib/systemd/system/")}).Code, 0);
    ASSERT_TRUE(QDir().mkpath(racine + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/kill"), racine + QStringLiteral("/bin/kill")));

    const TResultat verification = Execute(analyse, {QStringLiteral("verify"), QStringLiteral("--root=") + racine, QStringLiteral("tarivue@001.service")});
    EXPECT_EQ(verification.Code, 0) << verification.Sortie.toStdString();
    EXPECT_EQ(verification.Sortie, QString()) << "avertissements de systemd";
}

// The tree as dpkg would lay it out: the controller finds QUILLON.INI through
// the link in its own folder, serves a scan, and every program runs.
TEST_F(Paquet, ProgrammesDepuisLArborescence)
{
    const QString base = DansLArbre(QStringLiteral("/var/lib/quillon"));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/$001")));
    // The conffile with the tree's base folder in place of /var/lib/quillon.
    QFile ini(DansLArbre(QStringLiteral("/etc/quillon/QUILLON.INI")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray texte = ini.readAll();
    ini.close();
    ASSERT_TRUE(texte.contains("CHEMIN_SERVEUR=/var/lib/quillon\r\n")) << texte.toStdString();
    texte.replace("CHEMIN_SERVEUR=/var/lib/quillon", "CHEMIN_SERVEUR=" + QFile::encodeName(base));
    TInstallation::EcritFichier(ini.fileName(), texte);

    // Both ports held until their programs bind them (which share them).
    TPortReserve reserveEcoute;
    TPortReserve reserveBorne;
    const quint16 portEcoute = reserveEcoute.Port();
    const quint16 portBorne = reserveBorne.Port();
    ASSERT_TRUE(portEcoute != 0 && portBorne != 0);
    TInstallation::EcritFichier(base + QStringLiteral("/Quillon_Borne.ini"),
                                "[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nPORT ECOUTE WINDOWSCE=" + QByteArray::number(portEcoute)
                                    + "\r\nPORT EMISSION WINDOWSCE=" + QByteArray::number(portBorne) + "\r\n");
    const QString csv = FDossier->filePath(QStringLiteral("articles.csv"));
    TInstallation::EcritFichier(csv, "CODEEAN;LIBELLE;PVTTC\n1417620422003;P\xC3\x82TE \xC3\x80 TARTINER;2,49\n");
    const TResultat import = Execute(DansLArbre(QStringLiteral("/usr/bin/tarivue-articles")), {QStringLiteral("importe"), base + QStringLiteral("/$001"), csv});
    ASSERT_EQ(import.Code, 0) << import.Sortie.toStdString();

    // Both controllers, each as its users start it: the service as the unit
    // does, with no window system in its environment; the window program
    // hidden and offscreen.
    for (const bool service : {true, false}) {
        const QString programme = service ? QStringLiteral("/usr/bin/tarivued") : QStringLiteral("/usr/bin/tarivue");
        SCOPED_TRACE(programme.toStdString());
        QProcess tarivue;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        if (service)
            for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environnement.remove(QString::fromLatin1(variable));
        else
            environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tarivue.setProcessEnvironment(environnement);
        tarivue.setProcessChannelMode(QProcess::MergedChannels);
        tarivue.start(DansLArbre(programme), {QStringLiteral("-D001"), QStringLiteral("-A"), QStringLiteral("-I")});
        QByteArray journal;
        const QByteArray pret = "Activation UDP OK Port ecoute = " + QByteArray::number(portEcoute);
        QDeadlineTimer echeance(20000);
        while (!journal.contains(pret) && tarivue.state() != QProcess::NotRunning && !echeance.hasExpired()) {
            tarivue.waitForReadyRead(200);
            journal += tarivue.readAll();
        }
        ASSERT_TRUE(journal.contains(pret)) << journal.toStdString();
        reserveEcoute.Libere();
        reserveBorne.Libere();

        const TResultat scan = Execute(DansLArbre(QStringLiteral("/usr/bin/tarivue-simulateur")),
                                       {QStringLiteral("--modele"), QStringLiteral("windowsce"), QStringLiteral("--vers"),
                                        QStringLiteral("127.0.0.1:%1").arg(portEcoute), QStringLiteral("--depuis"), QStringLiteral("127.0.0.2:%1").arg(portBorne),
                                        QStringLiteral("--code"), QStringLiteral("1417620422003")},
                                       60000);
        EXPECT_EQ(scan.Code, 0) << scan.Sortie.toStdString();
        EXPECT_TRUE(scan.Sortie.contains(QStringLiteral("[Libellé] PATE A TARTINER"))) << scan.Sortie.toStdString();

        ::kill(static_cast<pid_t>(tarivue.processId()), SIGTERM);
        ASSERT_TRUE(tarivue.waitForFinished(20000));
        EXPECT_EQ(tarivue.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tarivue.exitCode(), 0);
    }

    const QString xml = FDossier->filePath(QStringLiteral("virements.xml"));
    const TResultat sepafil = Execute(DansLArbre(QStringLiteral("/usr/bin/sepafil")),
                                      {QStringLiteral("-S" QUILLON_SOURCE_DIR "/demo/sepafil/virements.txt"), QStringLiteral("-C") + xml});
    EXPECT_EQ(sepafil.Code, 0) << sepafil.Sortie.toStdString();
    EXPECT_TRUE(QFileInfo(xml).size() > 0);
}
} // namespace
