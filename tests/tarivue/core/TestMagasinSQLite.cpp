#include "Erreur.h"
#include "OutilsTarivue.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <QTemporaryDir>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
class MagasinSQLite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Chemin = FDossier.filePath(QString::fromLatin1(TDM::FichierBase));
        Ecriture = std::make_unique<TBaseEcriture>(Chemin);
        Ecriture->Execute(
            "INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ MOULU', 3.45, '2024-03-01', '2024-03-31 23:59:59', 2.99);"
            "INSERT INTO ARTICLE VALUES ('1400000000003', 'DOUBLE', 'SECOND PAR EAN', 2, NULL, NULL, NULL);"
            "INSERT INTO ARTICLE VALUES ('1000000000009', 'DOUBLE', 'PREMIER PAR EAN', 1, '', '', NULL);"
            "INSERT INTO ARTICLE VALUES ('2000000000006', 'DOUBLE', 'ENTRE LES DEUX', 3, 'demain', '2024-03-01T12:00', 1);"
            "INSERT INTO ARTICLE VALUES ('1480000000005', NULL, NULL, NULL, NULL, NULL, NULL);");
        Magasin = CreeMagasinSQLite(Chemin);
    }

    // The reason of the failure to open, or empty when it opened.
    QString EchecOuverture()
    {
        try {
            Magasin->Ouvre();
            return QString();
        } catch (const EErreur &e) {
            EXPECT_FALSE(Magasin->EstOuvert());
            return e.Message;
        }
    }

    QTemporaryDir FDossier;
    QString Chemin;
    std::unique_ptr<TBaseEcriture> Ecriture;
    std::unique_ptr<IMagasinArticles> Magasin;
};

TEST_F(MagasinSQLite, ParEAN)
{
    Magasin->Ouvre();
    ASSERT_TRUE(Magasin->EstOuvert());
    const auto article = Magasin->ChercheParEAN(QStringLiteral("1414260000013"));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->Libelle, QStringLiteral("CAFÉ MOULU"));
    EXPECT_DOUBLE_EQ(article->PVTTC, 3.45);
    EXPECT_DOUBLE_EQ(article->PromoDu, 45352.0);
    EXPECT_DOUBLE_EQ(article->PromoAu, 45382.0 + 86399.0 / 86400.0);
    EXPECT_DOUBLE_EQ(article->PromoTTC, 2.99);

    EXPECT_FALSE(Magasin->ChercheParEAN(QStringLiteral("I1")));
    EXPECT_FALSE(Magasin->ChercheParEAN(QStringLiteral("141426000001")));
    EXPECT_FALSE(Magasin->ChercheParEAN(QString()));
}

// NULL and empty fields read as empty text, 0 or date 0; a date that is not
// one reads as 0.
TEST_F(MagasinSQLite, ChampsVidesOuEtranges)
{
    Magasin->Ouvre();
    const auto vide = Magasin->ChercheParEAN(QStringLiteral("1480000000005"));
    ASSERT_TRUE(vide);
    EXPECT_EQ(vide->Libelle, QString());
    EXPECT_EQ(vide->PVTTC, 0.0);
    EXPECT_EQ(vide->PromoDu, 0.0);
    EXPECT_EQ(vide->PromoAu, 0.0);
    EXPECT_EQ(vide->PromoTTC, 0.0);

    const auto chaines = Magasin->ChercheParEAN(QStringLiteral("1000000000009"));
    ASSERT_TRUE(chaines);
    EXPECT_EQ(chaines->PromoDu, 0.0);
    EXPECT_EQ(chaines->PromoAu, 0.0);

    const auto mixte = Magasin->ChercheParEAN(QStringLiteral("2000000000006"));
    ASSERT_TRUE(mixte);
    EXPECT_EQ(mixte->PromoDu, 0.0);
    EXPECT_DOUBLE_EQ(mixte->PromoAu, 45352.5);
}

