#include "SondeControleur.h"
#include "HorlogeFixe.h"
#include "HorlogeManuelle.h"
#include "ModelesEssai.h"
#include "OutilsTarivue.h"
#include "UFicheBorne.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QNetworkDatagram>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace
{
const QString Demarrer = QStringLiteral("Démarrer le contrôleur de prix");
const QString Arreter = QStringLiteral("Arrêter le contrôleur de prix");

// A driver that shows the received text in the display fields.
class TBorneVitrine final : public TBorne
{
public:
    bool InitialisationOK(const QString &, QStringList &) override { return true; }

protected:
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &) const override { return TrameRecu; }
    void AfficheArticle(const TFicheArticle &, TProgrammeReponse &) override {}
    void AfficheArticleInconnu(const QString &, TProgrammeReponse &Reponse) override
    {
        Reponse.Champs.LibelleProduit = QStringLiteral("LIBELLÉ");
        Reponse.Champs.PrixProduit = QStringLiteral("1.50");
        Reponse.Champs.PrixPromo = QStringLiteral(".99");
    }
};

// A driver whose answer is paced: "A", a pause of a second, "B".
class TBorneRythmee final : public TBorne
{
public:
    explicit TBorneRythmee(int Emission)
        : FEmission(Emission) {}
    bool InitialisationOK(const QString &, QStringList &) override
    {
        PortEmission = FEmission;
        return true;
    }

protected:
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &) const override { return TrameRecu; }
    void AfficheArticle(const TFicheArticle &, TProgrammeReponse &Reponse) override { Repond(Reponse); }
    void AfficheArticleInconnu(const QString &, TProgrammeReponse &Reponse) override { Repond(Reponse); }

private:
    static void Repond(TProgrammeReponse &Reponse)
    {
        Reponse.AjouteTrame(QStringLiteral("A"));
        Reponse.AjoutePause(1000);
        Reponse.AjouteTrame(QStringLiteral("B"));
    }

private:
    int FEmission;
};

