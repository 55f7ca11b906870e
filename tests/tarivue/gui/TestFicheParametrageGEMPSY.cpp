// The GEMPSY settings dialog, offscreen: element editing, "Valider", and the
// Telnet console against a fake kiosk service. Message boxes are recorded.

#include "Attente.h"
#include "BoitesFactices.h"
#include "ClientTelnet.h"
#include "CodePage.h"
#include "FabriqueFiches.h"
#include "Modeles.h"
#include "FauxKioskTelnet.h"
#include "FichierIni.h"
#include "DossierParametres.h"
#include "UDataModule.h"
#include "UFicheParametrageGEMPSY.h"
#include "ApercuBorne.h"
#include "ApercuEcran.h"
#include "ContexteFactice.h"
#include "RenduEcran.h"
#include "Images.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <functional>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace
{
const QString Section = QStringLiteral("BORNE PRIX");

class FicheGEMPSY : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Parametres.EstValide()); }
    void TearDown() override { Fiche.reset(); }

    QString Chemin() const { return Parametres.Fichier(); }
    void Ecrit(const QByteArray &Contenu) const { Parametres.Ecrit(Contenu); }

    // Opens the dialog as the main window does.
    void Ouvre()
    {
        Fiche = std::make_unique<TFicheParametrageGEMPSY>(Chemin());
        ASSERT_TRUE(Fiche->InitialisationOK());
        Fiche->show();
    }

    void Choisit(int Entree) { Fiche->ListeChamps->setCurrentRow(Entree); }

    // Connects to the fake kiosk and waits for the automatic login.
    void ConnecteAuKiosque()
    {
        Fiche->PageControle->setCurrentIndex(1);
        Fiche->EAdresseBorne->setText(QStringLiteral("127.0.0.1"));
        Fiche->EPortTelnet->setText(QString::number(Kiosque.Port()));
        Fiche->BConnecter->click();
        ASSERT_TRUE(Attend([&] { return Fiche->TelNet->EstConnecte(); }))
            << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(Attend([&] { return Kiosque.Connecte; }));
        // The shell's prompt has reached the console.
        ASSERT_TRUE(Attend([&] { return Fiche->ListeReponse->toPlainText().endsWith(QStringLiteral("# ")); }));
    }

    void Execute(int Instruction, const QString &Valeur)
    {
        Fiche->ListeInstructions->setCurrentRow(Instruction);
        Fiche->ECommande->setText(Valeur);
        Fiche->BExecuterInstruction->click();
    }

    TDossierParametres Parametres;
    // Questions are answered No.
    TBoitesFactices Boites{false};
    TFauxKioskTelnet Kiosque;
    std::unique_ptr<TFicheParametrageGEMPSY> Fiche;
};
} // namespace

TEST_F(FicheGEMPSY, SOuvreSurLesValeursParDefautEtLeLibelle)
{
    Ouvre();
    EXPECT_EQ(Fiche->windowTitle(), QStringLiteral("Paramétrage de la borne GEMPSY"));
    EXPECT_EQ(Fiche->PageControle->currentIndex(), 0);
    EXPECT_EQ(Fiche->PageControle->tabText(0), QStringLiteral("Paramétrage"));
    EXPECT_EQ(Fiche->PageControle->tabText(1), QStringLiteral("Configuration de la borne"));
    EXPECT_EQ(Fiche->EPortEcoute->text(), QStringLiteral("1234"));
    EXPECT_EQ(Fiche->EPortEmission->text(), QStringLiteral("1235"));
    EXPECT_EQ(Fiche->EAdresseBorne->text(), QStringLiteral("192.168.0.2"));
    EXPECT_EQ(Fiche->ENomUtilisateur->text(), QStringLiteral("root"));
    EXPECT_EQ(Fiche->EMotDePasse->text(), QStringLiteral("vamu"));
    EXPECT_EQ(Fiche->EMotDePasse->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Fiche->EPortTelnet->text(), QStringLiteral("23"));

    EXPECT_EQ(Fiche->ListeChamps->count(), 10);
    EXPECT_EQ(Fiche->ListeChamps->currentItem()->text(), QStringLiteral("Libellé"));
    EXPECT_EQ(Fiche->IndexEnCours, 0);
    EXPECT_EQ(Fiche->ComboActif->currentText(), QStringLiteral("Actif sur tous"));
    EXPECT_EQ(Fiche->ComboPolice->currentText(), QStringLiteral("6X8      20 caractères 8 lignes"));
    EXPECT_EQ(Fiche->ComboTypeAffichage->currentText(), QStringLiteral("Texte normal"));
    EXPECT_EQ(Fiche->SpinPositionHorizontal->value(), 1);
    EXPECT_EQ(Fiche->SpinPositionVertical->value(), 1);
    EXPECT_EQ(Fiche->LabelPrefixe->text(), QStringLiteral("Prefixe :"));
    EXPECT_TRUE(Fiche->ESuffixe->isVisible());

    EXPECT_EQ(Fiche->ListeInstructions->count(), 6);
    EXPECT_FALSE(Fiche->BExecuterInstruction->isEnabled());
    EXPECT_TRUE(Fiche->GroupeCommande->isEnabled());
    EXPECT_EQ(Fiche->BConnecter->text(), QStringLiteral("Connecter"));
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    EXPECT_FALSE(QFile::exists(Chemin())) << "opening writes nothing";
}