// Several articles share an internal code: the first in index order wins,
// ties going by EAN code whatever the order of insertion.
TEST_F(MagasinSQLite, ParCodeInterne)
{
    Magasin->Ouvre();
    const auto premier = Magasin->ChercheParCodeInterne(QStringLiteral("DOUBLE"));
    ASSERT_TRUE(premier);
    EXPECT_EQ(premier->Libelle, QStringLiteral("PREMIER PAR EAN"));
    EXPECT_EQ(Magasin->ChercheParCodeInterne(QStringLiteral("I1"))->Libelle, QStringLiteral("CAFÉ MOULU"));
    EXPECT_FALSE(Magasin->ChercheParCodeInterne(QStringLiteral("1414260000013")));
    EXPECT_FALSE(Magasin->ChercheParCodeInterne(QStringLiteral("double")));
}

// The code is a bound value, never part of the statement.
TEST_F(MagasinSQLite, CodeHostileSansEffet)
{
    Magasin->Ouvre();
    for (const char *code : {"' OR '1'='1", "1414260000013' --", "x'; DROP TABLE ARTICLE; --", "%", "_"}) {
        EXPECT_FALSE(Magasin->ChercheParEAN(QString::fromLatin1(code))) << code;
        EXPECT_FALSE(Magasin->ChercheParCodeInterne(QString::fromLatin1(code))) << code;
    }
    EXPECT_TRUE(Magasin->ChercheParEAN(QStringLiteral("1414260000013")));
}

// The back office writes while the controller runs: the next lookup sees it.
TEST_F(MagasinSQLite, VoitCeQueLesAutresProgrammesEcrivent)
{
    Magasin->Ouvre();
    EXPECT_FALSE(Magasin->ChercheParEAN(QStringLiteral("1490000000001")));
    EXPECT_DOUBLE_EQ(Magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 3.45);

    Ecriture->Execute("INSERT INTO ARTICLE VALUES ('1490000000001', 'NOUVEAU', 'NOUVEL ARTICLE', 9.99, NULL, NULL, NULL);"
                      "UPDATE ARTICLE SET PVTTC = 3.99 WHERE CODEEAN = '1414260000013';");
    const auto nouveau = Magasin->ChercheParEAN(QStringLiteral("1490000000001"));
    ASSERT_TRUE(nouveau);
    EXPECT_EQ(nouveau->Libelle, QStringLiteral("NOUVEL ARTICLE"));
    EXPECT_DOUBLE_EQ(Magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 3.99);
    EXPECT_TRUE(Magasin->ChercheParCodeInterne(QStringLiteral("NOUVEAU")));

    // A writer that holds its lock only briefly is waited for; the lookups
    // themselves hold none between two scans.
    Ecriture->Execute("BEGIN IMMEDIATE; UPDATE ARTICLE SET PVTTC = 4.5 WHERE CODEEAN = '1414260000013';");
    EXPECT_DOUBLE_EQ(Magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 3.99);
    Ecriture->Execute("COMMIT;");
    EXPECT_DOUBLE_EQ(Magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 4.5);
}

TEST_F(MagasinSQLite, FermeeRefuseLesRecherches)
{
    EXPECT_THROW(Magasin->ChercheParEAN(QStringLiteral("1414260000013")), EErreur);
    Magasin->Ouvre();
    Magasin->Ferme();
    EXPECT_FALSE(Magasin->EstOuvert());
    EXPECT_THROW(Magasin->ChercheParCodeInterne(QStringLiteral("I1")), EErreur);
    Magasin->Ouvre(); // opens again after a stop
    EXPECT_TRUE(Magasin->ChercheParEAN(QStringLiteral("1414260000013")));
}

TEST_F(MagasinSQLite, BaseAbsente)
{
    Ecriture.reset();
    QFile::remove(Chemin);
    const QString raison = EchecOuverture();
    EXPECT_TRUE(raison.contains(QStringLiteral("introuvable"))) << raison.toStdString();
    EXPECT_TRUE(raison.contains(Chemin)) << raison.toStdString();
}

