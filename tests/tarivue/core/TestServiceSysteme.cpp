// The controller as a service: priorities of its lines for the journal and
// the notifications to the service manager.

#include "GestionnaireFactice.h"
#include "Historique.h"
#include "Journal.h"
#include "ServiceSysteme.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

namespace
{
TEST(Journal, PrioriteDuTexte)
{
    const struct {
        const char *Texte;
        TPriorite Priorite;
    } cas[] = {
        {"Une exception est survenue lors du démarrage du contrôleur de prix -> port occupé", TPriorite::Erreur},
        {"Une exception lors emission trame à la borne de prix -> hôte injoignable", TPriorite::Erreur},
        {"Impossible d'initialiser le contrôleur de prix -> dossier introuvable", TPriorite::Erreur},
        {"Taille de police inconnue (15) pour \"LIBELLE TAILLE POLICE WINDOWSCE\" : la borne recevra la taille 36", TPriorite::Avertissement},
        {"Veuillez renseigner le code du dossier -> -DCODE_DOSSIER", TPriorite::Erreur},
        {"Trame ignorée : elle vient du contrôleur lui-même (127.0.0.1, port 9000)", TPriorite::Avertissement},
        {"La borne 10.0.0.5 envoie plus vite qu'elle n'est servie", TPriorite::Avertissement},
        {"Trame ignorée : les 1024 bornes suivies attendent toutes la fin de leur réponse (nouvel émetteur 10.0.0.6)", TPriorite::Avertissement},
        {"Trame recu -> 1417620422003\t", TPriorite::Debug},
        {"Emission trame à la borne de prix -> \x1f", TPriorite::Debug},
        {"Activation UDP OK Port ecoute = 9000", TPriorite::Notice},
        {"Rechargement des paramètres", TPriorite::Notice},
        {"Démarrage du contrôleur de prix : Quillon 1.0.0, dossier 001, modèle SCANTECH", TPriorite::Notice},
        {"Paramètres rechargés : modèle GEMPSY -> SCANTECH", TPriorite::Notice},
        {"Arrêt du programme : signal SIGTERM", TPriorite::Notice},
        {"Arrêt du contrôleur de prix : bouton de la fenêtre", TPriorite::Notice},
        {"Avertissement : clé inconnue \"TYPE DE BORNES\" dans la section [BORNE PRIX]", TPriorite::Avertissement},
        {"", TPriorite::Information},
        // Only the start of the line counts.
        {"Article 12 : Une exception", TPriorite::Information},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Texte);
        EXPECT_EQ(Journal::PrioriteDuTexte(QString::fromUtf8(c.Texte)), c.Priorite);
    }
}

TEST(Journal, PrefixeChaqueLigneVersLeJournalSeulement)
{
    const struct {
        const char *Texte;
        TPriorite Priorite;
        bool VersJournal;
        const char *Attendu;
    } cas[] = {
        {"Activation", TPriorite::Notice, true, "<5>Activation\n"},
        {"Activation", TPriorite::Notice, false, "Activation\n"},
        {"2 lignes rejetées :\n  ligne 3 : PVTTC vide", TPriorite::Erreur, true, "<3>2 lignes rejetées :\n<3>  ligne 3 : PVTTC vide\n"},
        {"fin de ligne\n", TPriorite::Avertissement, true, "<4>fin de ligne\n"},
        {"", TPriorite::Debug, true, "<7>\n"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Texte);
        EXPECT_EQ(Journal::Formate(c.Priorite, QString::fromUtf8(c.Texte), c.VersJournal), QByteArray(c.Attendu));
    }
}