// Beside the kiosk's screen picture, the element list keeps the room its
// names need: none is cut, whatever size the window is given.
TEST_F(FicheGEMPSY, NomsDesElementsEntiersDansLaListe)
{
    Ouvre();
    Fiche->resize(Fiche->minimumSizeHint());
    Fiche->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Fiche.get()));
    const QFontMetrics mesure(Fiche->ListeChamps->font());
    for (int i = 0; i < Fiche->ListeChamps->count(); ++i) {
        const QString nom = Fiche->ListeChamps->item(i)->text();
        EXPECT_LE(mesure.horizontalAdvance(nom), Fiche->ListeChamps->viewport()->width()) << nom.toStdString();
    }
}

TEST_F(FicheGEMPSY, ProprietesDUneBorneGEMPSYOuvrentCetteFiche)
{
    const std::unique_ptr<TFicheParametrage> fiche = CreeFicheParametrage(ModeleBorne(BorneGEMPSY), Chemin(), nullptr);
    EXPECT_NE(dynamic_cast<TFicheParametrageGEMPSY *>(fiche.get()), nullptr);
}

TEST_F(FicheGEMPSY, LibellesEtSuffixeSuiventLElement)
{
    Ecrit("[BORNE PRIX]\r\nTEXTE 2 SUFFIXE GEMPSY=garde\r\nMESSAGE INVITE SUFFIXE GEMPSY=bas\r\n");
    Ouvre();
    struct Cas {
        int Entree;
        QString Prefixe, Suffixe;
        bool SuffixeVisible;
    };
    const Cas cas[] = {
        {3, QStringLiteral("Ligne 1 :"), QStringLiteral("Ligne 2 :"), true},
        {6, QStringLiteral("Texte :"), QString(), false},
        {4, QStringLiteral("Ligne 1 :"), QStringLiteral("Ligne 2 :"), true},
        {9, QStringLiteral("Texte :"), QString(), false},
        {1, QStringLiteral("Prefixe :"), QStringLiteral("Suffixe :"), true},
    };
    for (const Cas &c : cas) {
        Choisit(c.Entree);
        EXPECT_EQ(Fiche->IndexEnCours, c.Entree);
        EXPECT_EQ(Fiche->LabelPrefixe->text(), c.Prefixe) << c.Entree;
        EXPECT_EQ(Fiche->ESuffixe->isVisible(), c.SuffixeVisible) << c.Entree;
        EXPECT_EQ(Fiche->LabelSuffixe->isVisible(), c.SuffixeVisible) << c.Entree;
        if (c.SuffixeVisible) {
            EXPECT_EQ(Fiche->LabelSuffixe->text(), c.Suffixe);
        }
    }
    Choisit(3);
    EXPECT_EQ(Fiche->EPrefixe->text(), QStringLiteral("***BORNE  DE PRIX***"));
    EXPECT_EQ(Fiche->ESuffixe->text(), QStringLiteral("bas"));

    // "Texte 2": the hidden suffix keeps its stored value through a save.
    Choisit(6);
    EXPECT_EQ(Fiche->EPrefixe->text(), QStringLiteral("********************"));
    Fiche->EPrefixe->setText(QStringLiteral("++"));
    Fiche->BAppliquerParametre->click();
    const TFichierIni ini(Chemin());
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("TEXTE 2 SUFFIXE GEMPSY"), QString()), QStringLiteral("garde"));
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("TEXTE 2 PREFIXE GEMPSY"), QString()), QStringLiteral("++"));
}

