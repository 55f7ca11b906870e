// The Debian package: built with CPack from this build, its name, contents,
// control data and maintainer scripts checked with dpkg-deb, judged by lintian
// and hardening-check, its systemd unit verified, and the programs run from
// its unpacked tree with its own layout.

#include "Installation.h"
#include "Ports.h"

#include <QDir>
#include <QDirIterator>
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

// A missing tool fails the test in CI, where scripts/dependances.sh installs
// it, and skips it elsewhere.
void SignaleAbsent(const std::string &Raison)
{
    if (qgetenv("CI") == "true")
        ADD_FAILURE() << Raison;
    else
        GTEST_SKIP() << Raison;
}

// A tool of Debian's that a test runs: its path, or empty once the test has
// been failed or skipped, naming the package that brings it.
QString Outil(const char *Nom, const char *PaquetDebian)
{
    const QString chemin = QStandardPaths::findExecutable(QLatin1String(Nom));
    if (chemin.isEmpty())
        SignaleAbsent(std::string(Nom) + " absent (paquet " + PaquetDebian + ", scripts/dependances.sh)");
    return chemin;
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
        {"lrwxrwxrwx", "./usr/lib/quillon/QUILLON.INI -> /etc/quillon/QUILLON.INI"},
        {"-rw-r--r--", "./etc/quillon/QUILLON.INI"},
        {"-rw-r--r--", "./lib/systemd/system/tarivue@.service"},
        {"-rw-r--r--", "./lib/systemd/system/tarivue@.socket"},
        {"-rw-r--r--", "./usr/lib/sysctl.d/30-quillon.conf"},
        {"-rw-r--r--", "./usr/share/quillon/PREFERENCES.INI"},
        {"-rw-r--r--", "./usr/share/doc/quillon/copyright"},
        {"-rw-r--r--", "./usr/share/doc/quillon/changelog.gz"},
        {"-rw-r--r--", "./usr/share/doc/quillon/README.md"},
        {"-rw-r--r--", "./usr/share/doc/quillon/docs/tarivue.md"},
        {"-rw-r--r--", "./usr/share/doc/quillon/docs/supervision.md"},
        {"-rw-r--r--", "./usr/share/man/man1/tarivue.1.gz"},
        {"-rw-r--r--", "./usr/share/man/man1/sepafil.1.gz"},
        {"-rw-r--r--", "./usr/share/man/man1/tarivue-simulateur.1.gz"},
        {"-rw-r--r--", "./usr/share/man/man1/tarivue-articles.1.gz"},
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
    for (const char *paquet : {"adduser", "libqt6core6", "libqt6gui6", "libqt6network6", "libqt6widgets6", "libsqlite3-0", "libprometheus-cpp-core1.0", "libprometheus-cpp-pull1.0", "libc6", "libstdc++6"})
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

// No error and no warning from lintian, nor its hardening tags (information
// level) on a hardened build.
TEST_F(Paquet, AccepteParLintian)
{
    const QString lintian = Outil("lintian", "lintian");
    if (lintian.isEmpty())
        return;
    const TResultat avis = Execute(lintian, {QStringLiteral("--display-info"), QStringLiteral("--fail-on"), QStringLiteral("error,warning"), FDeb});
    EXPECT_EQ(avis.Code, 0) << avis.Sortie.toStdString();
    const QRegularExpression grave(QString::fromLatin1(QUILLON_DURCI ? "^(E|W): |hardening-" : "^(E|W): "), QRegularExpression::MultilineOption);
    EXPECT_FALSE(grave.match(avis.Sortie).hasMatch()) << avis.Sortie.toStdString();
}

// Every program built with Debian's hardening: PIE, stack protector,
// fortified functions, read-only relocations bound at load time. Control-flow
// protection is not among Debian 12's dpkg-buildflags features.
TEST_F(Paquet, ProgrammesDurcis)
{
    if (!QUILLON_DURCI)
        GTEST_SKIP() << "construction sans les options de durcissement (sanitizers)";
    const QString verification = Outil("hardening-check", "devscripts");
    if (verification.isEmpty())
        return;
    // Every program the package holds, whatever their number.
    int programmes = 0;
    for (const char *dossier : {"/usr/bin", "/usr/lib/quillon"})
        for (const QFileInfo &f : QDir(DansLArbre(QLatin1String(dossier))).entryInfoList(QDir::Files | QDir::Executable | QDir::NoSymLinks)) {
            SCOPED_TRACE(f.fileName().toStdString());
            ++programmes;
            const TResultat r = Execute(verification, {QStringLiteral("--nocfprotection"), f.filePath()});
            EXPECT_EQ(r.Code, 0) << r.Sortie.toStdString();
        }
    EXPECT_GE(programmes, 4);
}

// The maintainer is the build's setting, in the control data and in the
// changelog, whose latest entry is this version; the manual pages are titled
// in French and made from each program's own help.
TEST_F(Paquet, MainteneurChangelogEtManuels)
{
    const TResultat mainteneur = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), FDeb, QStringLiteral("Maintainer")});
    EXPECT_EQ(mainteneur.Sortie.trimmed(), QStringLiteral(QUILLON_MAINTENEUR));

    const TResultat changelog = Execute(QStringLiteral("gzip"), {QStringLiteral("-dc"), DansLArbre(QStringLiteral("/usr/share/doc/quillon/changelog.gz"))});
    ASSERT_EQ(changelog.Code, 0) << changelog.Sortie.toStdString();
    EXPECT_TRUE(changelog.Sortie.startsWith(QStringLiteral("quillon (" QUILLON_VERSION ") "))) << changelog.Sortie.toStdString();
    EXPECT_TRUE(changelog.Sortie.contains(QStringLiteral("\n -- " QUILLON_MAINTENEUR "  "))) << changelog.Sortie.toStdString();

    const struct {
        const char *Programme;
        const char *Aide; // a line of its --aide
    } pages[] = {
        {"tarivue", "code du dossier (obligatoire)"},
        {"sepafil", "mode dialogue : fenêtre principale et messages en fenêtres"},
        {"tarivue-simulateur", "un datagramme vide (borne en attente)"},
        {"tarivue-articles", "affiche ce qu'une borne montre pour ce code"},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.Programme);
        const TResultat page = Execute(QStringLiteral("gzip"), {QStringLiteral("-dc"), DansLArbre(QStringLiteral("/usr/share/man/man1/%1.1.gz").arg(QLatin1String(p.Programme)))});
        ASSERT_EQ(page.Code, 0) << page.Sortie.toStdString();
        for (const QString &attendu : {QStringLiteral(".SH NOM\n%1 \\- ").arg(QString::fromUtf8(p.Programme).replace(QLatin1Char('-'), QStringLiteral("\\-"))),
                                       QStringLiteral(".SH SYNOPSIS\n"), QStringLiteral(".SH DESCRIPTION\n"), QStringLiteral(".SH FICHIERS\n"), QStringLiteral(".SH \"VOIR AUSSI\"\n"), QStringLiteral("Quillon " QUILLON_VERSION),
                                       QString::fromUtf8(p.Aide).replace(QLatin1Char('-'), QStringLiteral("\\-"))})
            EXPECT_TRUE(page.Sortie.contains(attendu)) << attendu.toStdString() << "\n"
                                                       << page.Sortie.toStdString();
    }
}