class FicheBorne : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDossier.isValid());
        Programme = FDossier.path();
        ASSERT_TRUE(QDir().mkpath(Programme + QStringLiteral("/$001")));
        TBaseEcriture(Programme + QStringLiteral("/$001/QUILLON_FICHIERS.db"));
    }

    int PortRythme = 0; // when set, the paced driver sending to this port

    TApplicationTarivue &NouvelleApplication()
    {
        FFiche.reset();
        FApplication = std::make_unique<TApplicationTarivue>(ModelesAvec([this](std::uint8_t Type) -> std::unique_ptr<TBorne> {
                                                                 if (PortRythme != 0)
                                                                     return std::make_unique<TBorneRythmee>(PortRythme);
                                                                 return Type <= BorneWINDOWSCE ? std::make_unique<TBorneVitrine>() : nullptr;
                                                             }),
                                                             TempsManuel ? static_cast<ISourceTemps &>(Temps) : Minuterie::Systeme());
        return *FApplication;
    }

    // As the program does: the application initialised, the window attached,
    // then the start of "-A".
    TFicheBorne &Fiche(const QStringList &Arguments = {QStringLiteral("-D001"), QStringLiteral("-E")})
    {
        TApplicationTarivue &application = NouvelleApplication();
        EXPECT_TRUE(application.InitialisationOK(Arguments, Programme));
        FFiche = std::make_unique<TFicheBorne>(application);
        application.Demarre();
        return *FFiche;
    }

    QByteArray Parametres() const
    {
        QFile f(Programme + QStringLiteral("/Quillon_Borne.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QStringList Lignes(const TFicheBorne &fiche)
    {
        const QString texte = fiche.ListeHistorique->toPlainText();
        return texte.isEmpty() ? QStringList() : texte.split(QLatin1Char('\n'));
    }

    QTemporaryDir FDossier;
    QString Programme;
    TBoitesFactices Boites;
    // When set, the application's kiosks follow Temps, moved by the test.
    bool TempsManuel = false;
    THorlogeManuelle Temps;
    std::unique_ptr<TApplicationTarivue> FApplication;
    std::unique_ptr<TFicheBorne> FFiche;
};

TEST_F(FicheBorne, OuverteVideEtArretee)
{
    TFicheBorne &fiche = Fiche({QStringLiteral("-D001")});
    EXPECT_EQ(fiche.windowTitle(), QStringLiteral("Contrôleur de borne [SQLite]"));
    EXPECT_EQ(fiche.BDemarrerControleur->text(), Demarrer);
    EXPECT_EQ(fiche.MDemarrerControleurPrix->text(), Demarrer);
    EXPECT_TRUE(fiche.GroupeConfiguration->isHidden()); // expert mode only
    EXPECT_FALSE(fiche.BAppliquer->isEnabled());
    for (const QLineEdit *champ : {fiche.ECodeProduit, fiche.ELibelleProduit, fiche.EPrixProduit, fiche.EPrixPromo}) {
        EXPECT_TRUE(champ->text().isEmpty());
        EXPECT_TRUE(champ->isReadOnly());
    }
    EXPECT_TRUE(fiche.ListeHistorique->toPlainText().isEmpty());
    EXPECT_EQ(fiche.ComboTypeDeRecherche->count(), 4);
    EXPECT_EQ(fiche.ComboTypeDeRecherche->itemText(3), QStringLiteral("Recherche par code interne puis par code EAN"));
    EXPECT_EQ(fiche.ComboTypeDeBorne->itemText(2), QStringLiteral("Windows CE"));
}

TEST_F(FicheBorne, DemarrerPuisArreter)
{
    TFicheBorne &fiche = Fiche();
    EXPECT_FALSE(fiche.GroupeConfiguration->isHidden());
    EXPECT_TRUE(fiche.GroupeConfiguration->isEnabled());

    fiche.BDemarrerControleur->click();
    ASSERT_TRUE(fiche.Controleur().EstActif()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(fiche.BDemarrerControleur->text(), Arreter);
    EXPECT_EQ(fiche.MDemarrerControleurPrix->text(), Arreter);
    EXPECT_FALSE(fiche.GroupeConfiguration->isEnabled());
    const QStringList lignes = Lignes(fiche);
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_TRUE(lignes[0].contains(QStringLiteral("]\tDémarrage du contrôleur de prix : "))) << lignes[0].toStdString();
    EXPECT_TRUE(lignes[1].endsWith(QStringLiteral("]\tActivation UDP OK Port ecoute = ")
                                   + QString::number(fiche.Controleur().PortEcouteActif())));

    fiche.MDemarrerControleurPrix->trigger(); // the popup entry works as the button
    EXPECT_FALSE(fiche.Controleur().EstActif());
    EXPECT_TRUE(Lignes(fiche).last().endsWith(QStringLiteral("]\tArrêt du contrôleur de prix : bouton de la fenêtre")));
    EXPECT_EQ(fiche.BDemarrerControleur->text(), Demarrer);
    EXPECT_TRUE(fiche.GroupeConfiguration->isEnabled());
}

TEST_F(FicheBorne, DemarrageAutomatiqueEnModeExpert)
{
    TFicheBorne &fiche = Fiche({QStringLiteral("-A"), QStringLiteral("-E"), QStringLiteral("-D001")});
    EXPECT_TRUE(fiche.Controleur().EstActif());
    EXPECT_EQ(fiche.BDemarrerControleur->text(), Arreter);
    EXPECT_FALSE(fiche.GroupeConfiguration->isHidden());
    EXPECT_FALSE(fiche.GroupeConfiguration->isEnabled());
    // Everything shown, the window still fits a 1366 x 768 screen with its
    // task bar.
    EXPECT_LE(fiche.height(), 700);
}

TEST_F(FicheBorne, DemarrageImpossibleLaisseLaLegende)
{
    QFile::remove(Programme + QStringLiteral("/$001/QUILLON_FICHIERS.db"));
    TFicheBorne &fiche = Fiche();
    fiche.BDemarrerControleur->click();
    EXPECT_FALSE(fiche.Controleur().EstActif());
    EXPECT_EQ(fiche.BDemarrerControleur->text(), Demarrer);
    EXPECT_TRUE(fiche.GroupeConfiguration->isEnabled());
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].startsWith(QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ")));
}

TEST_F(FicheBorne, SansCodeDossier)
{
    EXPECT_FALSE(NouvelleApplication().InitialisationOK({QStringLiteral("-E")}, Programme));
    EXPECT_EQ(Boites.Avertissements, QStringList{QStringLiteral("Veuillez renseigner le code du dossier -> -DCODE_DOSSIER")});
}

// A window attached to a controller already running shows what happened
// before it: the history so far, the state, the last article and the kiosks.
TEST_F(FicheBorne, VueAttacheeApresCoupMontreLEtat)
{
    TApplicationTarivue &application = NouvelleApplication();
    ASSERT_TRUE(application.InitialisationOK({QStringLiteral("-D001"), QStringLiteral("-A")}, Programme));
    application.Demarre();
    ASSERT_TRUE(application.Controleur().EstActif());
    TSondeControleur::ReceptionTrame(application.Controleur(), "1414260000013", QStringLiteral("127.0.0.1"));

    FFiche = std::make_unique<TFicheBorne>(application);
    const QStringList lignes = Lignes(*FFiche);
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_TRUE(lignes[1].contains(QStringLiteral("]\tActivation UDP OK Port ecoute = ")));
    EXPECT_EQ(FFiche->BDemarrerControleur->text(), Arreter);
    EXPECT_EQ(FFiche->ECodeProduit->text(), QStringLiteral("1414260000013"));
    ASSERT_EQ(FFiche->TableBornes->rowCount(), 1);
    EXPECT_EQ(FFiche->TableBornes->item(0, 0)->text(), QStringLiteral("127.0.0.1"));

    // And follows from then on.
    application.Controleur().Historique().Ajoute(QStringLiteral("suite"));
    EXPECT_EQ(Lignes(*FFiche).size(), 3);
}

// "Appliquer" saves both choices; the next run shows them.
TEST_F(FicheBorne, AppliquerEnregistreLesChoix)
{
    TFicheBorne &fiche = Fiche();
    fiche.ComboTypeDeBorne->setCurrentIndex(BorneWINDOWSCE);
    EXPECT_TRUE(fiche.BAppliquer->isEnabled());
    fiche.ComboTypeDeRecherche->setCurrentIndex(RechercheEANPuisCodeInterne);
    fiche.BAppliquer->click();
    EXPECT_FALSE(fiche.BAppliquer->isEnabled());
    EXPECT_EQ(fiche.Controleur().Configuration().TypeDeBorne, BorneWINDOWSCE);
    EXPECT_EQ(fiche.Controleur().Configuration().TypeDeRecherche, RechercheEANPuisCodeInterne);
    EXPECT_EQ(Parametres(), QByteArray("[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nTYPE RECHERCHE=2\r\n\r\n"));

    TFicheBorne &suivante = Fiche();
    EXPECT_EQ(suivante.ComboTypeDeBorne->currentText(), QStringLiteral("Windows CE"));
    EXPECT_EQ(suivante.ComboTypeDeRecherche->currentText(), QStringLiteral("Recherche par code EAN puis par code interne"));
    EXPECT_FALSE(suivante.BAppliquer->isEnabled());
}

// Refused (the settings file replaced by a folder), "Appliquer" says why,
// keeps the choices in force and stays enabled for another try.
TEST_F(FicheBorne, AppliquerRefuseAvertitEtResteDisponible)
{
    TFicheBorne &fiche = Fiche();
    ASSERT_TRUE(QDir().mkdir(Programme + QStringLiteral("/Quillon_Borne.ini")));
    fiche.ComboTypeDeBorne->setCurrentIndex(BorneWINDOWSCE);
    fiche.BAppliquer->click();
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].startsWith(QStringLiteral("Les choix ne sont pas appliqués, ceux en service sont gardés -> ")))
        << Boites.Avertissements[0].toStdString();
    EXPECT_TRUE(Boites.Avertissements[0].contains(QStringLiteral("Quillon_Borne.ini"))) << Boites.Avertissements[0].toStdString();
    EXPECT_EQ(fiche.Controleur().Configuration().TypeDeBorne, BorneGEMPSY);
    EXPECT_TRUE(fiche.BAppliquer->isEnabled());
}

// A combo change counts only after "Appliquer".
TEST_F(FicheBorne, ChoixNonAppliqueSansEffet)
{
    TFicheBorne &fiche = Fiche();
    fiche.ComboTypeDeBorne->setCurrentIndex(BorneSCANTECH);
    fiche.ComboTypeDeRecherche->setCurrentIndex(RechercheCodeInterne);
    EXPECT_EQ(fiche.Controleur().Configuration().TypeDeBorne, BorneGEMPSY);
    EXPECT_EQ(fiche.Controleur().Configuration().TypeDeRecherche, RechercheEAN);
    EXPECT_TRUE(Parametres().isEmpty());
}

// A reload (SIGHUP) shows the settings read again, dropping an unapplied
// choice.
TEST_F(FicheBorne, RechargementMontreLesParametresRelus)
{
    TFicheBorne &fiche = Fiche();
    fiche.ComboTypeDeBorne->setCurrentIndex(BorneSCANTECH);
    QFile f(Programme + QStringLiteral("/Quillon_Borne.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nTYPE RECHERCHE=3\r\n");
    f.close();

    EXPECT_TRUE(fiche.Controleur().RechargeParametres());
    EXPECT_EQ(fiche.ComboTypeDeBorne->currentText(), QStringLiteral("Windows CE"));
    EXPECT_EQ(fiche.ComboTypeDeRecherche->currentText(), QStringLiteral("Recherche par code interne puis par code EAN"));
    EXPECT_FALSE(fiche.BAppliquer->isEnabled());
    EXPECT_EQ(fiche.BDemarrerControleur->text(), Demarrer);
}

// "Propriétés" saves the kiosk type (with the search mode in force, not the
// combo's unsaved choice); SCANTECH has no settings dialog.
TEST_F(FicheBorne, ProprietesScantech)
{
    TFicheBorne &fiche = Fiche();
    fiche.ComboTypeDeRecherche->setCurrentIndex(RechercheCodeInternePuisEAN);
    fiche.ComboTypeDeBorne->setCurrentIndex(BorneSCANTECH);
    fiche.BProprietesBorne->click();
    EXPECT_EQ(fiche.Controleur().Configuration().TypeDeBorne, BorneSCANTECH);
    EXPECT_EQ(Parametres(), QByteArray("[BORNE PRIX]\r\nTYPE DE BORNE=1\r\nTYPE RECHERCHE=0\r\n\r\n"));
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    EXPECT_EQ(fiche.findChildren<QDialog *>().size(), 0);
}

// "Propriétés" opens the settings dialog of the model chosen in the combo,
// modal, over the main window.
TEST_F(FicheBorne, ProprietesOuvrentLaFicheDeChaqueModele)
{
    const struct {
        std::uint8_t Type;
        const char *Titre;
    } cas[] = {
        {BorneGEMPSY, "Paramétrage de la borne GEMPSY"},
        {BorneWINDOWSCE, "Paramétrage de la borne WINDOWS CE"},
    };
    TFicheBorne &fiche = Fiche();
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Titre);
        fiche.ComboTypeDeBorne->setCurrentIndex(c.Type);
        QString titre;
        bool surLaFiche = false;
        // The dialog runs its own loop: looked at, then closed, from there.
        QTimer::singleShot(0, [&] {
            QWidget *modale = QApplication::activeModalWidget();
            if (modale == nullptr)
                return;
            titre = modale->windowTitle();
            surLaFiche = modale->parentWidget() == &fiche;
            if (auto *dialogue = qobject_cast<QDialog *>(modale))
                dialogue->reject();
        });
        fiche.BProprietesBorne->click();
        EXPECT_EQ(titre, QString::fromUtf8(c.Titre));
        EXPECT_TRUE(surLaFiche);
        EXPECT_EQ(fiche.Controleur().Configuration().TypeDeBorne, c.Type);
    }
    EXPECT_TRUE(Boites.Avertissements.isEmpty()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
}

// "-I": the window stays hidden while the controller runs and writes its
// history; without it the window shows.
TEST_F(FicheBorne, ModeIconeGardeLaFenetreCachee)
{
    TFicheBorne &cachee = Fiche({QStringLiteral("-D001"), QStringLiteral("-A"), QStringLiteral("-I")});
    cachee.Affiche();
    ASSERT_TRUE(cachee.Controleur().EstActif());
    cachee.Controleur().Historique().Ajoute(QStringLiteral("ligne"));
    ASSERT_TRUE(AttendEvenementsEnAttente());
    EXPECT_FALSE(cachee.isVisible());
    cachee.FermeSansQuestion();

    TFicheBorne &visible = Fiche({QStringLiteral("-D001"), QStringLiteral("-A")});
    visible.Affiche();
    EXPECT_TRUE(visible.isVisible());
}

TEST_F(FicheBorne, ProprietesImpossiblesAEnregistrer)
{
    TFicheBorne &fiche = Fiche();
    ASSERT_TRUE(QDir().mkdir(Programme + QStringLiteral("/Quillon_Borne.ini"))); // cannot be read nor written
    fiche.ComboTypeDeBorne->setCurrentIndex(BorneSCANTECH);
    fiche.BProprietesBorne->click();
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].startsWith(QStringLiteral("Une exception est survenue lors de l'initialisation de la fenêtre -> ")));
    EXPECT_TRUE(QFileInfo(Programme + QStringLiteral("/Quillon_Borne.ini")).isDir());
}

