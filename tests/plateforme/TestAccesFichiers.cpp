// Why an account cannot read or write a file: the entry in the way, its
// owner, group and mode, and the next step, seen by another account than
// the test's (root reads anything: a child process becomes "nobody").

#include "AccesFichiers.h"
#include "AutreCompte.h"
#include "FichierIni.h"
#include "Erreur.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace
{
using AutreCompte::CommePersonne;
using AutreCompte::Personne;

QString Nom(uid_t Uid)
{
    const passwd *p = ::getpwuid(Uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(Uid);
}

QString Groupe(gid_t Gid)
{
    const group *g = ::getgrgid(Gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(Gid);
}

class AccesFichiers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "un autre compte ne peut être simulé que par root";
        ASSERT_TRUE(FTemp.isValid());
        // The temporary folder's own parents are open to everyone.
        ::chmod(QFile::encodeName(FTemp.path()).constData(), 0755);
        FDossier = FTemp.filePath(QStringLiteral("quillon"));
        FFichier = QDir(FDossier).filePath(QStringLiteral("Quillon_Borne.ini"));
        ASSERT_TRUE(QDir().mkpath(FDossier));
        QFile f(FFichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[BORNE PRIX]\r\n");
    }

    // Owner root, the group and the modes given.
    void Droits(gid_t Gid, mode_t Dossier, mode_t Fichier)
    {
        ASSERT_EQ(::chown(QFile::encodeName(FDossier).constData(), 0, Gid), 0);
        ASSERT_EQ(::chown(QFile::encodeName(FFichier).constData(), 0, Gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(FDossier).constData(), Dossier), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(FFichier).constData(), Fichier), 0);
    }

    QTemporaryDir FTemp;
    QString FDossier;
    QString FFichier;
};

TEST_F(AccesFichiers, ObstacleNommeLEntreeSesDroitsEtLaSuite)
{
    const QString personne = Nom(Personne);
    const QString nogroup = Groupe(Personne);
    const QString root = Nom(0);
    const QString groupeRoot = Groupe(0);
    struct Cas {
        const char *Quoi;
        gid_t Gid;
        mode_t Dossier, Fichier;
        bool Ecriture;
        bool Nouveau;         // a file not there yet, created in the folder
        QStringList Attendus; // empty: nothing in the way
    } cas[] = {
        {"dossier fermé aux autres", 0, 0750, 0640, false, false, {QStringLiteral("permission refusée : le compte \"%1\" ne peut pas traverser le dossier \"%2\" (propriétaire %3, groupe %4, droits rwxr-x---) ; ").arg(personne, FDossier, root, groupeRoot), QStringLiteral("n'est pas dans le groupe %1 : ajoutez-l'y (adduser %2 %1, puis ouvrez une nouvelle session) ou lancez le programme sous le compte %3").arg(groupeRoot, personne, root)}},
        {"membre du groupe, lecture", Personne, 0750, 0640, false, false, {}},
        {"membre du groupe, fichier sans droit d'écriture du groupe", Personne, 0770, 0640, true, false, {QStringLiteral("ne peut pas modifier le fichier \"%1\"").arg(FFichier), QStringLiteral("le groupe %1 n'a pas ce droit : donnez-le-lui (chmod g+w)").arg(nogroup)}},
        {"membre du groupe, dossier sans droit d'écriture", Personne, 0750, 0660, true, true, {QStringLiteral("ne peut pas créer de fichier dans le dossier \"%1\"").arg(FDossier), QStringLiteral("chmod g+wx")}},
        {"membre du groupe, dossier et fichier du groupe", Personne, 02770, 0660, true, false, {}},
        {"fermé à tous sauf root", 0, 0700, 0600, false, false, {QStringLiteral("traverser le dossier"), QStringLiteral("lancez le programme sous le compte %1").arg(root)}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Quoi);
        Droits(c.Gid, c.Dossier, c.Fichier);
        const QString chemin = c.Nouveau ? QDir(FDossier).filePath(QStringLiteral("nouveau.db")) : FFichier;
        const QString texte = CommePersonne([&] { return ::AccesFichiers::Obstacle(chemin, c.Ecriture); });
        if (c.Attendus.isEmpty()) {
            EXPECT_EQ(texte, QString());
        }
        for (const QString &attendu : c.Attendus)
            EXPECT_TRUE(texte.contains(attendu)) << texte.toStdString() << "\n attendu : " << attendu.toStdString();
    }
}

// A folder that is there but closed is not said to be missing.
TEST_F(AccesFichiers, DossierFermeNEstPasAbsent)
{
    Droits(0, 0700, 0600);
    const QString etats = CommePersonne([&] {
        using ::AccesFichiers::Etat;
        const auto nom = [](Etat e) { return e == Etat::Present ? "present" : e == Etat::Absent ? "absent"
                                                                                                : "interdit"; };
        return QStringLiteral("%1 %2 %3")
            .arg(QLatin1String(nom(::AccesFichiers::EtatChemin(FFichier))), QLatin1String(nom(::AccesFichiers::EtatChemin(FDossier))),
                 QLatin1String(nom(::AccesFichiers::EtatChemin(FTemp.filePath(QStringLiteral("absent"))))));
    });
    EXPECT_EQ(etats, QStringLiteral("interdit present absent"));
}

// The settings file written by an account outside the group: the reason is
// French and names the group, not Qt's "Existing file ... is not writable".
TEST_F(AccesFichiers, EcritureDesParametresRefuseeEnFrancais)
{
    Droits(0, 0775, 0664);
    const QString texte = CommePersonne([&] {
        try {
            TFichierIni ini(FFichier);
            ini.EcritTexte(QStringLiteral("BORNE PRIX"), QStringLiteral("TYPE DE BORNE"), QStringLiteral("1"));
            ini.Enregistre();
        } catch (const EErreur &e) {
            return e.Message;
        }
        return QStringLiteral("écrit");
    });
    EXPECT_TRUE(texte.startsWith(QStringLiteral("Impossible d'écrire le fichier \"%1\" : permission refusée : le compte").arg(FFichier)))
        << texte.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("n'est pas dans le groupe %1").arg(Groupe(0)))) << texte.toStdString();
}

// The group gets the owner's rights on what is created from then on; the
// others keep what the umask gave them.
TEST(PartageAvecLeGroupe, MasqueDuGroupeEffaceSeul)
{
    const mode_t avant = ::umask(0077);
    ::AccesFichiers::PartageAvecLeGroupe();
    EXPECT_EQ(::umask(0022), 0007u);
    ::AccesFichiers::PartageAvecLeGroupe();
    EXPECT_EQ(::umask(avant), 0002u);
}

TEST(RaisonSysteme, EnFrancais)
{
    EXPECT_EQ(::AccesFichiers::RaisonSysteme(ENOSPC), QStringLiteral("disque plein"));
    EXPECT_EQ(::AccesFichiers::RaisonFichier(QStringLiteral("/nulle/part"), false, QString::fromLocal8Bit(std::strerror(EROFS))),
              QStringLiteral("système de fichiers en lecture seule"));
}
} // namespace