TEST_F(FicheGEMPSY, ChangerDElementEnregistreLElementAffiche)
{
    Ouvre();
    Choisit(1); // Prix
    Fiche->ComboPolice->setCurrentIndex(3);
    Fiche->ComboActif->setCurrentIndex(1);
    Fiche->SpinPositionHorizontal->setValue(4);
    Fiche->ESuffixe->setText(QStringLiteral("EUR"));
    Choisit(2); // Prix Promo shows its own values
    EXPECT_EQ(Fiche->ComboPolice->currentIndex(), 1);
    EXPECT_EQ(Fiche->EPrefixe->text(), QStringLiteral("Promo:"));
    EXPECT_EQ(Fiche->Gempsy()->Prix.Police, 3);

    // A change on the shown entry is saved without switching.
    Fiche->SpinPositionVertical->setValue(9);
    Fiche->BAppliquerParametre->click();
    EXPECT_EQ(Boites.Informations, QStringList{QStringLiteral("Sauvegarde effectuée.")});
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    EXPECT_TRUE(Fiche->isVisible()) << "the dialog stays open";
    EXPECT_EQ(Fiche->IndexEnCours, 2);

    TBorneGEMPSY relue;
    relue.ChargeParametre(Chemin());
    EXPECT_EQ(relue.Prix.Police, 3);
    EXPECT_EQ(relue.Prix.Actif, 1);
    EXPECT_EQ(relue.Prix.PositionH, 4);
    EXPECT_EQ(relue.Prix.Suffixe, QStringLiteral("EUR"));
    EXPECT_EQ(relue.PrixPromo.PositionV, 9);
    EXPECT_EQ(relue.PrixPromo.Police, 1);
    EXPECT_EQ(relue.Libelle, TBorneGEMPSY().Libelle);
}

TEST_F(FicheGEMPSY, PortsEtAdresseDeLaBorneSauvegardes)
{
    Ecrit("[COMMUN]\r\nX=1\r\n[BORNE PRIX]\r\nTYPE DE BORNE=0\r\nMOT DE PASSE TELNET GEMPSY=s3cret\r\n");
    Ouvre();
    EXPECT_EQ(Fiche->EMotDePasse->text(), QStringLiteral("s3cret"));
    Fiche->EPortEcoute->setText(QStringLiteral("4000"));
    Fiche->EPortEmission->setText(QStringLiteral(" 4001 "));
    Fiche->EAdresseBorne->setText(QStringLiteral("10.0.0.7"));
    Fiche->EMotDePasse->setText(QStringLiteral("autre"));
    Fiche->BAppliquerParametre->click();

    const TFichierIni ini(Chemin());
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PORT ECOUTE GEMPSY"), 0), 4000);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PORT EMISSION GEMPSY"), 0), 4001);
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("ADRESSE IP GEMPSY"), QString()), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("MOT DE PASSE TELNET GEMPSY"), QString()), QStringLiteral("s3cret"))
        << "the password typed for a session is never written";
    EXPECT_EQ(ini.LitTexte(QStringLiteral("COMMUN"), QStringLiteral("X"), QString()), QStringLiteral("1"));
}

