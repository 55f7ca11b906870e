// The real controller facing what a shop or a network may hand it: settings
// that cannot be what the shop meant, settings files it cannot read, a
// database replaced, deleted, damaged or locked while it runs, hostile bytes
// in a datagram, a second controller on its port, a display that is gone.
// Each is told; none is silently served.

#include "Installation.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
const QString MessageDemarrage = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ");
const QString Activation = QStringLiteral("Activation UDP OK Port ecoute = ");
const QString ErreurRecherche = QStringLiteral("Une exception est survenue lors de la recherche de l'article -> ");
const QString Code = QStringLiteral("2000000000015");

TArticleE2E Article(double Prix)
{
    return {Code, {}, QStringLiteral("ARTICLE ESSAI"), Prix, {}, {}, {}};
}

// A Windows CE kiosk on ports of its own, simulated on 127.0.0.2.
class RobustesseE2E : public ::testing::Test
{
protected:
    // Starts the controller on the port reserved for it.
    void Demarre() { ASSERT_TRUE(FBanc.Demarre()); }

    // The frames answering one scan: the clear screen, then the label and
    // price commands, then the closing line.
    std::vector<QByteArray> Scan(const QByteArray &Datagramme, int Nombre = 4, int AttenteMs = 10000)
    {
        return Octets(FBanc.Envoie(Datagramme, Nombre, AttenteMs));
    }

    // The price command of the answer to the test code, or what came instead.
    QByteArray Prix()
    {
        const std::vector<QByteArray> trames = Scan(Code.toLatin1());
        for (const QByteArray &t : trames)
            if (t.startsWith("3;") || t.startsWith("5;"))
                return t.mid(t.lastIndexOf(';') + 1);
        return "(pas de prix : " + QByteArray::number(static_cast<int>(trames.size())) + " trame(s))";
    }

    // A scan that the database cannot answer: only the clear screen comes.
    void ScanSansReponse()
    {
        const std::vector<QByteArray> trames = Scan(Code.toLatin1(), 2, 3000);
        EXPECT_EQ(trames.size(), 1u);
    }

    TBancEssai FBanc{TOptionsBanc().Modele(TModeleE2E::WINDOWSCE).Articles({Article(2.49)})};
    TInstallation &FInstallation = FBanc.Installation;
    TTarivue &FTarivue = FBanc.Tarivue;
    const quint16 FPortEcoute = FBanc.PortEcoute();
};

// Each value the shop cannot have meant: the start is refused with the key
// and the value, and no controller listens.
TEST_F(RobustesseE2E, ParametresRefusesAuDemarrage)
{
    const QString fichier = QDir(FInstallation.CheminApplication()).filePath(QStringLiteral("Quillon_Borne.ini"));
    const struct {
        int TypeDeBorne;
        int TypeRecherche;
        std::vector<std::pair<QString, QString>> Autres;
        QString Message;
    } cas[] = {
        {300, 0, {}, QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut 300 dans \"%1\"")},
        {-1, 0, {}, QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut -1 dans \"%1\"")},
        {3, 0, {}, QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut 3 dans \"%1\"")},
        {2, 4, {}, QStringLiteral("Le paramètre \"TYPE RECHERCHE\" vaut 4 dans \"%1\"")},
        {2, 0, {{QStringLiteral("PORT ECOUTE WINDOWSCE"), QStringLiteral("70000")}}, QStringLiteral("Le paramètre \"PORT ECOUTE WINDOWSCE\" vaut 70000 dans \"%1\"")},
        {0, 0, {{QStringLiteral("PORT ECOUTE GEMPSY"), QStringLiteral("0")}}, QStringLiteral("Le paramètre \"PORT ECOUTE GEMPSY\" vaut 0 dans \"%1\"")},
        {2, 0, {{QStringLiteral("PORT EMISSION WINDOWSCE"), QStringLiteral("0")}}, QStringLiteral("Le paramètre \"PORT EMISSION WINDOWSCE\" vaut 0 dans \"%1\"")},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Message.toStdString());
        // A key given twice counts once, the first time: the bad values go
        // before the good ones.
        FInstallation.EcritParametresBorne(c.TypeDeBorne, c.Autres, c.TypeRecherche);
        TTarivue tarivue(FInstallation);
        tarivue.Lance(tarivue.DefautArguments());
        EXPECT_TRUE(tarivue.AttendTexte(MessageDemarrage + c.Message.arg(fichier))) << tarivue.ErreurStandard().toStdString();
        EXPECT_FALSE(tarivue.ErreurStandard().contains(Activation));
        EXPECT_EQ(tarivue.Arrete(), CodeApresEchecDuDemarrage());
    }
}

