// The unknown codes of a controller: counted per code and per day, written
// later and in one go, kept across a restart, a failed write told once.

#include "Attente.h"
#include "BoitesFactices.h"
#include "CodesInconnus.h"
#include "Erreur.h"
#include "HorlogeFixe.h"
#include "HorlogeManuelle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{
QDateTime Le(const char *Texte)
{
    return QDateTime::fromString(QString::fromLatin1(Texte), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Every row of the file, "CODE|JOUR|NOMBRE|PREMIER|DERNIER", by code and day.
QStringList Lignes(const QString &Chemin)
{
    QStringList lignes;
    sqlite3 *base = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(Chemin).constData(), &base, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *r = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(base, "SELECT CODE || '|' || JOUR || '|' || NOMBRE || '|' || PREMIER || '|' || DERNIER FROM CODE_INCONNU ORDER BY CODE, JOUR",
                                 -1, &r, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(base);
    while (r && sqlite3_step(r) == SQLITE_ROW)
        lignes << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(r, 0)));
    sqlite3_finalize(r);
    sqlite3_close(base);
    return lignes;
}

QStringList Resume(const std::vector<TCodeInconnu> &Codes)
{
    QStringList resume;
    for (const TCodeInconnu &c : Codes)
        resume << QStringLiteral("%1 %2 %3 %4").arg(c.Code).arg(c.Nombre).arg(c.Premier.toString(Qt::ISODate), c.Dernier.toString(Qt::ISODate));
    return resume;
}

class CodesInconnus : public ::testing::Test
{
protected:
    QTemporaryDir FDossier;
    QString FChemin = CheminCodesInconnus(FDossier.filePath(QStringLiteral("QUILLON_FICHIERS.db")));
};

TEST(CheminCodesInconnus, FichierACoteDeLaBase)
{
    EXPECT_EQ(CheminCodesInconnus(QStringLiteral("/srv/quillon/$001/QUILLON_FICHIERS.db")), QStringLiteral("/srv/quillon/$001/QUILLON_INCONNUS.db"));
}

// Two runs of the controller, across midnight: a scan only counts in memory;
// each day of a code has its own row; the second run adds to the first.
TEST_F(CodesInconnus, ComptesParJourAuDelaDUnRedemarrage)
{
    THorlogeFixe horloge(Le("2026-12-15 23:59:50"));
    {
        TCodesInconnus codes(FChemin);
        codes.Enregistre(QStringLiteral("3760001"));
        horloge.Regle(Le("2026-12-15 23:59:58"));
        codes.Enregistre(QStringLiteral("3760001"));
        codes.Enregistre(QStringLiteral("42"));
        horloge.Regle(Le("2026-12-16 00:00:01"));
        codes.Enregistre(QStringLiteral("3760001"));
        EXPECT_EQ(codes.EnAttente(), 3);
        EXPECT_FALSE(QFile::exists(FChemin)) << "written at a scan";
    }
    EXPECT_EQ(Lignes(FChemin), QStringList({QStringLiteral("3760001|2026-12-15|2|2026-12-15 23:59:50|2026-12-15 23:59:58"), QStringLiteral("3760001|2026-12-16|1|2026-12-16 00:00:01|2026-12-16 00:00:01"), QStringLiteral("42|2026-12-15|1|2026-12-15 23:59:58|2026-12-15 23:59:58")}));
    {
        horloge.Regle(Le("2026-12-16 10:00:00"));
        TCodesInconnus codes(FChemin);
        codes.Enregistre(QStringLiteral("3760001"));
        codes.Enregistre(QStringLiteral("99"));
        EXPECT_TRUE(codes.Ecrit());
        EXPECT_EQ(codes.EnAttente(), 0);
        horloge.Regle(Le("2026-12-16 10:00:05"));
        codes.Enregistre(QStringLiteral("42"));
        // The window's list: the last scanned first, counts over every day.
        EXPECT_EQ(Resume(codes.Derniers(2)), QStringList({QStringLiteral("42 2 2026-12-15T23:59:58 2026-12-16T10:00:05"), QStringLiteral("3760001 4 2026-12-15T23:59:50 2026-12-16T10:00:00")}));
    }
    EXPECT_EQ(Lignes(FChemin).filter(QStringLiteral("3760001|2026-12-16|")), QStringList({QStringLiteral("3760001|2026-12-16|2|2026-12-16 00:00:01|2026-12-16 10:00:00")}));
    EXPECT_EQ(Resume(LitCodesInconnus(FChemin)), QStringList({QStringLiteral("3760001 4 2026-12-15T23:59:50 2026-12-16T10:00:00"), QStringLiteral("42 2 2026-12-15T23:59:58 2026-12-16T10:00:05"), QStringLiteral("99 1 2026-12-16T10:00:00 2026-12-16T10:00:00")}));
    EXPECT_EQ(Resume(LitCodesInconnus(FChemin, QDate(2026, 12, 16))), QStringList({QStringLiteral("3760001 2 2026-12-16T00:00:01 2026-12-16T10:00:00"), QStringLiteral("42 1 2026-12-16T10:00:05 2026-12-16T10:00:05"), QStringLiteral("99 1 2026-12-16T10:00:00 2026-12-16T10:00:00")}));
}

// Without anyone calling Ecrit, the timer hands the counts to the writing
// thread after the delay, not sooner.
TEST_F(CodesInconnus, EcritesParLaMinuterie)
{
    THorlogeManuelle temps;
    TCodesInconnus codes(FChemin, {}, temps);
    codes.Enregistre(QStringLiteral("3760001"));
    EXPECT_EQ(codes.EnAttente(), 1) << "the scan only touched memory";
    temps.Avance(std::chrono::milliseconds(TCodesInconnus::DelaiEcritureMs) - std::chrono::milliseconds(1));
    EXPECT_EQ(codes.EnAttente(), 1) << "not before the delay";
    temps.Avance(std::chrono::milliseconds(1));
    // The writing thread's own time, not a timer's.
    EXPECT_TRUE(Attend([&] { return codes.EnAttente() == 0; }));
    EXPECT_EQ(LitCodesInconnus(FChemin).size(), 1u);
}

// A file that cannot be written: the scans go on, the counts wait in memory,
// the failure is told once and so is its end; nothing is lost.
TEST_F(CodesInconnus, EchecDEcritureDitUneFoisEtRienNEstPerdu)
{
    const QString dossier = FDossier.filePath(QStringLiteral("absent"));
    const QString chemin = QDir(dossier).filePath(QStringLiteral("QUILLON_INCONNUS.db"));
    QStringList signales;
    TCodesInconnus codes(chemin, [&](const QString &Texte) { signales << Texte; });
    codes.Enregistre(QStringLiteral("1"));
    EXPECT_FALSE(codes.Ecrit());
    codes.Enregistre(QStringLiteral("1"));
    EXPECT_FALSE(codes.Ecrit());
    ASSERT_EQ(signales.size(), 1) << signales.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(signales[0].contains(QStringLiteral("ne peuvent pas être écrits"))) << signales[0].toStdString();
    EXPECT_EQ(codes.Derniers(10).at(0).Nombre, 2) << "the window still shows the codes";

    ASSERT_TRUE(QDir().mkpath(dossier));
    EXPECT_TRUE(codes.Ecrit());
    ASSERT_EQ(signales.size(), 2);
    EXPECT_TRUE(signales[1].contains(QStringLiteral("de nouveau"))) << signales[1].toStdString();
    ASSERT_EQ(LitCodesInconnus(chemin).size(), 1u);
    EXPECT_EQ(LitCodesInconnus(chemin)[0].Nombre, 2);
}

// What cannot be written when the object goes (the window closed, the
// controller stopped) is lost: a warning says how many scans and why, even
// when the failure was already told while the controller ran.
TEST_F(CodesInconnus, PerteALArretDite)
{
    TBoitesFactices boites;
    const QString dossier = FDossier.filePath(QStringLiteral("absent"));
    const QString chemin = QDir(dossier).filePath(QStringLiteral("QUILLON_INCONNUS.db"));
    {
        TCodesInconnus codes(chemin, [](const QString &) {});
        codes.Enregistre(QStringLiteral("1"));
        codes.Enregistre(QStringLiteral("1"));
        codes.Enregistre(QStringLiteral("2"));
        EXPECT_FALSE(codes.Ecrit());
    }
    EXPECT_EQ(boites.Avertissements,
              QStringList({QStringLiteral("3 scan(s) de codes inconnus sont perdus : ils n'ont pas pu être écrits dans \"%1\" (le dossier \"%2\" n'existe pas)")
                               .arg(chemin, dossier)}));

    boites.Avertissements.clear();
    {
        TCodesInconnus codes(FChemin);
        codes.Enregistre(QStringLiteral("1"));
    }
    EXPECT_TRUE(boites.Avertissements.isEmpty()) << boites.Avertissements.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LitCodesInconnus(FChemin).size(), 1u);
}

