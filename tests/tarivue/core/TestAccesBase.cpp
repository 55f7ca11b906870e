// The dossier and its base seen from an account that may not use them (a
// child process as "nobody"): the reason is the permission, named in French
// with the entry in the way and what to do, never "introuvable" nor the
// engine's English.

#include "AutreCompte.h"
#include "Erreur.h"
#include "OutilsTarivue.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

namespace
{
class AccesBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "un autre compte ne peut être simulé que par root";
        ASSERT_TRUE(FTemp.isValid());
        Mode(FTemp.path(), 0755);
        FBase = FTemp.filePath(QStringLiteral("quillon"));
        FDossier = QDir(FBase).filePath(QStringLiteral("$001"));
        ASSERT_TRUE(QDir().mkpath(FDossier));
        FArticles = QDir(FDossier).filePath(QString::fromLatin1(TDM::FichierBase));
        TBaseEcriture base(FArticles);
    }

    static void Mode(const QString &Chemin, mode_t Droits) { ASSERT_EQ(::chmod(QFile::encodeName(Chemin).constData(), Droits), 0); }

    // The dossier opened as the controller does, as nobody: the error's text.
    QString OuvertureCommePersonne() const
    {
        return AutreCompte::CommePersonne([this] {
            try {
                TDM dm;
                dm.Chemin_Fichiers = FDossier;
                dm.OuvreBase();
                dm.Magasin()->Ouvre();
            } catch (const EErreur &e) {
                return e.Message;
            }
            return QStringLiteral("ouvert");
        });
    }

    // A write into the base as nobody: the reason RaisonSQLite gives.
    QString EcritureCommePersonne() const
    {
        return AutreCompte::CommePersonne([this] {
            sqlite3 *base = nullptr;
            const QByteArray chemin = QFile::encodeName(FArticles);
            int rc = sqlite3_open_v2(chemin.constData(), &base, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(base, "UPDATE ARTICLE SET LIBELLE = 'X'; CREATE TABLE T (A)", nullptr, nullptr, nullptr);
            const QString texte = rc == SQLITE_OK ? QStringLiteral("écrit") : RaisonSQLite(base, FArticles);
            sqlite3_close_v2(base);
            return texte;
        });
    }

    QTemporaryDir FTemp;
    QString FBase, FDossier, FArticles;
};

TEST_F(AccesBase, DossierFermeEstIllisibleEtPasIntrouvable)
{
    Mode(FBase, 0750); // root's group: nobody is not in it
    const QString texte = OuvertureCommePersonne();
    EXPECT_TRUE(texte.startsWith(QStringLiteral("Le dossier \"%1\" est illisible : permission refusée : le compte \"").arg(FDossier))) << texte.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("ne peut pas traverser le dossier \"%1\"").arg(FBase))) << texte.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("ajoutez-l'y (adduser "))) << texte.toStdString();

    Mode(FBase, 0755);
    EXPECT_EQ(OuvertureCommePersonne(), QStringLiteral("ouvert"));
}

TEST_F(AccesBase, BaseEnLectureSeuleDitPourquoi)
{
    const struct {
        const char *Quoi;
        mode_t Dossier, Fichier;
        const char *Attendu;
    } cas[] = {
        {"fichier sans droit d'écriture", 0755, 0644, "la base est en lecture seule pour ce compte, permission refusée : le compte \"%1\" ne peut pas modifier le fichier \"%2\""},
        {"dossier où le journal ne peut être créé", 0755, 0666, "permission refusée : le compte \"%1\" ne peut pas créer de fichier dans le dossier \"%3\""},
    };
    const passwd *compte = ::getpwuid(AutreCompte::Personne);
    const QString personne = compte ? QString::fromLocal8Bit(compte->pw_name) : QString::number(AutreCompte::Personne);
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Quoi);
        Mode(FDossier, c.Dossier);
        Mode(FArticles, c.Fichier);
        const QString texte = EcritureCommePersonne();
        const QString attendu = QString::fromUtf8(c.Attendu).replace(QLatin1String("%1"), personne).replace(QLatin1String("%2"), FArticles).replace(QLatin1String("%3"), FDossier);
        EXPECT_TRUE(texte.contains(attendu)) << texte.toStdString() << "\n attendu : " << attendu.toStdString();
        EXPECT_FALSE(texte.contains(QStringLiteral("attempt to write"))) << texte.toStdString();
    }
}
} // namespace