TEST_F(MagasinSQLite, BaseCorrompue)
{
    Ecriture.reset();
    QFile f(Chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, '\x5A'));
    f.close();
    const QString raison = EchecOuverture();
    EXPECT_TRUE(raison.contains(QStringLiteral("file is not a database"))) << raison.toStdString();
}

TEST_F(MagasinSQLite, TableAbsente)
{
    Ecriture->Execute("DROP TABLE ARTICLE;");
    const QString raison = EchecOuverture();
    EXPECT_TRUE(raison.contains(QStringLiteral("no such table: ARTICLE"))) << raison.toStdString();
}

// A writer that keeps the database locked: the start says so rather than
// waiting for ever; a scan meanwhile fails with the reason, the next one after
// the lock works.
TEST_F(MagasinSQLite, BaseVerrouillee)
{
    Magasin->Ouvre();
    Ecriture->Execute("BEGIN EXCLUSIVE; UPDATE ARTICLE SET PVTTC = 1 WHERE CODEEAN = '1414260000013';");
    const QString verrouillee = QStringLiteral("La base des articles \"%1\" est verrouillée par un autre programme : database is locked").arg(Chemin);
    try {
        Magasin->ChercheParEAN(QStringLiteral("1414260000013"));
        ADD_FAILURE() << "pas d'exception";
    } catch (const EBaseVerrouillee &e) {
        EXPECT_EQ(e.Message, verrouillee);
    }
    auto autre = CreeMagasinSQLite(Chemin, 50); // the message, not the wait, is checked here
    try {
        autre->Ouvre();
        ADD_FAILURE() << "pas d'exception";
    } catch (const EBaseVerrouillee &e) {
        EXPECT_EQ(e.Message, verrouillee);
    }
    Ecriture->Execute("ROLLBACK;");
    EXPECT_DOUBLE_EQ(Magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 3.45);
}

// A page of the table damaged: found when the store opens, not at a scan.
TEST_F(MagasinSQLite, PageEndommageeTrouveeALOuverture)
{
    // One transaction: one write to the disk rather than one per row.
    QString lignes = QStringLiteral("BEGIN;");
    for (int i = 0; i < 300; ++i)
        lignes += QStringLiteral("INSERT INTO ARTICLE VALUES ('5%1', 'C%1', 'ARTICLE NUMERO %1', 1, NULL, NULL, NULL);").arg(i, 12, 10, QLatin1Char('0'));
    Ecriture->Execute(lignes + QStringLiteral("COMMIT;"));
    Ecriture.reset();
    QFile f(Chemin);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    ASSERT_GT(pages, 3);
    ASSERT_TRUE(f.seek((pages - 1) * 4096));
    f.write(QByteArray(16, '\x77'));
    f.close();
    const QString raison = EchecOuverture();
    EXPECT_TRUE(raison.startsWith(QStringLiteral("La base des articles \"%1\" est endommagée : ").arg(Chemin))) << raison.toStdString();
}

