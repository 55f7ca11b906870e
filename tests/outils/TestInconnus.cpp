// tarivue-articles inconnus: the unknown codes that the controller kept,
// listed as a table or as CSV.

#include "CodesInconnus.h"
#include "HorlogeFixe.h"
#include "OutilArticles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace
{
QDateTime Le(const char *Texte)
{
    return QDateTime::fromString(QString::fromLatin1(Texte), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

class CommandeInconnus : public ::testing::Test
{
protected:
    // Two days of scans, written by the controller's own writer; the codes
    // it would not keep now (letters, control characters) as a file of an
    // earlier version or of another program holds them.
    void SetUp() override
    {
        const QString chemin = CheminCodesInconnus(CheminBaseArticles(FDossier.path()));
        {
            THorlogeFixe horloge(Le("2026-12-15 09:00:00"));
            TCodesInconnus codes(chemin);
            for (int i = 0; i < 3; ++i)
                codes.Enregistre(QStringLiteral("3760001"));
            horloge.Regle(Le("2026-12-16 11:30:00"));
            codes.Enregistre(QStringLiteral("3760001"));
        }
        sqlite3 *base = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(chemin).constData(), &base), SQLITE_OK);
        const char *lignes = "INSERT INTO CODE_INCONNU VALUES ('A1', '2026-12-15', 1, '2026-12-15 09:00:00', '2026-12-15 09:00:00');"
                             "INSERT INTO CODE_INCONNU VALUES ('B;\"x', '2026-12-16', 2, '2026-12-16 11:30:00', '2026-12-16 11:30:00');"
                             "INSERT INTO CODE_INCONNU VALUES (char(27) || '[2J', '2026-12-16', 1, '2026-12-16 11:30:00', '2026-12-16 11:30:00');";
        EXPECT_EQ(sqlite3_exec(base, lignes, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(base);
        sqlite3_close(base);
    }

    int Lance(const QStringList &Arguments, QString &Sortie, QString &Erreurs)
    {
        QTextStream s(&Sortie);
        QTextStream e(&Erreurs);
        return ExecuteOutilArticles(Arguments, s, e);
    }

    QTemporaryDir FDossier;
};

TEST_F(CommandeInconnus, ListeEnTableauOuEnCsv)
{
    const QString base = FDossier.path();
    const QString fichierDb = CheminBaseArticles(base);
    const struct {
        QStringList Arguments;
        const char *Sortie;
    } cas[] = {
        {{QStringLiteral("inconnus"), base},
         "Code     Scans  Premier scan         Dernier scan\n"
         "3760001      4  2026-12-15 09:00:00  2026-12-16 11:30:00\n"
         "B;\"x         2  2026-12-16 11:30:00  2026-12-16 11:30:00\n"
         "<1B>[2J      1  2026-12-16 11:30:00  2026-12-16 11:30:00\n"
         "A1           1  2026-12-15 09:00:00  2026-12-15 09:00:00\n"},
        {{QStringLiteral("inconnus"), fichierDb, QStringLiteral("--csv")},
         "CODE;NOMBRE;PREMIER;DERNIER\n"
         "3760001;4;2026-12-15 09:00:00;2026-12-16 11:30:00\n"
         "\"B;\"\"x\";2;2026-12-16 11:30:00;2026-12-16 11:30:00\n"
         "<1B>[2J;1;2026-12-16 11:30:00;2026-12-16 11:30:00\n"
         "A1;1;2026-12-15 09:00:00;2026-12-15 09:00:00\n"},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--csv"), QStringLiteral("--depuis"), QStringLiteral("2026-12-16")},
         "CODE;NOMBRE;PREMIER;DERNIER\n"
         "\"B;\"\"x\";2;2026-12-16 11:30:00;2026-12-16 11:30:00\n"
         // Equal counts and last scans: by code.
         "<1B>[2J;1;2026-12-16 11:30:00;2026-12-16 11:30:00\n"
         "3760001;1;2026-12-16 11:30:00;2026-12-16 11:30:00\n"},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--depuis"), QStringLiteral("2026-12-17")}, "Aucun code inconnu\n"},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--depuis"), QStringLiteral("2026-12-17"), QStringLiteral("--csv")}, "CODE;NOMBRE;PREMIER;DERNIER\n"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        QString sortie;
        QString erreurs;
        EXPECT_EQ(Lance(c.Arguments, sortie, erreurs), 0) << erreurs.toStdString();
        EXPECT_EQ(sortie, QString::fromUtf8(c.Sortie));
    }
}