// A settings file that exists but cannot be read (a folder in its place)
// ends the program with the file's name and the reason, never the defaults.
TEST_F(RobustesseE2E, FichierDeParametresIllisible)
{
    const QString fichiers[] = {QDir(FInstallation.DossierProgramme()).filePath(QStringLiteral("QUILLON.INI")),
                                QDir(FInstallation.CheminApplication()).filePath(QStringLiteral("Quillon_Borne.ini")),
                                QDir(FInstallation.CheminFichiers()).filePath(QStringLiteral("PREFERENCES.INI"))};
    for (const QString &fichier : fichiers) {
        SCOPED_TRACE(fichier.toStdString());
        const QString sauvegarde = fichier + QStringLiteral(".sauve");
        ASSERT_TRUE(QFile::rename(fichier, sauvegarde));
        ASSERT_TRUE(QDir().mkdir(fichier));
        TTarivue tarivue(FInstallation);
        tarivue.Lance(tarivue.DefautArguments());
        EXPECT_EQ(tarivue.AttendFin(), 1);
        EXPECT_TRUE(tarivue.ErreurStandard().contains(
            QStringLiteral("Impossible d'initialiser le contrôleur de prix -> Le fichier \"%1\" existe mais ne peut pas être lu : ").arg(fichier)))
            << tarivue.ErreurStandard().toStdString();
        EXPECT_FALSE(tarivue.ErreurStandard().contains(Activation));
        ASSERT_TRUE(QDir().rmdir(fichier));
        ASSERT_TRUE(QFile::rename(sauvegarde, fichier));
    }
}