// The back office replaces the file: renamed over it, deleted, created
// again. Each change is seen at the next check and the new file is served;
// a missing file is told as gone, a new file that cannot be read as such,
// and the check opens it again once it can.
TEST_F(MagasinSQLite, FichierRemplaceRouvert)
{
    const auto prix = [&] { return Magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC; };
    EXPECT_FALSE(Magasin->Actualise()) << "fermé : rien à vérifier";
    Magasin->Ouvre();
    EXPECT_FALSE(Magasin->Actualise());
    Ecriture->Execute("UPDATE ARTICLE SET PVTTC = 4 WHERE CODEEAN = '1414260000013'");
    EXPECT_FALSE(Magasin->Actualise()) << "même fichier, modifié sur place";
    EXPECT_DOUBLE_EQ(prix(), 4);
    Ecriture.reset();

    const QString neuve = Chemin + QStringLiteral(".neuve");
    TBaseEcriture(neuve).Execute("INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ', 5, NULL, NULL, NULL)");
    ASSERT_EQ(std::rename(QFile::encodeName(neuve).constData(), QFile::encodeName(Chemin).constData()), 0);
    EXPECT_TRUE(Magasin->Actualise());
    EXPECT_DOUBLE_EQ(prix(), 5);
    EXPECT_FALSE(Magasin->Actualise());

    ASSERT_TRUE(QFile::remove(Chemin));
    EXPECT_THROW(Magasin->Actualise(), EBaseDisparue);
    EXPECT_THROW(Magasin->Actualise(), EBaseDisparue);

    {
        QFile f(Chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5A'));
    }
    try {
        Magasin->Actualise();
        ADD_FAILURE() << "pas d'exception";
    } catch (const EBaseDisparue &) {
        ADD_FAILURE() << "le fichier est là";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("file is not a database"))) << e.what();
    }
    ASSERT_TRUE(QFile::remove(Chemin));
    TBaseEcriture(Chemin).Execute("INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ', 6, NULL, NULL, NULL)");
    EXPECT_TRUE(Magasin->Actualise());
    EXPECT_DOUBLE_EQ(prix(), 6);

    Magasin->Ferme();
    EXPECT_FALSE(Magasin->Actualise()) << "fermé par l'arrêt : rien à rouvrir";
    EXPECT_FALSE(Magasin->EstOuvert());
}

// Another program (the sqlite3 command) writes the base in write-ahead-log
// mode while the store holds it open: its committed change stays in the log
// (the store's connection keeps it from being copied in when the writer
// closes). A new file renamed over the base is read whole, without that log:
// never a price of the old file merged into the new one.
TEST_F(MagasinSQLite, FichierRenommeSansLeJournalDeLAncien)
{
    Ecriture.reset();
    // The new file as a back office writes it: with a rollback journal, or
    // in write-ahead-log mode (its own log gone with its last connection).
    for (const char *mode : {"PRAGMA journal_mode = DELETE", "PRAGMA journal_mode = WAL"}) {
        SCOPED_TRACE(mode);
        const QString dossier = FDossier.filePath(QString::fromLatin1(mode).section(QLatin1Char(' '), -1));
        ASSERT_TRUE(QDir().mkpath(dossier));
        const QString base = QDir(dossier).filePath(QString::fromLatin1(TDM::FichierBase));
        ASSERT_TRUE(QFile::copy(Chemin, base));
        TBaseEcriture(base).Execute("PRAGMA journal_mode = WAL");
        const QString journal = base + QStringLiteral("-wal");
        auto magasin = CreeMagasinSQLite(base);
        magasin->Ouvre();
        TBaseEcriture(base).Execute("UPDATE ARTICLE SET PVTTC = 4.44 WHERE CODEEAN = '1414260000013'");
        EXPECT_FALSE(magasin->Actualise());
        EXPECT_DOUBLE_EQ(magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 4.44);
        ASSERT_GT(QFileInfo(journal).size(), 0) << "the change stays in the old file's log";

        const QString neuve = base + QStringLiteral(".neuve");
        {
            TBaseEcriture n(neuve);
            n.Execute(mode);
            n.Execute("INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ', 7.77, NULL, NULL, NULL);"
                      "INSERT INTO ARTICLE VALUES ('3000000000003', 'N', 'NOUVEAU', 1, NULL, NULL, NULL)");
        }
        ASSERT_EQ(std::rename(QFile::encodeName(neuve).constData(), QFile::encodeName(base).constData()), 0);
        EXPECT_TRUE(magasin->Actualise());
        const auto article = magasin->ChercheParEAN(QStringLiteral("1414260000013"));
        ASSERT_TRUE(article.has_value());
        EXPECT_DOUBLE_EQ(article->PVTTC, 7.77);
        EXPECT_EQ(article->Libelle, QStringLiteral("CAFÉ"));
        EXPECT_TRUE(magasin->ChercheParEAN(QStringLiteral("3000000000003")).has_value());
        EXPECT_FALSE(magasin->ChercheParEAN(QStringLiteral("1400000000003")).has_value()) << "an article of the old file only";

        // Writes into the new file are seen as usual, and another program
        // reads it as the store does.
        TBaseEcriture(base).Execute("UPDATE ARTICLE SET PVTTC = 8.88 WHERE CODEEAN = '1414260000013'");
        EXPECT_FALSE(magasin->Actualise());
        EXPECT_DOUBLE_EQ(magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 8.88);
        auto autre = CreeMagasinSQLite(base);
        autre->Ouvre();
        EXPECT_DOUBLE_EQ(autre->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 8.88);
    }
}