TEST_F(FicheGEMPSY, PortAvecDesLettresFaitEchouerLaSauvegardeSansRienEcrire)
{
    Ouvre();
    for (QLineEdit *champ : {Fiche->EPortEcoute, Fiche->EPortEmission}) {
        const QString ancien = champ->text();
        champ->setText(QStringLiteral("12a4"));
        Fiche->BAppliquerParametre->click();
        champ->setText(ancien);
    }
    EXPECT_EQ(Boites.Avertissements,
              QStringList(2, QStringLiteral("Une exception est survenue lors de la sauvegarde des paramètres -> '12a4' n'est pas un nombre entier valide")));
    EXPECT_TRUE(Boites.Informations.isEmpty());
    EXPECT_FALSE(QFile::exists(Chemin()));
}

TEST_F(FicheGEMPSY, SauvegardeImpossibleSignalee)
{
    Ouvre();
    ASSERT_TRUE(QDir().mkpath(Chemin())); // a folder stands where the file goes
    Fiche->BAppliquerParametre->click();
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].startsWith(QStringLiteral("Une exception est survenue lors de la sauvegarde des paramètres -> ")));
    EXPECT_TRUE(Boites.Informations.isEmpty());
}

TEST_F(FicheGEMPSY, ParametresIllisiblesLaissentLaFicheFermee)
{
    ASSERT_TRUE(QDir().mkpath(Chemin()));
    TFicheParametrageGEMPSY fiche(Chemin());
    EXPECT_FALSE(fiche.InitialisationOK());
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].startsWith(QStringLiteral("Une exception est survenue lors de l'initialisation de la fiche -> ")));
}

TEST_F(FicheGEMPSY, ValeursHorsDesListesConservees)
{
    // Only an edited file holds these: the combos show nothing and saving
    // leaves the values as they were.
    Ecrit("[BORNE PRIX]\r\nLIBELLE ACTIF GEMPSY=7\r\nLIBELLE POLICE GEMPSY=-1\r\n");
    Ouvre();
    EXPECT_EQ(Fiche->ComboActif->currentIndex(), -1);
    EXPECT_EQ(Fiche->ComboPolice->currentIndex(), -1);
    Fiche->EPrefixe->setText(QStringLiteral(">"));
    Fiche->BAppliquerParametre->click();
    const TFichierIni ini(Chemin());
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE ACTIF GEMPSY"), 0), 7);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE POLICE GEMPSY"), 0), -1);
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("LIBELLE PREFIXE GEMPSY"), QString()), QStringLiteral(">"));
}

TEST_F(FicheGEMPSY, InstructionsMontrentLeurDescriptionEtLeurValeur)
{
    Ouvre();
    Fiche->ListeInstructions->setCurrentRow(0);
    EXPECT_EQ(Fiche->DescriptifInstruction->toPlainText(), QStringLiteral("Renvoi la liste des paramètres de la borne"));
    EXPECT_TRUE(Fiche->ECommande->isHidden());
    EXPECT_TRUE(Fiche->LabelCommande->isHidden());
    EXPECT_TRUE(Fiche->BExecuterInstruction->isEnabled());

    Fiche->ListeInstructions->setCurrentRow(5);
    EXPECT_TRUE(Fiche->DescriptifInstruction->toPlainText().startsWith(QStringLiteral(" Veuillez renseigner le texte")));
    EXPECT_EQ(Fiche->LabelCommande->text(), QStringLiteral("Message d'invitation:"));
    EXPECT_EQ(Fiche->ECommande->text(), QStringLiteral("BORNE de CONTROLE PASSEZ LE PRODUIT"));
    EXPECT_FALSE(Fiche->ECommande->isHidden());

    Fiche->ListeInstructions->setCurrentRow(2);
    EXPECT_EQ(Fiche->LabelCommande->text(), QStringLiteral("Port du serveur :"));
    EXPECT_EQ(Fiche->ECommande->text(), QStringLiteral("1234"));

    // Not connected: executing sends nothing and says nothing.
    Fiche->BExecuterInstruction->click();
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    EXPECT_TRUE(Boites.Informations.isEmpty());
}