TEST_F(FicheBorne, HistoriqueDe500Lignes)
{
    TFicheBorne &fiche = Fiche();
    for (int i = 1; i <= 500; ++i)
        fiche.Controleur().Historique().Ajoute(QStringLiteral("ligne %1").arg(i));
    QStringList lignes = Lignes(fiche);
    ASSERT_EQ(lignes.size(), 500);
    EXPECT_TRUE(lignes[0].endsWith(QStringLiteral("]\tligne 1")));
    EXPECT_TRUE(lignes[499].endsWith(QStringLiteral("]\tligne 500")));

    fiche.Controleur().Historique().Ajoute(QStringLiteral("ligne 501"));
    EXPECT_TRUE(Lignes(fiche).isEmpty());
    fiche.Controleur().Historique().Ajoute(QStringLiteral("ligne 502"));
    lignes = Lignes(fiche);
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_TRUE(lignes[0].endsWith(QStringLiteral("]\tligne 502")));
}

TEST_F(FicheBorne, ChampsDArticleSuiventLeControleur)
{
    TFicheBorne &fiche = Fiche();
    fiche.BDemarrerControleur->click();
    TSondeControleur::ReceptionTrame(fiche.Controleur(), "1414260000013", QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fiche.ECodeProduit->text(), QStringLiteral("1414260000013"));
    EXPECT_EQ(fiche.ELibelleProduit->text(), QStringLiteral("LIBELLÉ"));
    EXPECT_EQ(fiche.EPrixProduit->text(), QStringLiteral("1.50"));
    EXPECT_EQ(fiche.EPrixPromo->text(), QStringLiteral(".99"));
    TChampsVisu vides;
    vides.Efface();
    Q_EMIT fiche.Controleur().ChampsVisuModifies(vides);
    for (const QLineEdit *champ : {fiche.ECodeProduit, fiche.ELibelleProduit, fiche.EPrixProduit, fiche.EPrixPromo})
        EXPECT_TRUE(champ->text().isEmpty());
}