// Another program's connections to the base, in a process of its own (the
// locks SQLite takes are a process's): `Tient` runs there and keeps its
// connections open until the returned function is called, which ends it.
std::function<void()> DansUnAutreProcessus(const std::function<void()> &Tient)
{
    int pret[2];
    int fin[2];
    if (::pipe(pret) != 0 || ::pipe(fin) != 0)
        return [] {};
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        ::close(pret[0]);
        ::close(fin[1]);
        try {
            Tient();
        } catch (...) {
            ::_exit(1);
        }
        [[maybe_unused]] const auto n = ::write(pret[1], "x", 1);
        char octet = 0;
        [[maybe_unused]] const auto m = ::read(fin[0], &octet, 1);
        ::_exit(0);
    }
    ::close(pret[1]);
    ::close(fin[0]);
    char octet = 0;
    EXPECT_EQ(::read(pret[0], &octet, 1), 1) << "le processus de l'autre programme a échoué";
    ::close(pret[0]);
    return [enfant, fd = fin[1]] {
        ::close(fd);
        ::waitpid(enfant, nullptr, 0);
    };
}

// At the start, a non-empty log beside the base: a back office's log, kept
// by a reader of the old file while a new file was renamed over the base
// with the controller stopped, is another file's (its index is held, the base
// is not): removed, the new file read whole, never the old price. A live
// writer's log (it holds the base too) holds committed prices: read.
TEST_F(MagasinSQLite, JournalAuDemarrage)
{
    Ecriture->Execute("PRAGMA journal_mode = WAL");
    Ecriture.reset();
    const QString neuve = Chemin + QStringLiteral(".neuve");
    {
        // The back office: a reader keeps the old file open, a write of
        // 4.44 stays in its log.
        const auto fin = DansUnAutreProcessus([&] {
            auto *lecteur = new TBaseEcriture(Chemin);
            lecteur->Execute("SELECT count(*) FROM ARTICLE");
            TBaseEcriture(Chemin).Execute("UPDATE ARTICLE SET PVTTC = 4.44 WHERE CODEEAN = '1414260000013'");
        });
        ASSERT_GT(QFileInfo(Chemin + QStringLiteral("-wal")).size(), 0);
        {
            TBaseEcriture n(neuve);
            n.Execute("INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ', 7.77, NULL, NULL, NULL)");
        }
        ASSERT_EQ(std::rename(QFile::encodeName(neuve).constData(), QFile::encodeName(Chemin).constData()), 0);
        Magasin->Ouvre();
        const auto article = Magasin->ChercheParEAN(QStringLiteral("1414260000013"));
        ASSERT_TRUE(article.has_value());
        EXPECT_DOUBLE_EQ(article->PVTTC, 7.77);
        EXPECT_EQ(article->Libelle, QStringLiteral("CAFÉ"));
        EXPECT_FALSE(Magasin->ChercheParEAN(QStringLiteral("1400000000003")).has_value()) << "un article de l'ancien fichier seulement";
        Magasin->Ferme();
        fin();
    }
    {
        // A live writer, its change of 2.22 in the log, not yet copied in.
        TBaseEcriture(Chemin).Execute("PRAGMA journal_mode = WAL");
        const auto fin = DansUnAutreProcessus([&] {
            auto *ecrivain = new TBaseEcriture(Chemin);
            ecrivain->Execute("PRAGMA wal_autocheckpoint = 0; UPDATE ARTICLE SET PVTTC = 2.22 WHERE CODEEAN = '1414260000013'");
        });
        ASSERT_GT(QFileInfo(Chemin + QStringLiteral("-wal")).size(), 0);
        Magasin->Ouvre();
        EXPECT_DOUBLE_EQ(Magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC, 2.22);
        Magasin->Ferme();
        fin();
    }
}