// The back office writes a new database and renames it over the old one,
// then deletes it and creates it again: each change is served at the next
// scan, and the disappearance is told once.
TEST_F(RobustesseE2E, BaseRemplaceeSupprimeeRecreee)
{
    Demarre();
    EXPECT_EQ(Prix(), "2.49");

    const QString neuve = FInstallation.CheminBase() + QStringLiteral(".neuve");
    EcritArticles(neuve, {Article(3.10)});
    ASSERT_EQ(std::rename(QFile::encodeName(neuve).constData(), QFile::encodeName(FInstallation.CheminBase()).constData()), 0);
    EXPECT_EQ(Prix(), "3.10");
    EXPECT_TRUE(FTarivue.AttendTexte(QStringLiteral("La base des articles a été remplacée : elle est rouverte")));

    ASSERT_TRUE(QFile::remove(FInstallation.CheminBase()));
    ScanSansReponse();
    ScanSansReponse();
    const QString disparue = ErreurRecherche + QStringLiteral("La base des articles \"%1\" a disparu").arg(FInstallation.CheminBase());
    EXPECT_TRUE(FTarivue.AttendTexte(disparue)) << FTarivue.ErreurStandard().toStdString();
    EXPECT_EQ(FTarivue.ErreurStandard().count(disparue), 1) << FTarivue.ErreurStandard().toStdString();

    EcritArticles(FInstallation.CheminBase(), {Article(4.20)});
    EXPECT_EQ(Prix(), "4.20");
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

// A lock held longer than the controller waits: the scan gets no answer, the
// history gets the reason once, and the next scan after the release is
// answered.
TEST_F(RobustesseE2E, BaseVerrouilleePendantUnScan)
{
    sqlite3 *verrou = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(FInstallation.CheminBase()).constData(), &verrou), SQLITE_OK);
    // In write-ahead-log mode, as tarivue-articles leaves the base, no writer
    // keeps readers out: a program of the suite writing with a rollback
    // journal does (set before the controller holds the base open).
    ASSERT_EQ(sqlite3_exec(verrou, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    Demarre();
    EXPECT_EQ(Prix(), "2.49");
    ASSERT_EQ(sqlite3_exec(verrou, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ScanSansReponse();
    ScanSansReponse();
    const QString ligne = ErreurRecherche + QStringLiteral("La base des articles \"%1\" est verrouillée par un autre programme : database is locked").arg(FInstallation.CheminBase());
    EXPECT_TRUE(FTarivue.AttendTexte(ligne)) << FTarivue.ErreurStandard().toStdString();
    sqlite3_exec(verrou, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(verrou);
    EXPECT_EQ(Prix(), "2.49");
    EXPECT_EQ(FTarivue.ErreurStandard().count(ligne), 1) << FTarivue.ErreurStandard().toStdString();
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

// A page of the table damaged before the start is found at the start.
TEST_F(RobustesseE2E, BaseEndommageeTrouveeAuDemarrage)
{
    std::vector<TArticleE2E> articles;
    for (int i = 0; i < 400; ++i)
        articles.push_back({QStringLiteral("2000000%1").arg(i, 6, 10, QLatin1Char('0')), {}, QStringLiteral("ARTICLE %1").arg(i), 1.0 + i, {}, {}, {}});
    ASSERT_TRUE(QFile::remove(FInstallation.CheminBase()));
    FInstallation.CreeBase(articles);
    {
        // The last page belongs to the table or to one of its indexes: its
        // page type becomes one that does not exist.
        QFile base(FInstallation.CheminBase());
        ASSERT_TRUE(base.open(QIODevice::ReadWrite));
        const qint64 pages = base.size() / 4096;
        ASSERT_GT(pages, 3);
        ASSERT_TRUE(base.seek((pages - 1) * 4096));
        ASSERT_EQ(base.write(QByteArray(16, '\x77')), 16);
    }
    FTarivue.Lance(FTarivue.DefautArguments());
    EXPECT_TRUE(FTarivue.AttendTexte(MessageDemarrage + QStringLiteral("La base des articles \"%1\" est endommagée : ").arg(FInstallation.CheminBase())))
        << FTarivue.ErreurStandard().toStdString();
    EXPECT_FALSE(FTarivue.ErreurStandard().contains(Activation));
    EXPECT_EQ(FTarivue.Arrete(), CodeApresEchecDuDemarrage());
}

// In debug mode the received bytes are written escaped: a datagram can
// neither forge a history line nor send escape sequences to the terminal.
TEST_F(RobustesseE2E, OctetsDuReseauEchappesDansLHistorique)
{
    Demarre();
    // clang-format off
    Scan(QByteArray("A\x1B" "B\rC\nD", 7) + QByteArray(1, '\0') + "E\n[01/01/2020 00:00:00]\tFAUX\x1B[2J", 3);
    // clang-format on
    EXPECT_TRUE(FTarivue.AttendTexte(QStringLiteral("Trame recu -> A<ESC>B<CR>C<LF>D<00>E<LF>[01/01/2020 00:00:00]<TAB>FAUX<ESC>[2J")))
        << FTarivue.ErreurStandard().toStdString();
    EXPECT_EQ(FTarivue.Arrete(), 0);
    const QString erreur = FTarivue.ErreurStandard();
    EXPECT_FALSE(erreur.contains(QLatin1Char('\x1B')));
    EXPECT_FALSE(erreur.contains(QLatin1Char('\0')));
    EXPECT_FALSE(erreur.contains(QStringLiteral("\n[01/01/2020")));
}

// A second controller on the same port is refused; the first one keeps every
// scan, and the kiosk simulated on another loopback address still works.
TEST_F(RobustesseE2E, UnSeulControleurParPort)
{
    Demarre();
    TTarivue second(FInstallation);
    second.Lance(second.DefautArguments());
    EXPECT_TRUE(second.AttendTexte(QStringLiteral(" écoute déjà sur le port UDP %1 (nouvel essai toutes les 5 secondes)").arg(FPortEcoute)))
        << second.ErreurStandard().toStdString();
    // The holder named: the first controller.
    EXPECT_TRUE(second.ErreurStandard().contains(MessageDemarrage + QStringLiteral("Un autre contrôleur de prix (tarivue")))
        << second.ErreurStandard().toStdString();
    EXPECT_FALSE(second.ErreurStandard().contains(Activation));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Prix(), "2.49");
    EXPECT_FALSE(second.ErreurStandard().contains(QStringLiteral("Trame recu")));

    // Once the first one has gone, the second takes the port at its next try
    // and answers.
    EXPECT_EQ(FTarivue.Arrete(), 0);
    EXPECT_TRUE(second.AttendTexte(Activation + QString::number(FPortEcoute))) << second.ErreurStandard().toStdString();
    EXPECT_EQ(Prix(), "2.49");
    EXPECT_EQ(second.Arrete(), 0);
}

// DISPLAY names a server that is gone: the controller runs offscreen with the
// message of a machine without display, with "-I" too.
TEST_F(RobustesseE2E, AffichageInjoignable)
{
    if (!ProgrammeAvecFenetre())
        GTEST_SKIP() << "tarivued ne cherche aucun affichage";
    int numero = 87;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(numero)))
        ++numero;
    for (const bool icone : {false, true}) {
        SCOPED_TRACE(icone ? "-I" : "sans -I");
        TTarivue tarivue(FInstallation);
        tarivue.ModifieEnvironnement = [numero](QProcessEnvironment &Environnement) {
            Environnement.remove(QStringLiteral("QT_QPA_PLATFORM"));
            Environnement.remove(QStringLiteral("WAYLAND_DISPLAY"));
            Environnement.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(numero));
        };
        QStringList arguments = tarivue.DefautArguments();
        if (icone)
            arguments << QStringLiteral("-I");
        EXPECT_EQ(tarivue.Demarre(arguments), FPortEcoute);
        EXPECT_TRUE(tarivue.ErreurStandard().contains(QStringLiteral("Aucun affichage disponible : le contrôleur tourne sans fenêtre visible")))
            << tarivue.ErreurStandard().toStdString();
        EXPECT_EQ(tarivue.Arrete(), 0) << tarivue.ErreurStandard().toStdString();
    }
}
} // namespace