TEST_F(FicheGEMPSY, ConsoleTelnetSeConnecteLitEtEcritLesVariablesDeLaBorne)
{
    Ouvre();
    ConnecteAuKiosque();
    EXPECT_EQ(Fiche->BConnecter->text(), QStringLiteral("Déconnecter"));
    EXPECT_TRUE(Fiche->GroupeCommande->isEnabled());
    EXPECT_EQ(Kiosque.Lignes, (QStringList{QStringLiteral("root"), QStringLiteral("vamu")}));
    EXPECT_EQ(Kiosque.TypeTerminal, "dumb");
    EXPECT_TRUE(Fiche->ListeReponse->toPlainText().contains(QStringLiteral("GEMPSY login: ")));
    EXPECT_FALSE(Fiche->ListeReponse->toPlainText().contains(QStringLiteral("\xFF"))) << "no negotiation reaches the console";

    Execute(0, QString());
    ASSERT_TRUE(Attend([&] { return Fiche->ListeReponse->toPlainText().contains(QStringLiteral("pcpserver=192.168.0.2")); }));

    Execute(2, QStringLiteral("4321"));
    Execute(4, QString()); // an empty value sends nothing
    ASSERT_TRUE(Attend([&] { return Fiche->ListeReponse->toPlainText().contains(QStringLiteral("pcpport=4321")); }));
    EXPECT_EQ(Kiosque.Variables.value(QStringLiteral("pcpport")), QStringLiteral("4321"));
    EXPECT_EQ(Kiosque.Lignes.mid(2), (QStringList{QStringLiteral("printenv"), QStringLiteral("setenv pcpport 4321"), QStringLiteral("printenv pcpport")}));

    // Once the operator works in the shell, a reply that happens to hold
    // "login" or "Password" no longer sends the credentials.
    Execute(5, QStringLiteral("login Password"));
    ASSERT_TRUE(Attend([&] { return Fiche->ListeReponse->toPlainText().contains(QStringLiteral("text=login Password")); }));
    // Anything the reply made the console send arrives before the next
    // instruction.
    Execute(0, QString());
    ASSERT_TRUE(Attend([&] { return Kiosque.Lignes.size() >= 8; }));
    EXPECT_EQ(Kiosque.Lignes.mid(5),
              (QStringList{QStringLiteral("setenv text login Password"), QStringLiteral("printenv text"), QStringLiteral("printenv")}));
    EXPECT_FALSE(Fiche->ListeReponse->toPlainText().contains(QStringLiteral("vamu")));

    // Leaving the page is refused while connected, allowed after "Déconnecter".
    Fiche->PageControle->setCurrentIndex(0);
    EXPECT_EQ(Fiche->PageControle->currentIndex(), 1);
    EXPECT_EQ(Boites.Informations, QStringList{QStringLiteral("Impossible de sortir de la page, veuillez vous déconnecter !")});
    Fiche->BConnecter->click();
    EXPECT_FALSE(Fiche->TelNet->EstConnecte());
    EXPECT_EQ(Fiche->BConnecter->text(), QStringLiteral("Connecter"));
    EXPECT_FALSE(Fiche->GroupeCommande->isEnabled());
    Fiche->PageControle->setCurrentIndex(0);
    EXPECT_EQ(Fiche->PageControle->currentIndex(), 0);
    EXPECT_EQ(Boites.Informations.size(), 1);
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
}

TEST_F(FicheGEMPSY, ChaqueMorceauEstUneLigneEtLaConnexionRepondAChaqueInvite)
{
    Ouvre();
    ConnecteAuKiosque();
    Fiche->ListeReponse->clear();
    // A second login round (as after a failed password): answered again.
    Kiosque.Envoie("Login incorrect\r\nGEMPSY login: ");
    ASSERT_TRUE(Attend([&] { return Kiosque.Lignes.size() == 3; }));
    EXPECT_EQ(Kiosque.Lignes.last(), QStringLiteral("root"));
    EXPECT_TRUE(Fiche->ListeReponse->toPlainText().startsWith(QStringLiteral("Login incorrect\nGEMPSY login: ")));

    Fiche->TelNetDataAvailable("ab");
    Fiche->TelNetDataAvailable("cd\r\n");
    EXPECT_TRUE(Fiche->ListeReponse->toPlainText().endsWith(QStringLiteral("\nab\ncd")));
}