// Runs `Lecteur` in a child process under an account that cannot write the
// folders it is handed (root's rights would hide what the controller's
// account meets): as "nobody" when the tests run as root, as themselves
// otherwise. `Lecteur` writes its lines with `Dit`, and waits at `Attend`
// for the parent's `Ecrivain` to act between its two parts. The child's
// lines, joined by "|".
QString SousCompteSansDroits(const std::function<void(const std::function<void(const QString &)> &Dit, const std::function<void()> &Attend)> &Lecteur,
                             const std::function<void()> &Ecrivain)
{
    int versParent[2];
    int versEnfant[2];
    if (::pipe(versParent) != 0 || ::pipe(versEnfant) != 0)
        return QStringLiteral("pipe");
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        ::close(versParent[0]);
        ::close(versEnfant[1]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const auto dit = [&](const QString &Texte) {
            const QByteArray ligne = Texte.toUtf8() + '\n';
            [[maybe_unused]] const auto n = ::write(versParent[1], ligne.constData(), static_cast<std::size_t>(ligne.size()));
        };
        const auto attend = [&] {
            char octet = 0;
            [[maybe_unused]] const auto n = ::read(versEnfant[0], &octet, 1);
        };
        try {
            Lecteur(dit, attend);
        } catch (const std::exception &e) {
            dit(QString::fromUtf8(e.what()));
        }
        ::_exit(0);
    }
    ::close(versParent[1]);
    ::close(versEnfant[0]);
    QByteArray lu;
    char octet = 0;
    while (!lu.endsWith('\n') && ::read(versParent[0], &octet, 1) == 1)
        lu += octet;
    Ecrivain();
    [[maybe_unused]] const auto n = ::write(versEnfant[1], "x", 1);
    ::close(versEnfant[1]);
    while (::read(versParent[0], &octet, 1) == 1)
        lu += octet;
    ::close(versParent[0]);
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    if (!WIFEXITED(etat) || WEXITSTATUS(etat) != 0)
        return QStringLiteral("le processus de lecture a échoué (%1)").arg(etat);
    return QString::fromUtf8(lu).trimmed().replace(QLatin1Char('\n'), QLatin1Char('|'));
}