// Every page, picture or example a page of the installed documentation links
// to is installed with it, at the place the link names.
TEST_F(Paquet, LiensDeLaDocumentationInstallee)
{
    const QString doc = DansLArbre(QStringLiteral("/usr/share/doc/quillon"));
    QStringList pages;
    QDirIterator parcours(doc, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (parcours.hasNext())
        pages << parcours.next();
    ASSERT_GE(pages.size(), 5) << doc.toStdString();
    const QRegularExpression lien(QStringLiteral("\\]\\(([^)#\\s]+)(#[^)\\s]*)?\\)"));
    for (const QString &page : pages) {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString texte = QString::fromUtf8(f.readAll());
        for (auto m = lien.globalMatch(texte); m.hasNext();) {
            const QString cible = m.next().captured(1);
            if (cible.contains(QLatin1String("://")))
                continue;
            EXPECT_TRUE(QFileInfo::exists(QFileInfo(page).dir().filePath(cible))) << page.mid(doc.size()).toStdString() << " -> " << cible.toStdString();
        }
    }
    // The unit's documentation is one of them.
    QFile unite(DansLArbre(QStringLiteral("/lib/systemd/system/tarivue@.service")));
    ASSERT_TRUE(unite.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch documentation = QRegularExpression(QStringLiteral("^Documentation=file://(\\S+)$"), QRegularExpression::MultilineOption).match(QString::fromUtf8(unite.readAll()));
    ASSERT_TRUE(documentation.hasMatch());
    EXPECT_TRUE(QFileInfo::exists(DansLArbre(documentation.captured(1)))) << documentation.captured(1).toStdString();
}

// The units (the service and its socket) in the package's tree, beside the system's own units (its targets)
// and kill, which its reload calls.
TEST_F(Paquet, UniteAccepteeParSystemd)
{
    const QString analyse = Outil("systemd-analyze", "systemd");
    if (analyse.isEmpty())
        return;
    const QString racine = FDossier->filePath(QStringLiteral("racine"));
    ASSERT_EQ(Execute(QStringLiteral("cp"), {QStringLiteral("-a"), FArbre, racine}).Code, 0);
    ASSERT_EQ(Execute(QStringLiteral("cp"), {QStringLiteral("-rn"), QStringLiteral("/lib/systemd/system/."), racine + QStringLiteral("/lib/systemd/system/")}).Code, 0);
    ASSERT_TRUE(QDir().mkpath(racine + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/kill"), racine + QStringLiteral("/bin/kill")));

    const TResultat verification = Execute(analyse, {QStringLiteral("verify"), QStringLiteral("--root=") + racine, QStringLiteral("tarivue@001.service"), QStringLiteral("tarivue@001.socket")});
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
    // The controller's link to /etc, pointed at the tree's own conffile.
    const QString lien = DansLArbre(QStringLiteral("/usr/lib/quillon/QUILLON.INI"));
    ASSERT_TRUE(QFile::remove(lien));
    ASSERT_TRUE(QFile::link(ini.fileName(), lien));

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
