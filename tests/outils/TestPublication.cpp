// Prices published into the live base: the controller's article store
// looking up while tarivue-articles imports, an import killed or refused in
// the middle, a journal left by a killed writer, and the reasons of a base
// that cannot be opened.

#include "Erreur.h"
#include "OutilArticles.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace
{
const QString Outil = QStringLiteral(QUILLON_BIN_DIR "/tarivue-articles");

QString Code(int Indice)
{
    return QStringLiteral("3%1").arg(Indice, 12, 10, QLatin1Char('0'));
}

// Article i before the publication: "ANCIEN i" at 1 + i / 100; after it,
// "NOUVEAU i" at 500 + i / 100. A label always goes with its own price.
// Cents divided by 100 give the double that the decimal text reads as.
double AncienPrix(int Indice)
{
    return (100 + Indice) / 100.0;
}

double NouveauPrix(int Indice)
{
    return (50000 + Indice) / 100.0;
}

class Publication : public ::testing::Test
{
protected:
    // The base of `LNombre` old articles and the update file of them all,
    // each test with the size its case needs.
    void Remplit(int LNombre)
    {
        Nombre = LNombre;
        std::vector<TLigneArticle> articles;
        articles.reserve(Nombre);
        for (int i = 0; i < Nombre; ++i)
            articles.push_back({Code(i), QString(), QStringLiteral("ANCIEN %1").arg(i), AncienPrix(i), {}, {}, {}});
        EcritArticles(FBase, articles);
        FMiseAJour = FDossier.filePath(QStringLiteral("prix.csv"));
        QFile fichier(FMiseAJour);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(Contenu(0, Nombre));
    }

    static QByteArray Contenu(int Debut, int Fin)
    {
        QByteArray contenu = Debut == 0 ? QByteArray("CODEEAN;LIBELLE;PVTTC\n") : QByteArray();
        for (int i = Debut; i < Fin; ++i)
            contenu += Code(i).toLatin1() + ";NOUVEAU " + QByteArray::number(i) + ';' + QByteArray::number(NouveauPrix(i), 'f', 2) + '\n';
        return contenu;
    }

    // What a lookup of article i gives: 0 old, 1 new; fails the test on a
    // mixed article.
    static int Etat(IMagasinArticles &Magasin, int Indice)
    {
        const std::optional<TFicheArticle> a = Magasin.ChercheParEAN(Code(Indice));
        if (!a) {
            ADD_FAILURE() << "article " << Indice << " introuvable";
            return -1;
        }
        if (a->Libelle == QStringLiteral("ANCIEN %1").arg(Indice) && a->PVTTC == AncienPrix(Indice))
            return 0;
        if (a->Libelle == QStringLiteral("NOUVEAU %1").arg(Indice) && a->PVTTC == NouveauPrix(Indice))
            return 1;
        ADD_FAILURE() << "article " << Indice << " mélangé : " << a->Libelle.toStdString() << " à " << a->PVTTC;
        return -1;
    }

    int Nombre = 0;
    QTemporaryDir FDossier;
    QString FBase = CheminBaseArticles(FDossier.path());
    QString FMiseAJour;
};

// A kiosk scanning all along a price update into the live base: every scan
// is answered, with the old article until the commit and the new one after,
// never a mix, for every article at once.
TEST_F(Publication, LesScansContinuentPendantLImportEtBasculentEnBloc)
{
    // Enough articles for tens of scans while the import runs.
    ASSERT_NO_FATAL_FAILURE(Remplit(20000));
    std::unique_ptr<IMagasinArticles> magasin = CreeMagasinSQLite(FBase);
    magasin->Ouvre();
    QProcess import;
    import.start(Outil, {QStringLiteral("importe"), FDossier.path(), FMiseAJour});
    ASSERT_TRUE(import.waitForStarted());
    int scans = 0;
    int anciens = 0;
    int nouveaux = 0;
    bool fini = false;
    while (!fini) {
        fini = import.waitForFinished(2);
        const int i = (scans * 7919) % Nombre;
        ++scans;
        try {
            magasin->Actualise();
            const int etat = Etat(*magasin, i);
            if (etat == 0) {
                EXPECT_EQ(nouveaux, 0) << "ancien article après un nouveau, scan " << scans;
                ++anciens;
            } else if (etat == 1) {
                ++nouveaux;
            }
        } catch (const EErreur &e) {
            ADD_FAILURE() << "scan " << scans << " : " << e.Message.toStdString();
        }
    }
    ASSERT_EQ(import.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    EXPECT_GT(anciens, 0) << "aucun scan pendant l'import";
    for (const int i : {0, 1, Nombre / 2, Nombre - 1})
        EXPECT_EQ(Etat(*magasin, i), 1);
}

// An import that ends without committing (refused at its last line, or
// killed by a signal while it writes) leaves the base as it was, readable
// by a store opened before or after, and writable by the next import.
TEST_F(Publication, ImportInterrompuOuRefuseLaisseLaBaseUtilisable)
{
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_NO_FATAL_FAILURE(Remplit(20000));
    std::unique_ptr<IMagasinArticles> avant = CreeMagasinSQLite(FBase);
    avant->Ouvre();
    const struct {
        const char *Nom;
        int Signal; // 0: a file refused at its last line
    } cas[] = {{"refusé", 0}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Nom);
        const QString tube = FDossier.filePath(QStringLiteral("tube-%1").arg(QLatin1String(c.Nom)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(tube).constData(), 0600), 0);
        QProcess import;
        import.start(Outil, {QStringLiteral("importe"), FDossier.path(), tube});
        ASSERT_TRUE(import.waitForStarted());
        // The file comes through a pipe kept open: the import is inside its
        // transaction, having written what it read, when it is stopped.
        const int fd = ::open(QFile::encodeName(tube).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const QByteArray contenu = Contenu(0, Nombre) + (c.Signal == 0 ? QByteArray("1;X;douze\n") : QByteArray());
        qsizetype ecrits = 0;
        while (ecrits < contenu.size()) {
            const ssize_t n = ::write(fd, contenu.constData() + ecrits, static_cast<std::size_t>(contenu.size() - ecrits));
            ASSERT_GT(n, 0);
            ecrits += n;
        }
        EXPECT_EQ(Etat(*avant, 12345), 0);
        if (c.Signal != 0)
            ::kill(static_cast<pid_t>(import.processId()), c.Signal);
        ::close(fd);
        ASSERT_TRUE(import.waitForFinished(60000));
        if (c.Signal == 0)
            EXPECT_EQ(import.exitCode(), 1);
        else
            EXPECT_EQ(import.exitStatus(), QProcess::CrashExit);

        avant->Actualise();
        EXPECT_EQ(Etat(*avant, 12345), 0);
        std::unique_ptr<IMagasinArticles> apres = CreeMagasinSQLite(FBase);
        ASSERT_NO_THROW(apres->Ouvre());
        for (const int i : {0, Nombre / 3, Nombre - 1})
            EXPECT_EQ(Etat(*apres, i), 0);
    }
    EXPECT_EQ(ImporteFichier(FBase, FMiseAJour).Modifies, Nombre);
    avant->Actualise();
    EXPECT_EQ(Etat(*avant, 12345), 1);
}

// Runs `Action` in a child process, whose text it returns.
QString DansUnFils(const std::function<QString()> &Action, bool SansDroits = false)
{
    int tube[2];
    if (::pipe(tube) != 0)
        return QStringLiteral("pipe impossible");
    const pid_t fils = ::fork();
    if (fils == 0) {
        ::close(tube[0]);
        // root reads any file: the child becomes "nobody" to meet a
        // permission.
        if (SansDroits && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const QByteArray texte = Action().toUtf8();
        const ssize_t n = ::write(tube[1], texte.constData(), static_cast<std::size_t>(texte.size()));
        ::_exit(n == texte.size() ? 0 : 1);
    }
    ::close(tube[1]);
    QByteArray texte;
    char tampon[4096];
    ssize_t n;
    while ((n = ::read(tube[0], tampon, sizeof tampon)) > 0)
        texte.append(tampon, n);
    ::close(tube[0]);
    int statut = 0;
    ::waitpid(fils, &statut, 0);
    return QString::fromUtf8(texte);
}

// A writer killed in the middle of a transaction of a base in
// rollback-journal mode (another program of the suite, an older import)
// leaves a journal that a read-only connection cannot play back ("attempt to
// write a readonly database"): the store plays it back and reads the base as
// it was, whether it was opened before or after.
TEST_F(Publication, JournalLaisseParUnEcrivainTueEstAnnule)
{
    // Some tens of pages: more than the writer's cache below holds.
    ASSERT_NO_FATAL_FAILURE(Remplit(2000));
    sqlite3 *base = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(FBase).constData(), &base), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(base, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(base);
    sqlite3_close(base);
    std::unique_ptr<IMagasinArticles> avant = CreeMagasinSQLite(FBase);
    avant->Ouvre();
    EXPECT_EQ(Etat(*avant, 7), 0);

    DansUnFils([this] {
        sqlite3 *b = nullptr;
        sqlite3_open(QFile::encodeName(FBase).constData(), &b);
        // A small cache spills changed pages into the base before the end.
        sqlite3_exec(b, "PRAGMA cache_size = 10; BEGIN; UPDATE ARTICLE SET LIBELLE = 'MOITIE', PVTTC = -1;", nullptr, nullptr, nullptr);
        ::_exit(0); // killed: neither commit nor rollback
        return QString();
    });
    ASSERT_TRUE(QFile::exists(FBase + QStringLiteral("-journal")));

    // The store opened before fails that scan at most, then reads again.
    int echecs = 0;
    for (int essai = 0; essai < 3; ++essai) {
        try {
            avant->Actualise();
            EXPECT_EQ(Etat(*avant, 7), 0);
        } catch (const EErreur &) {
            ++echecs;
        }
    }
    EXPECT_LE(echecs, 1);
    std::unique_ptr<IMagasinArticles> apres = CreeMagasinSQLite(FBase);
    ASSERT_NO_THROW(apres->Ouvre());
    EXPECT_EQ(Etat(*apres, Nombre - 1), 0);
}

// A base deleted while a back office still holds it in write-ahead-log mode,
// then created anew by an import: the log and its index left beside the
// path belong to the deleted file, and the new base is written and read
// without them (they used to make it unreadable, "disk I/O error", for as
// long as the back office stayed open).
TEST_F(Publication, BaseRecreeMalgreUnEcrivainDeLAncienne)
{
    ASSERT_NO_FATAL_FAILURE(Remplit(200));
    int pret[2];
    int fin[2];
    ASSERT_EQ(::pipe(pret), 0);
    ASSERT_EQ(::pipe(fin), 0);
    const pid_t fils = ::fork();
    ASSERT_GE(fils, 0);
    if (fils == 0) {
        // The back office: a change committed into the log, the base kept open.
        ::close(pret[0]);
        ::close(fin[1]);
        sqlite3 *b = nullptr;
        sqlite3_open(QFile::encodeName(FBase).constData(), &b);
        sqlite3_exec(b, "PRAGMA journal_mode = WAL; UPDATE ARTICLE SET LIBELLE = 'BACKOFF'", nullptr, nullptr, nullptr);
        char octet = 1;
        if (::write(pret[1], &octet, 1) != 1 || ::read(fin[0], &octet, 1) < 0)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(pret[1]);
    ::close(fin[0]);
    char octet = 0;
    ASSERT_EQ(::read(pret[0], &octet, 1), 1);
    ASSERT_TRUE(QFile::exists(FBase + QStringLiteral("-wal")));

    ASSERT_TRUE(QFile::remove(FBase));
    QProcess import;
    import.start(Outil, {QStringLiteral("importe"), FDossier.path(), FMiseAJour});
    ASSERT_TRUE(import.waitForFinished(60000));
    EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    std::unique_ptr<IMagasinArticles> magasin = CreeMagasinSQLite(FBase);
    try {
        magasin->Ouvre();
        for (const int i : {0, 7, Nombre - 1})
            EXPECT_EQ(Etat(*magasin, i), 1);
    } catch (const EErreur &e) {
        ADD_FAILURE() << e.Message.toStdString();
    }

    ::close(fin[1]);
    ::close(pret[0]);
    int etat = 0;
    ::waitpid(fils, &etat, 0);
}
} // namespace

// A base that cannot be opened names the system's reason, for the controller
// and the tool alike.
TEST(OuvertureBase, LEchecDitLaRaisonDuSysteme)
{
    QTemporaryDir dossier;
    const QString base = CheminBaseArticles(dossier.path());
    CreeBase(base);
    const auto outil = [](const QStringList &Arguments) {
        QString sortie;
        QString erreurs;
        QTextStream s(&sortie);
        QTextStream e(&erreurs);
        ExecuteOutilArticles(Arguments, s, e);
        return erreurs;
    };
    const QString fichier = dossier.filePath(QStringLiteral("fichier"));
    QFile(fichier).open(QIODevice::WriteOnly);
    const QString csv = dossier.filePath(QStringLiteral("a.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CODEEAN;LIBELLE;PVTTC\n1;A;1\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dossier.path()).constData(), 0755), 0);
    const struct {
        const char *Nom;
        std::function<QString()> Action;
        bool SansDroits;
        const char *Raison;
    } cas[] = {
        {"dossier absent", [&] { return outil({QStringLiteral("importe"), dossier.filePath(QStringLiteral("absent/b.db")), csv}); }, false,
         "n'existe pas"},
        {"chemin à travers un fichier", [&] { return outil({QStringLiteral("cree"), fichier + QStringLiteral("/b.db")}); }, false,
         "un élément du chemin n'est pas un dossier"},
        {"outil sans permission", [&] { return outil({QStringLiteral("affiche"), base, QStringLiteral("1")}); }, true, "permission refusée"},
        {"contrôleur sans permission",
         [&] {
             try {
                 CreeMagasinSQLite(base)->Ouvre();
                 return QStringLiteral("ouverte");
             } catch (const EErreur &e) {
                 return e.Message;
             }
         },
         true, "permission refusée"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Nom);
        if (c.SansDroits && ::geteuid() != 0)
            ::chmod(QFile::encodeName(base).constData(), 0);
        const QString message = DansUnFils(c.Action, c.SansDroits);
        ::chmod(QFile::encodeName(base).constData(), 0600);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Raison))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("unable to open"))) << message.toStdString();
    }
}

// A base this account may read but not write: the import and the removal
// say so once, naming the account and the file, whatever the number of
// lines; the base is left as it was.
TEST(OuvertureBase, EcritureRefuseeDitLeCompteEtLeFichier)
{
    QTemporaryDir dossier;
    const QString base = CheminBaseArticles(dossier.path());
    const QString csv = dossier.filePath(QStringLiteral("a.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CODEEAN;LIBELLE;PVTTC\n1;B;2\n2;C;3\n3;D;4\n");
    }
    CreeBase(base);
    EcritArticles(base, {TLigneArticle{QStringLiteral("1"), QString(), QStringLiteral("A"), 1.0, QString(), QString(), std::nullopt}});
    ASSERT_EQ(::chmod(QFile::encodeName(dossier.path()).constData(), 0755), 0);
    for (const char *suffixe : {"", "-wal", "-shm"})
        ASSERT_EQ(::chmod(QFile::encodeName(base + QLatin1String(suffixe)).constData(), 0444), 0);
    const struct {
        const char *Nom;
        QStringList Arguments;
        const char *Raison;
    } cas[] = {
        {"import", {QStringLiteral("importe"), base, csv}, "Impossible d'écrire l'article 1 : la base est en lecture seule pour ce compte, permission refusée : le compte \""},
        {"suppression", {QStringLiteral("supprime"), base, QStringLiteral("1")}, "Impossible de supprimer l'article 1 : la base est en lecture seule pour ce compte, permission refusée : le compte \""},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Nom);
        const QString message = DansUnFils(
            [&] {
                QString sortie;
                QString erreurs;
                QTextStream s(&sortie);
                QTextStream e(&erreurs);
                return QString::number(ExecuteOutilArticles(c.Arguments, s, e)) + QLatin1Char(' ') + erreurs;
            },
            true);
        EXPECT_TRUE(message.startsWith(QStringLiteral("1 ") + QString::fromUtf8(c.Raison))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("ne peut pas modifier le fichier \"%1\"").arg(base))) << message.toStdString();
        EXPECT_EQ(message.count(QStringLiteral("lecture seule")), 1) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("readonly"))) << message.toStdString();
    }
    EXPECT_EQ(LitArticle(base, QStringLiteral("1"))->Libelle, QStringLiteral("A"));
}