TEST_F(FicheGEMPSY, EchecsDeConnexionSignales)
{
    Ouvre();
    Fiche->PageControle->setCurrentIndex(1);
    Fiche->EAdresseBorne->setText(QStringLiteral("127.0.0.1"));

    Fiche->EPortTelnet->setText(QStringLiteral("2x3"));
    Fiche->BConnecter->click();
    Fiche->EPortTelnet->setText(QStringLiteral("70000"));
    Fiche->BConnecter->click();
    quint16 libre = 0;
    {
        QTcpServer serveur;
        ASSERT_TRUE(serveur.listen(QHostAddress::LocalHost, 0));
        libre = serveur.serverPort();
    }
    Fiche->EPortTelnet->setText(QString::number(libre));
    Fiche->BConnecter->click();
    ASSERT_TRUE(Attend([&] { return Boites.Avertissements.size() == 3; }));

    const QString prefixe = QStringLiteral("Une exception est survenue lors de la connexion à la borne -> ");
    EXPECT_EQ(Boites.Avertissements,
              (QStringList{prefixe + QStringLiteral("'2x3' n'est pas un nombre entier valide"),
                           prefixe + QStringLiteral("Le port 70000 n'est pas compris entre 1 et 65535"),
                           prefixe + QStringLiteral("La borne 127.0.0.1 refuse la connexion sur le port %1").arg(libre)}));
    EXPECT_EQ(Fiche->BConnecter->text(), QStringLiteral("Connecter"));
    EXPECT_FALSE(Fiche->TelNet->EstConnecte());
    Fiche->PageControle->setCurrentIndex(0);
    EXPECT_EQ(Fiche->PageControle->currentIndex(), 0);
}

TEST_F(FicheGEMPSY, BorneMuetteFenetreVivantePuisMessage)
{
    TKiosqueMuet muet;
    ASSERT_NE(muet.Port(), 0);
    Ouvre();
    // The checks right after the click come before the event loop runs
    // again, whatever the delay: a short one keeps the wait short.
    Fiche->DelaiConnexion = 20;
    Fiche->PageControle->setCurrentIndex(1);
    Fiche->EAdresseBorne->setText(QStringLiteral("127.0.0.1"));
    Fiche->EPortTelnet->setText(QString::number(muet.Port()));

    Fiche->BConnecter->click();
    // The click returned before the outcome: the window still handles its
    // events, "Connecter" waits, and the page stays while the attempt lasts.
    EXPECT_TRUE(Fiche->TelNet->ConnexionEnCours());
    EXPECT_FALSE(Fiche->BConnecter->isEnabled());
    Fiche->PageControle->setCurrentIndex(0);
    EXPECT_EQ(Fiche->PageControle->currentIndex(), 1);
    EXPECT_EQ(Boites.Informations, QStringList{QStringLiteral("Impossible de sortir de la page, veuillez vous déconnecter !")});

    ASSERT_TRUE(Attend([&] { return !Boites.Avertissements.isEmpty(); }));
    EXPECT_EQ(Boites.Avertissements, QStringList{QStringLiteral("Impossible de se connecter !")});
    EXPECT_TRUE(Fiche->BConnecter->isEnabled());
    EXPECT_EQ(Fiche->BConnecter->text(), QStringLiteral("Connecter"));
    EXPECT_FALSE(Fiche->TelNet->EstConnecte());
    Fiche->PageControle->setCurrentIndex(0);
    EXPECT_EQ(Fiche->PageControle->currentIndex(), 0);
}

TEST_F(FicheGEMPSY, FermetureDeSessionParLaBorneRevientAConnecter)
{
    Ouvre();
    ConnecteAuKiosque();
    Kiosque.FermeClient();
    ASSERT_TRUE(Attend([&] { return !Fiche->TelNet->EstConnecte(); }));
    EXPECT_EQ(Fiche->BConnecter->text(), QStringLiteral("Connecter"));
    Fiche->PageControle->setCurrentIndex(0);
    EXPECT_EQ(Fiche->PageControle->currentIndex(), 0);
}