// Standard error redirected to a file for the test's duration.
class ErreurStandardVersFichier : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDossier.isValid());
        FChemin = FDossier.filePath(QStringLiteral("erreurs.txt"));
        std::fflush(stderr);
        FSauvegarde = ::dup(2);
        const int fichier = ::open(QFile::encodeName(FChemin).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fichier, 0);
        ::dup2(fichier, 2);
        ::close(fichier);
        struct stat etat {};
        ::fstat(2, &etat);
        FFlux = QByteArray::number(static_cast<qulonglong>(etat.st_dev)) + ':' + QByteArray::number(static_cast<qulonglong>(etat.st_ino));
    }
    void TearDown() override
    {
        std::fflush(stderr);
        ::dup2(FSauvegarde, 2);
        ::close(FSauvegarde);
        qunsetenv("JOURNAL_STREAM");
    }
    QByteArray Ecrit()
    {
        std::fflush(stderr);
        QFile f(FChemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir FDossier;
    QString FChemin;
    int FSauvegarde = -1;
    QByteArray FFlux;
};

// The history's copy on standard error carries the priorities only when
// JOURNAL_STREAM names the very stream standard error is.
TEST_F(ErreurStandardVersFichier, HistoriqueAvecPrioritesSeulementVersLeJournal)
{
    THistorique historique;
    CopieVersErreurStandard(historique);

    historique.Ajoute(QStringLiteral("Activation UDP OK Port ecoute = 1234"));
    qputenv("JOURNAL_STREAM", "1:2");
    historique.Ajoute(QStringLiteral("Une exception lors emission trame à la borne de prix -> refus"));
    qputenv("JOURNAL_STREAM", FFlux);
    historique.Ajoute(QStringLiteral("Une exception lors emission trame à la borne de prix -> refus"));
    historique.Ajoute(QStringLiteral("Taille de police inconnue (15)"));
    historique.Ajoute(QStringLiteral("Base remplacée"), TPriorite::Avertissement);
    historique.Ajoute(QStringLiteral("Trame recu -> 1"));

    const QList<QByteArray> lignes = Ecrit().split('\n');
    ASSERT_EQ(lignes.size(), 7) << Ecrit().toStdString();
    const char *const debuts[] = {"[", "[", "<3>[", "<4>[", "<4>[", "<7>["};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lignes[i].startsWith(debuts[i])) << lignes[i].toStdString();
    EXPECT_TRUE(lignes[2].endsWith("]\tUne exception lors emission trame \xC3\xA0 la borne de prix -> refus")) << lignes[2].toStdString();
}

// Qt's own messages reach the journal with their priority too.
TEST_F(ErreurStandardVersFichier, MessagesDeQtVersLeJournal)
{
    qputenv("JOURNAL_STREAM", FFlux);
    Journal::RedirigeMessagesQt();
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
    qCritical("critique");
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(Ecrit(), QByteArray("<4>QStandardPaths: XDG_RUNTIME_DIR not set\n<3>critique\n"));
}

TEST(ServiceSysteme, NotifieParCheminOuSocketAbstraite)
{
    QTemporaryDir dossier;
    for (const QByteArray &adresse : {QFile::encodeName(dossier.filePath(QStringLiteral("notify"))),
                                      "@quillon-test-" + QByteArray::number(::getpid())}) {
        SCOPED_TRACE(adresse.toStdString());
        TGestionnaireFactice gestionnaire(adresse);
        ASSERT_TRUE(gestionnaire.Lie);
        EXPECT_TRUE(ServiceSysteme::SousGestionnaire());
        EXPECT_TRUE(ServiceSysteme::Notifie("READY=1\nSTATUS=Activation UDP OK Port ecoute = 9000"));
        EXPECT_EQ(gestionnaire.Recoit(), QByteArray("READY=1\nSTATUS=Activation UDP OK Port ecoute = 9000"));
        EXPECT_TRUE(ServiceSysteme::Notifie("STOPPING=1"));
        EXPECT_EQ(gestionnaire.Recoit(), QByteArray("STOPPING=1"));
    }
}

// A manager that never reads its socket: once its queue is full the
// notifications are lost, and not one of them waits.
TEST(ServiceSysteme, SocketJamaisLueNeBloquePas)
{
    QTemporaryDir dossier;
    int refusees = 0;
    std::future<void> envois;
    {
        TGestionnaireFactice gestionnaire(QFile::encodeName(dossier.filePath(QStringLiteral("notify"))));
        ASSERT_TRUE(gestionnaire.Lie);
        envois = std::async(std::launch::async, [&] {
            for (int i = 0; i < 5000; ++i)
                refusees += ServiceSysteme::Notifie("STATUS=Activation UDP OK Port ecoute = 9000") ? 0 : 1;
        });
        // A blocked send is freed when the socket closes, at the end of this block.
        EXPECT_EQ(envois.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "une notification attend un lecteur";
    }
    envois.get();
    EXPECT_GT(refusees, 0);
}

TEST(ServiceSysteme, SansGestionnaireOuInjoignable)
{
    qunsetenv("NOTIFY_SOCKET");
    EXPECT_FALSE(ServiceSysteme::SousGestionnaire());
    EXPECT_TRUE(ServiceSysteme::Notifie("READY=1"));

    QTemporaryDir dossier;
    for (const QByteArray &adresse : {QFile::encodeName(dossier.filePath(QStringLiteral("absent"))), QByteArray("relatif"),
                                      QByteArray(200, '/')}) {
        qputenv("NOTIFY_SOCKET", adresse);
        EXPECT_FALSE(ServiceSysteme::Notifie("READY=1")) << adresse.toStdString();
    }
    qunsetenv("NOTIFY_SOCKET");
}
} // namespace