TEST_F(CommandeInconnus, ErreursDUsageEtFichierAbsent)
{
    const QString base = FDossier.path();
    const struct {
        QStringList Arguments;
        int Code;
        const char *Texte;
    } cas[] = {
        {{QStringLiteral("inconnus"), FDossier.filePath(QStringLiteral("autre"))}, 1, "QUILLON_INCONNUS.db\" est introuvable"},
        {{QStringLiteral("inconnus")}, 2, "Usage incorrect"},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--depuis"), QStringLiteral("2026-13-01")}, 2, "Date invalide pour --depuis : \"2026-13-01\""},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--depuis"), QStringLiteral("16/12/2026")}, 2, "Date invalide pour --depuis"},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--depuis"), QStringLiteral("2026-12-16 10:00:00")}, 2, "Date invalide pour --depuis"},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--depuis")}, 2, "--depuis attend une date AAAA-MM-JJ"},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--tableau")}, 2, "Usage incorrect : option inconnue \"--tableau\""},
        {{QStringLiteral("inconnus"), base, QStringLiteral("--csv"), QStringLiteral("--csv")}, 2, "Usage incorrect : option répétée \"--csv\""},
        {{QStringLiteral("--aide")}, 0, "tarivue-articles inconnus BASE [--depuis AAAA-MM-JJ] [--csv]"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        QString sortie;
        QString erreurs;
        EXPECT_EQ(Lance(c.Arguments, sortie, erreurs), c.Code);
        EXPECT_TRUE((sortie + erreurs).contains(QString::fromUtf8(c.Texte))) << (sortie + erreurs).toStdString();
    }
}
// Before the first unknown code the controller has not created its file:
// nothing recorded, said plainly, exit code 0. A dossier folder that does
// not exist stays a failure.
TEST(CommandeInconnusVide, RienEnregistre)
{
    QTemporaryDir dossier;
    const struct {
        QStringList Arguments;
        int Code;
        const char *Sortie;
    } cas[] = {
        {{QStringLiteral("inconnus"), dossier.path()}, 0, "Aucun code inconnu enregistré : aucune borne n'a encore scanné de code absent de la base"},
        {{QStringLiteral("inconnus"), dossier.path(), QStringLiteral("--depuis"), QStringLiteral("2026-12-01")}, 0, "Aucun code inconnu enregistré"},
        {{QStringLiteral("inconnus"), dossier.path(), QStringLiteral("--csv")}, 0, "CODE;NOMBRE;PREMIER;DERNIER\n"},
        {{QStringLiteral("inconnus"), dossier.filePath(QStringLiteral("absent"))}, 1, "QUILLON_INCONNUS.db\" est introuvable"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        QString sortie;
        QString erreurs;
        QTextStream s(&sortie);
        QTextStream e(&erreurs);
        EXPECT_EQ(ExecuteOutilArticles(c.Arguments, s, e), c.Code);
        s.flush();
        e.flush();
        if (c.Code == 0 && c.Arguments.contains(QStringLiteral("--csv")))
            EXPECT_EQ(sortie, QString::fromUtf8(c.Sortie));
        else
            EXPECT_TRUE((sortie + erreurs).contains(QString::fromUtf8(c.Sortie))) << (sortie + erreurs).toStdString();
    }
    EXPECT_FALSE(QFile::exists(CheminCodesInconnus(CheminBaseArticles(dossier.path())))) << "lister ne crée pas le fichier";
}
} // namespace