// A dossier the controller's account can only read (folder 0555, base
// 0444), with a base as the tools leave it or as another program does: in
// rollback-journal mode, in write-ahead-log mode without its log files (the
// last writer removed them), or with them left empty. The store opens it and
// serves it; a writer that comes later, with its own rights, is seen.
TEST_F(MagasinSQLite, DossierEnLectureSeule)
{
    Ecriture.reset();
    struct TCas {
        const char *Cas;
        const char *Mode;
        bool JournalGarde;
    };
    const TCas cas[] = {
        {"journal d'annulation", "PRAGMA journal_mode = DELETE", false},
        {"WAL sans -wal ni -shm", "PRAGMA journal_mode = WAL", false},
        {"WAL avec -wal vide et -shm", "PRAGMA journal_mode = WAL", true},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(FDossier.path()).constData(), 0755), 0);
    int rang = 0;
    for (const TCas &c : cas) {
        SCOPED_TRACE(c.Cas);
        const QString dossier = FDossier.filePath(QString::number(++rang));
        ASSERT_TRUE(QDir().mkpath(dossier));
        const QString base = QDir(dossier).filePath(QString::fromLatin1(TDM::FichierBase));
        ASSERT_TRUE(QFile::copy(Chemin, base));
        const auto ecrit = [&](const char *Sql) {
            TBaseEcriture e(base);
            // As tarivue-articles keeps them: the log files stay, emptied.
            int garde = c.JournalGarde ? 1 : 0;
            sqlite3_file_control(e.Base, "main", SQLITE_FCNTL_PERSIST_WAL, &garde);
            e.Execute(c.Mode);
            e.Execute(Sql);
        };
        ecrit("PRAGMA user_version = 1");
        EXPECT_EQ(QFileInfo::exists(base + QStringLiteral("-wal")), c.JournalGarde);
        ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0444), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dossier).constData(), 0555), 0);
        const QString lu = SousCompteSansDroits(
            [&](const auto &Dit, const auto &Attend) {
                auto magasin = CreeMagasinSQLite(base);
                magasin->Ouvre();
                Dit(QString::number(magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC));
                Attend();
                magasin->Actualise();
                Dit(QString::number(magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC));
            },
            [&] {
                // The writer's own rights: the folder writable for it alone
                // (which root needs not, but another account does).
                ::chmod(QFile::encodeName(dossier).constData(), 0755);
                ::chmod(QFile::encodeName(base).constData(), 0644);
                ecrit("UPDATE ARTICLE SET PVTTC = 5.55 WHERE CODEEAN = '1414260000013'");
                ::chmod(QFile::encodeName(base).constData(), 0444);
                ::chmod(QFile::encodeName(dossier).constData(), 0555);
            });
        EXPECT_EQ(lu, QStringLiteral("3.45|5.55"));
        ::chmod(QFile::encodeName(dossier).constData(), 0755);
    }
}

// The same in a dossier the controller's account can only read: the old
// file's log cannot be removed, so the new file is not read (no price of
// either), and the reason says what to do.
TEST_F(MagasinSQLite, FichierRenommeRefuseSiLeJournalResteDansUnDossierEnLectureSeule)
{
    Ecriture->Execute("PRAGMA journal_mode = WAL");
    Ecriture.reset();
    ASSERT_EQ(::chmod(QFile::encodeName(FDossier.path()).constData(), 0755), 0);
    const QString dossier = FDossier.filePath(QStringLiteral("lecture"));
    ASSERT_TRUE(QDir().mkpath(dossier));
    const QString base = QDir(dossier).filePath(QString::fromLatin1(TDM::FichierBase));
    ASSERT_TRUE(QFile::copy(Chemin, base));
    {
        // The log files created, readable by all, as another program leaves them.
        TBaseEcriture e(base);
        int garde = 1;
        sqlite3_file_control(e.Base, "main", SQLITE_FCNTL_PERSIST_WAL, &garde);
        e.Execute("PRAGMA journal_mode = WAL; PRAGMA user_version = 1");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dossier).constData(), 0555), 0);
    const QString lu = SousCompteSansDroits(
        [&](const auto &Dit, const auto &Attend) {
            auto magasin = CreeMagasinSQLite(base);
            magasin->Ouvre();
            Dit(QString::number(magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC));
            Attend();
            try {
                magasin->Actualise();
                Dit(QString::number(magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC));
            } catch (const EErreur &e) {
                Dit(e.Message);
            }
        },
        [&] {
            ::chmod(QFile::encodeName(dossier).constData(), 0755); // the writer's own rights, as above
            TBaseEcriture(base).Execute("UPDATE ARTICLE SET PVTTC = 4.44 WHERE CODEEAN = '1414260000013'");
            const QString neuve = base + QStringLiteral(".neuve");
            TBaseEcriture(neuve).Execute("INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ', 7.77, NULL, NULL, NULL)");
            EXPECT_EQ(std::rename(QFile::encodeName(neuve).constData(), QFile::encodeName(base).constData()), 0);
            ::chmod(QFile::encodeName(dossier).constData(), 0555);
        });
    ::chmod(QFile::encodeName(dossier).constData(), 0755);
    EXPECT_EQ(lu, QStringLiteral("3.45|La base des articles \"%1\" a été remplacée alors que son journal \"%1-wal\" gardait des écritures de "
                                 "l'ancienne, qui ne peut pas être retiré (permission refusée) : la nouvelle base n'est pas lue. Retirez ce "
                                 "journal, et publiez les prix avec tarivue-articles dans la base en service")
                      .arg(base));
}