// The file and its journals take the rights the umask leaves (the service
// and the window share them through the group), not the engine's 0644.
TEST_F(CodesInconnus, FichierCreeSelonLeMasque)
{
    const mode_t avant = ::umask(0007);
    {
        TCodesInconnus codes(FChemin);
        codes.Enregistre(QStringLiteral("1"));
        EXPECT_TRUE(codes.Ecrit());
        struct stat infos {};
        ASSERT_EQ(::stat(QFile::encodeName(FChemin + QStringLiteral("-wal")).constData(), &infos), 0);
        EXPECT_EQ(infos.st_mode & 0777, 0660u) << "journal";
    }
    ::umask(avant);
    struct stat infos {};
    ASSERT_EQ(::stat(QFile::encodeName(FChemin).constData(), &infos), 0);
    EXPECT_EQ(infos.st_mode & 0777, 0660u);
}

// Only what looks like a code a kiosk scans is kept: digits, 32 at most.
TEST_F(CodesInconnus, SeulsLesCodesSontGardes)
{
    const QString trenteDeux(32, QLatin1Char('7'));
    const struct {
        QString Code;
        bool Garde;
    } cas[] = {
        {QStringLiteral("1"), true},
        {trenteDeux, true},
        {trenteDeux + QLatin1Char('7'), false},
        {QString(8192, QLatin1Char('9')), false},
        {QString(), false},
        {QStringLiteral("12A4"), false},
        {QStringLiteral(" 1234"), false},
        {QStringLiteral("1234\n"), false},
        {QStringLiteral("\u0663\u0664"), false}, // digits of another script
        {QStringLiteral("-1"), false},
    };
    TCodesInconnus codes(FChemin);
    qint64 ecartes = 0;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Code.left(40).toStdString());
        EXPECT_EQ(TCodesInconnus::RessembleAUnCode(c.Code), c.Garde);
        codes.Enregistre(c.Code);
        ecartes += c.Garde ? 0 : 1;
        EXPECT_EQ(codes.Ecartes(), ecartes);
    }
    EXPECT_TRUE(codes.Ecrit());
    EXPECT_EQ(Lignes(FChemin).size(), 2);
}