TEST_F(FicheGEMPSY, ImageDeLEcranChangeLaOuEstLElementModifie)
{
    Ouvre();
    const QImage avant = Fiche->Apercu->Image();
    ASSERT_FALSE(avant.isNull()) << "drawn from the start";
    struct Cas {
        const char *Quoi;
        int Entree;
        std::function<void(TFicheParametrageGEMPSY &)> Change;
        QRect Zone; // in the kiosk's pixels: where the picture may change
    };
    const Cas cas[] = {
        // The price, 7 characters of 8 x 12 at row 7, moves to row 12.
        {"row", 1, [](TFicheParametrageGEMPSY &f) { f.SpinPositionVertical->setValue(12); }, QRect(0, 24, 56, 32)},
        // The underscores of row 5 in reverse video.
        {"mode", 7, [](TFicheParametrageGEMPSY &f) { f.ComboTypeAffichage->setCurrentIndex(2); }, QRect(0, 16, 120, 8)},
        // The maker line of row 15 in the 8 x 12 font: it runs off the bottom.
        {"font", 9, [](TFicheParametrageGEMPSY &f) { f.ComboPolice->setCurrentIndex(1); }, QRect(0, 56, 120, 20)},
        {"text", 1, [](TFicheParametrageGEMPSY &f) { f.ESuffixe->setText(QStringLiteral("E")); }, QRect(32, 24, 24, 12)},
    };
    for (const Cas &c : cas) {
        Ouvre();
        Choisit(c.Entree);
        EXPECT_EQ(Fiche->Apercu->Image(), avant) << c.Quoi << ": choosing an element changes nothing";
        c.Change(*Fiche);
        const QImage apres = Fiche->Apercu->Image();
        const QRect zone = RenduEcran::RectangleGEMPSY(c.Zone.x(), c.Zone.y(), c.Zone.width(), c.Zone.height());
        const QRect difference = Differences(avant, apres);
        EXPECT_FALSE(difference.isEmpty()) << c.Quoi;
        EXPECT_TRUE(zone.adjusted(-RenduEcran::Bord, 0, RenduEcran::Bord, RenduEcran::Bord).contains(difference))
            << c.Quoi << ": changed " << difference.x() << "," << difference.y() << " " << difference.width() << "x" << difference.height();
    }
}

TEST_F(FicheGEMPSY, ImageDeLEcranEstCeQueLesReglagesEnregistresEnvoientDansChaqueSituation)
{
    Ouvre();
    Choisit(0);
    Fiche->ComboPolice->setCurrentIndex(1);
    Fiche->EPrefixe->setText(QStringLiteral(">"));
    Choisit(2);
    Fiche->SpinPositionHorizontal->setValue(4);
    Fiche->ComboTypeAffichage->setCurrentIndex(2);
    Choisit(3);
    Fiche->ESuffixe->setText(QStringLiteral("PASSEZ LE PRODUIT"));
    Fiche->BAppliquerParametre->click();
    ASSERT_EQ(Boites.Informations, QStringList{QStringLiteral("Sauvegarde effectuée.")}) << Boites.Avertissements.join(u'\n').toStdString();

    // A controller's driver loaded from the file, its frames painted as the
    // simulator paints what it receives.
    TBorneGEMPSY pilote;
    ASSERT_TRUE(Initialise(pilote, Chemin()));
    for (int situation = 0; situation < ApercuBorne::Situations().size(); ++situation) {
        Fiche->Apercu->ComboSituation->setCurrentIndex(situation);
        // Only the promotion's stars and price blink, with the defaults.
        EXPECT_EQ(Fiche->Apercu->Clignote(), situation == 1) << ApercuBorne::Situations()[situation].toStdString();
        const auto s = static_cast<ApercuBorne::TSituation>(situation);
        EXPECT_EQ(Fiche->Apercu->Image(), RenduEcran::ImageDesTrames(*CreeDecodeurGEMPSY(), ApercuBorne::Trames(pilote, s)))
            << ApercuBorne::Situations()[situation].toStdString();
    }
}