// The same at the start: another file's log that the controller's account
// cannot remove: the start goes on, no price of either file is served, and
// every lookup says why.
TEST_F(MagasinSQLite, JournalDUnAutreFichierAuDemarrageDansUnDossierEnLectureSeule)
{
    Ecriture.reset();
    ASSERT_EQ(::chmod(QFile::encodeName(FDossier.path()).constData(), 0755), 0);
    const QString dossier = FDossier.filePath(QStringLiteral("lecture"));
    ASSERT_TRUE(QDir().mkpath(dossier));
    const QString base = QDir(dossier).filePath(QString::fromLatin1(TDM::FichierBase));
    ASSERT_TRUE(QFile::copy(Chemin, base));
    TBaseEcriture(base).Execute("PRAGMA journal_mode = WAL");
    const auto fin = DansUnAutreProcessus([&] {
        auto *lecteur = new TBaseEcriture(base);
        lecteur->Execute("SELECT count(*) FROM ARTICLE");
        TBaseEcriture(base).Execute("UPDATE ARTICLE SET PVTTC = 4.44 WHERE CODEEAN = '1414260000013'");
    });
    const QString neuve = base + QStringLiteral(".neuve");
    TBaseEcriture(neuve).Execute("INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ', 7.77, NULL, NULL, NULL)");
    ASSERT_EQ(std::rename(QFile::encodeName(neuve).constData(), QFile::encodeName(base).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dossier).constData(), 0555), 0);
    const QString lu = SousCompteSansDroits(
        [&](const auto &Dit, const auto &Attend) {
            auto magasin = CreeMagasinSQLite(base);
            magasin->Ouvre();
            Dit(QStringLiteral("démarré"));
            Attend();
            for (int scan = 0; scan < 2; ++scan) {
                try {
                    magasin->Actualise();
                    Dit(QString::number(magasin->ChercheParEAN(QStringLiteral("1414260000013"))->PVTTC));
                } catch (const EErreur &e) {
                    Dit(e.Message);
                }
            }
        },
        [] {});
    ::chmod(QFile::encodeName(dossier).constData(), 0755);
    fin();
    const QString raison = QStringLiteral("La base des articles \"%1\" a été remplacée alors que son journal \"%1-wal\" gardait des écritures de "
                                          "l'ancienne, qui ne peut pas être retiré (permission refusée) : la nouvelle base n'est pas lue. "
                                          "Retirez ce journal, et publiez les prix avec tarivue-articles dans la base en service")
                               .arg(base);
    EXPECT_EQ(lu, QStringLiteral("démarré|%1|%1").arg(raison));
}

// The store opens the file read-only: lookups leave it as it was, byte for byte.
TEST_F(MagasinSQLite, LectureSeule)
{
    Ecriture.reset();
    QFile f(Chemin);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray avant = f.readAll();
    f.close();
    Magasin->Ouvre();
    Magasin->ChercheParEAN(QStringLiteral("1414260000013"));
    Magasin->ChercheParCodeInterne(QStringLiteral("DOUBLE"));
    Magasin->Ferme();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), avant);
    EXPECT_FALSE(QFileInfo::exists(Chemin + QStringLiteral("-journal")));
}
} // namespace