// A flood of distinct long codes from the network: memory holds at most
// MaxEnAttente codes waiting (the event loop hands them to the writing
// thread as they come), the file
// keeps the MaxCodes last scanned, the older ones forgotten, counted and
// told once a minute; a second flood leaves the file no bigger.
TEST_F(CodesInconnus, InondationBornee)
{
    THorlogeFixe horloge(Le("2026-12-15 08:00:00"));
    THorlogeManuelle temps;
    QStringList signales;
    TCodesInconnus codes(
        FChemin, [&](const QString &Texte) { signales << Texte; }, temps);
    int plusEnAttente = 0;
    qint64 numero = 0;
    const auto inonde = [&](int Nombre) {
        for (int i = 0; i < Nombre; ++i, ++numero) {
            // A new second every 1,000 codes: the oldest are told apart.
            horloge.Regle(Le("2026-12-15 08:00:00").addSecs(numero / 1000));
            codes.Enregistre(QStringLiteral("%1").arg(numero, TCodesInconnus::LongueurMaxCode, 10, QLatin1Char('0')));
            plusEnAttente = std::max(plusEnAttente, codes.EnAttente());
            if (i % 50 == 0) {
                temps.Avance(std::chrono::nanoseconds(0)); // the next turn of the event loop
                QCoreApplication::processEvents();
            }
        }
        EXPECT_TRUE(codes.Ecrit());
    };
    // The log holds at most a checkpoint's worth of pages (4 MB) and is cut
    // back after it; the file, once the log is copied in, must not grow.
    const auto journal = [&] { return QFileInfo(FChemin + QStringLiteral("-wal")).size(); };
    const auto taille = [&] {
        sqlite3 *base = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(FChemin).constData(), &base), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(base, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(base);
        return QFileInfo(FChemin).size();
    };
    inonde(12000);
    EXPECT_LE(plusEnAttente, TCodesInconnus::MaxEnAttente);
    EXPECT_EQ(codes.Oublies(), 12000 - TCodesInconnus::MaxCodes);
    const QStringList lignes = Lignes(FChemin);
    ASSERT_EQ(lignes.size(), TCodesInconnus::MaxCodes);
    EXPECT_TRUE(lignes.first().startsWith(QStringLiteral("%1|").arg(12000 - TCodesInconnus::MaxCodes, TCodesInconnus::LongueurMaxCode, 10, QLatin1Char('0'))))
        << "the last scanned are kept: " << lignes.first().toStdString();
    EXPECT_EQ(signales.filter(QStringLiteral("parmi les plus anciens")).size(), 1) << signales.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(signales.filter(QStringLiteral("n'ont pas pu être gardés")).isEmpty()) << signales.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(journal(), 6 * 1024 * 1024);
    const qint64 apresUne = taille();
    EXPECT_LT(apresUne, 4 * 1024 * 1024);

    inonde(12000);
    EXPECT_EQ(codes.Oublies(), 24000 - TCodesInconnus::MaxCodes);
    EXPECT_EQ(Lignes(FChemin).size(), TCodesInconnus::MaxCodes);
    EXPECT_LT(journal(), 6 * 1024 * 1024);
    EXPECT_LE(taille(), apresUne + apresUne / 10);
    // A minute of the steady clock; the wall clock set back an hour mutes
    // nothing.
    temps.Avance(std::chrono::minutes(1));
    horloge.Regle(Le("2026-12-15 07:00:00"));
    codes.Enregistre(QStringLiteral("1"));
    EXPECT_TRUE(codes.Ecrit());
    EXPECT_EQ(signales.filter(QStringLiteral("parmi les plus anciens")).size(), 2) << "once a minute";
}