// Closing asks first: No leaves everything running, Yes stops the controller.
TEST_F(FicheBorne, FermetureDemandeConfirmation)
{
    TFicheBorne &fiche = Fiche();
    fiche.show();
    fiche.BDemarrerControleur->click();
    ASSERT_TRUE(fiche.Controleur().EstActif());

    Boites.Reponses = {false};
    EXPECT_FALSE(fiche.close());
    EXPECT_EQ(Boites.Questions, QStringList{QStringLiteral("Voulez vous vraiment arrêter le contrôleur et sortir de l'application ?")});
    EXPECT_TRUE(fiche.isVisible());
    EXPECT_TRUE(fiche.Controleur().EstActif());
    EXPECT_EQ(fiche.BDemarrerControleur->text(), Arreter);

    Boites.Reponses = {true};
    EXPECT_TRUE(fiche.close());
    EXPECT_FALSE(fiche.Controleur().EstActif());
}

// SIGTERM and SIGINT close without a question, stopping the controller.
TEST_F(FicheBorne, FermetureSansQuestion)
{
    TFicheBorne &fiche = Fiche();
    fiche.show();
    fiche.BDemarrerControleur->click();
    fiche.FermeSansQuestion();
    EXPECT_TRUE(Boites.Questions.isEmpty());
    EXPECT_FALSE(fiche.isVisible());
    EXPECT_FALSE(fiche.Controleur().EstActif());
}
} // namespace

// The window's events are handled while a kiosk's answer is being paced: a
// timer started after the scan fires before the answer is complete, and the
// kiosks' table shows the kiosk, refreshed by the window itself.
TEST_F(FicheBorne, LaFenetreRepondPendantUneReponseRythmee)
{
    QUdpSocket kiosque;
    ASSERT_TRUE(kiosque.bind(QHostAddress::LocalHost, 0));
    PortRythme = kiosque.localPort();
    TempsManuel = true;
    TFicheBorne &fiche = Fiche();
    fiche.show();
    fiche.BDemarrerControleur->click();
    ASSERT_TRUE(fiche.Controleur().EstActif());

    TSondeControleur::ReceptionTrame(fiche.Controleur(), "1414260000013", QStringLiteral("127.0.0.1"));
    bool declenche = false;
    bool reponseEnCours = false;
    QTimer::singleShot(0, &fiche, [&] {
        declenche = true;
        reponseEnCours = TSondeControleur::ReponseEnCours(fiche.Controleur(), QStringLiteral("127.0.0.1"));
    });
    ASSERT_TRUE(Attend([&] { return declenche; }));
    EXPECT_TRUE(reponseEnCours) << "the timer waited for the whole answer";
    EXPECT_EQ(fiche.ECodeProduit->text(), QStringLiteral("1414260000013"));
    EXPECT_EQ(fiche.TableBornes->rowCount(), 0) << "the table waits for its refresh";

    // The table's refresh comes before the end of the pause.
    Temps.Avance(200ms);
    EXPECT_TRUE(TSondeControleur::ReponseEnCours(fiche.Controleur(), QStringLiteral("127.0.0.1")));
    ASSERT_EQ(fiche.TableBornes->rowCount(), 1);
    EXPECT_EQ(fiche.TableBornes->item(0, 0)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fiche.TableBornes->item(0, 1)->text(), QStringLiteral("1414260000013"));
    EXPECT_FALSE(fiche.TableBornes->item(0, 2)->text().isEmpty());
    EXPECT_EQ(fiche.TableBornes->item(0, 3)->text(), QStringLiteral("1"));

    // The answer still ends as the driver paced it: not before its second.
    Temps.Avance(799ms);
    EXPECT_TRUE(TSondeControleur::ReponseEnCours(fiche.Controleur(), QStringLiteral("127.0.0.1")));
    Temps.Avance(1ms);
    EXPECT_FALSE(TSondeControleur::ReponseEnCours(fiche.Controleur(), QStringLiteral("127.0.0.1")));
    QStringList recues;
    EXPECT_TRUE(Attend([&] {
        while (kiosque.hasPendingDatagrams())
            recues << QString::fromLatin1(kiosque.receiveDatagram().data());
        return recues.size() >= 2;
    }));
    EXPECT_EQ(recues, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// A kiosk told silent stands apart in the kiosks' table, in words, until it
// is heard again, its history line naming its last code; a kiosk heard
// once stays "active".
TEST_F(FicheBorne, BorneSilencieuseMontreeDansLaTable)
{
    TempsManuel = true;
    TFicheBorne &fiche = Fiche({QStringLiteral("-D001"), QStringLiteral("-A")});
    TControleurBorne &controleur = fiche.Controleur();
    ASSERT_TRUE(controleur.EstActif());
    TSondeControleur::ReceptionTrame(controleur, "1414260000013", QStringLiteral("127.0.0.1"));
    TSondeControleur::ReceptionTrame(controleur, QByteArray(), QStringLiteral("127.0.0.1"));
    TSondeControleur::ReceptionTrame(controleur, QByteArray(), QStringLiteral("127.0.0.2"));
    Temps.Avance(10min);
    fiche.MetAJourBornes();

    EXPECT_EQ(fiche.TableBornes->horizontalHeaderItem(4)->text(), QStringLiteral("État"));
    ASSERT_EQ(fiche.TableBornes->rowCount(), 2);
    EXPECT_EQ(fiche.TableBornes->item(0, 4)->text(), QStringLiteral("silencieuse"));
    EXPECT_EQ(fiche.TableBornes->item(1, 4)->text(), QStringLiteral("active"));
    EXPECT_TRUE(Lignes(fiche).last().endsWith(QStringLiteral("\tLa borne 127.0.0.1 ne donne plus signe de vie depuis 10 min (dernier code : 1414260000013)")))
        << Lignes(fiche).last().toStdString();

    TSondeControleur::ReceptionTrame(controleur, QByteArray(), QStringLiteral("127.0.0.1"));
    fiche.MetAJourBornes();
    EXPECT_EQ(fiche.TableBornes->item(0, 4)->text(), QStringLiteral("active"));
}

// The window lists the last unknown codes, the last scanned first (not the
// most scanned), once a code was missed, and shows them again after a
// restart of the controller: they are read back from their file.
TEST_F(FicheBorne, DerniersCodesInconnusListes)
{
    QUdpSocket kiosque;
    ASSERT_TRUE(kiosque.bind(QHostAddress::LocalHost, 0));
    PortRythme = kiosque.localPort(); // a driver that looks the code up
    TempsManuel = true;
    const QDateTime debut(QDate(2026, 3, 2), QTime(9, 0));
    THorlogeFixe horloge(debut);
    TFicheBorne &fiche = Fiche();
    fiche.BDemarrerControleur->click();
    ASSERT_TRUE(fiche.Controleur().EstActif());
    EXPECT_EQ(fiche.ListeCodesInconnus->count(), 0);

    // Each from its own kiosk, so that no scan waits for another's answer.
    const struct {
        const char *Code;
        const char *Borne;
        int Minutes;
    } scans[] = {{"1234567890128", "127.0.0.1", 0}, {"1234567890128", "127.0.0.2", 1}, {"4006381333931", "127.0.0.3", 2}};
    for (const auto &s : scans) {
        horloge.Regle(debut.addSecs(60 * s.Minutes));
        TSondeControleur::ReceptionTrame(fiche.Controleur(), s.Code, QString::fromLatin1(s.Borne));
    }
    const QStringList attendues{QStringLiteral("4006381333931 : 1 scan(s), dernier le 02/03/2026 09:02:00"),
                                QStringLiteral("1234567890128 : 2 scan(s), dernier le 02/03/2026 09:01:00")};
    const auto lignes = [&] {
        QStringList l;
        for (int i = 0; i < fiche.ListeCodesInconnus->count(); ++i)
            l << fiche.ListeCodesInconnus->item(i)->text();
        return l;
    };
    // Refreshed once a second at most: not before.
    Temps.Avance(999ms);
    EXPECT_EQ(fiche.ListeCodesInconnus->count(), 0);
    Temps.Avance(1ms);
    EXPECT_EQ(lignes(), attendues);

    fiche.BDemarrerControleur->click();
    ASSERT_FALSE(fiche.Controleur().EstActif());
    EXPECT_EQ(lignes(), attendues) << "stopped, the list stays";
    fiche.BDemarrerControleur->click();
    ASSERT_TRUE(fiche.Controleur().EstActif());
    ASSERT_NE(fiche.Controleur().CodesInconnus(), nullptr);

    // A new window on the restarted controller reads them from the file.
    FFiche = std::make_unique<TFicheBorne>(*FApplication);
    QStringList relues;
    for (int i = 0; i < FFiche->ListeCodesInconnus->count(); ++i)
        relues << FFiche->ListeCodesInconnus->item(i)->text();
    EXPECT_EQ(relues, attendues);
}