// More codes handed to the writing thread than it may hold (here, a file
// that cannot be written): the oldest batches go, counted and told once
// writing works again; the newest are written.
TEST_F(CodesInconnus, FileBorneeLesPlusAnciensEcartes)
{
    const QString dossier = FDossier.filePath(QStringLiteral("absent"));
    const QString chemin = QDir(dossier).filePath(QStringLiteral("QUILLON_INCONNUS.db"));
    QStringList signales;
    TCodesInconnus codes(chemin, [&](const QString &Texte) { signales << Texte; });
    const int parVague = TCodesInconnus::MaxEnAttente / 2;
    for (int vague = 0; vague < 3; ++vague) {
        for (int i = 0; i < parVague; ++i)
            codes.Enregistre(QString::number(100000 * (vague + 1) + i));
        EXPECT_FALSE(codes.Ecrit());
        EXPECT_LE(codes.EnAttente(), TCodesInconnus::MaxEnAttente);
    }
    ASSERT_TRUE(QDir().mkpath(dossier));
    EXPECT_TRUE(codes.Ecrit());
    EXPECT_EQ(codes.EnAttente(), 0);
    EXPECT_EQ(signales.filter(QStringLiteral("%1 scan(s) de codes inconnus n'ont pas pu être gardés").arg(parVague)).size(), 1)
        << signales.join(QLatin1Char('\n')).toStdString();
    const QStringList lignes = Lignes(chemin);
    ASSERT_EQ(lignes.size(), 2 * parVague);
    EXPECT_TRUE(lignes.first().startsWith(QStringLiteral("200000|"))) << lignes.first().toStdString();
    EXPECT_TRUE(lignes.last().startsWith(QStringLiteral("%1|").arg(300000 + parVague - 1))) << lignes.last().toStdString();
}

TEST_F(CodesInconnus, LectureSansFichierEstUneErreur)
{
    EXPECT_THROW(LitCodesInconnus(FChemin), EErreur);
    TCodesInconnus codes(FChemin);
    EXPECT_TRUE(codes.Derniers(5).empty());
}
} // namespace
