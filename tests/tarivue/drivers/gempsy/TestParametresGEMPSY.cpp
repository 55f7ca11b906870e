// The GEMPSY settings in "Quillon_Borne.ini": defaults, round trip, and the
// keys of others that a save must keep.

#include "CodePage.h"
#include "DossierParametres.h"
#include "ContexteFactice.h"
#include "FichierIni.h"
#include "Impression.h"
#include "gempsy/__BORNE_GEMPSY.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace
{
class ParametresGEMPSY : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Parametres.EstValide()); }

    QString Chemin() const { return Parametres.Fichier(); }
    void Ecrit(const QByteArray &Contenu) const { Parametres.Ecrit(Contenu); }
    QString Lit() const { return CodePage::Decode(Parametres.Lit()); }

    TDossierParametres Parametres;
};

const QString Section = QStringLiteral("BORNE PRIX");
} // namespace

TEST_F(ParametresGEMPSY, SansFichierValeursParDefautEtSauvegardeDes73Cles)
{
    TBorneGEMPSY borne;
    borne.Prix.Police = 3; // changed before loading: loading puts the default back
    borne.ChargeParametre(Chemin());
    EXPECT_EQ(borne.PortEcoute, 1234);
    EXPECT_EQ(borne.PortEmission, 1235);
    EXPECT_EQ(borne.AdresseIP, QStringLiteral("192.168.0.2"));
    EXPECT_EQ(borne.Prix, (TElementGEMPSY{.Actif = 2, .TypeTexte = 0, .Police = 1, .PositionH = 1, .PositionV = 7, .Prefixe = QString(), .Suffixe = QStringLiteral("Eur")}));
    EXPECT_EQ(borne.MotDePasseTelnet, QStringLiteral("vamu"));
    EXPECT_EQ(TBorneGEMPSY().Prix, borne.Prix) << "a new driver holds the defaults";

    borne.SauveParametre(Chemin());
    // The 73 keys in their order with their factory values, spelled out here
    // rather than taken from the driver's own table.
    const QString attendu = QStringLiteral(
        "[BORNE PRIX]\r\n"
        "PORT ECOUTE GEMPSY=1234\r\n"
        "PORT EMISSION GEMPSY=1235\r\n"
        "ADRESSE IP GEMPSY=192.168.0.2\r\n"
        "LIBELLE ACTIF GEMPSY=1\r\n"
        "LIBELLE TYPE TEXT GEMPSY=0\r\n"
        "LIBELLE POLICE GEMPSY=0\r\n"
        "LIBELLE POSITION VERTICAL GEMPSY=1\r\n"
        "LIBELLE POSITION HORIZONTAL GEMPSY=1\r\n"
        "LIBELLE PREFIXE GEMPSY=\r\n"
        "LIBELLE SUFFIXE GEMPSY=\r\n"
        "PRIX ACTIF GEMPSY=2\r\n"
        "PRIX TYPE TEXT GEMPSY=0\r\n"
        "PRIX POLICE GEMPSY=1\r\n"
        "PRIX POSITION VERTICAL GEMPSY=7\r\n"
        "PRIX POSITION HORIZONTAL GEMPSY=1\r\n"
        "PRIX PREFIXE GEMPSY=\r\n"
        "PRIX SUFFIXE GEMPSY=Eur\r\n"
        "PRIX PROMO ACTIF GEMPSY=3\r\n"
        "PRIX PROMO TYPE TEXT GEMPSY=1\r\n"
        "PRIX PROMO POLICE GEMPSY=1\r\n"
        "PRIX PROMO POSITION VERTICAL GEMPSY=7\r\n"
        "PRIX PROMO POSITION HORIZONTAL GEMPSY=1\r\n"
        "PRIX PROMO PREFIXE GEMPSY=Promo:\r\n"
        "PRIX PROMO SUFFIXE GEMPSY=Eur\r\n"
        "MESSAGE INVITE ACTIF GEMPSY=1\r\n"
        "MESSAGE INVITE TYPE TEXT GEMPSY=0\r\n"
        "MESSAGE INVITE POLICE GEMPSY=0\r\n"
        "MESSAGE INVITE POSITION VERTICAL GEMPSY=7\r\n"
        "MESSAGE INVITE POSITION HORIZONTAL GEMPSY=1\r\n"
        "MESSAGE INVITE PREFIXE GEMPSY=***BORNE  DE PRIX***\r\n"
        "MESSAGE INVITE SUFFIXE GEMPSY=****CODE  BARRE*****\r\n"
        "ARTICLE INCONNU ACTIF GEMPSY=1\r\n"
        "ARTICLE INCONNU TYPE TEXT GEMPSY=0\r\n"
        "ARTICLE INCONNU POLICE GEMPSY=0\r\n"
        "ARTICLE INCONNU POSITION VERTICAL GEMPSY=7\r\n"
        "ARTICLE INCONNU POSITION HORIZONTAL GEMPSY=1\r\n"
        "ARTICLE INCONNU PREFIXE GEMPSY=*  ARTICLE INCONNU *\r\n"
        "ARTICLE INCONNU SUFFIXE GEMPSY=********************\r\n"
        "TEXTE 1 ACTIF GEMPSY=3\r\n"
        "TEXTE 1 TYPE TEXT GEMPSY=1\r\n"
        "TEXTE 1 POLICE GEMPSY=0\r\n"
        "TEXTE 1 POSITION VERTICAL GEMPSY=6\r\n"
        "TEXTE 1 POSITION HORIZONTAL GEMPSY=1\r\n"
        "TEXTE 1 PREFIXE GEMPSY=********************\r\n"
        "TEXTE 1 SUFFIXE GEMPSY=\r\n"
        "TEXTE 2 ACTIF GEMPSY=3\r\n"
        "TEXTE 2 TYPE TEXT GEMPSY=1\r\n"
        "TEXTE 2 POLICE GEMPSY=0\r\n"
        "TEXTE 2 POSITION VERTICAL GEMPSY=11\r\n"
        "TEXTE 2 POSITION HORIZONTAL GEMPSY=1\r\n"
        "TEXTE 2 PREFIXE GEMPSY=********************\r\n"
        "TEXTE 2 SUFFIXE GEMPSY=\r\n"
        "TEXTE 3 ACTIF GEMPSY=2\r\n"
        "TEXTE 3 TYPE TEXT GEMPSY=0\r\n"
        "TEXTE 3 POLICE GEMPSY=0\r\n"
        "TEXTE 3 POSITION VERTICAL GEMPSY=5\r\n"
        "TEXTE 3 POSITION HORIZONTAL GEMPSY=1\r\n"
        "TEXTE 3 PREFIXE GEMPSY=____________________\r\n"
        "TEXTE 3 SUFFIXE GEMPSY=\r\n"
        "TEXTE 4 ACTIF GEMPSY=2\r\n"
        "TEXTE 4 TYPE TEXT GEMPSY=0\r\n"
        "TEXTE 4 POLICE GEMPSY=0\r\n"
        "TEXTE 4 POSITION VERTICAL GEMPSY=10\r\n"
        "TEXTE 4 POSITION HORIZONTAL GEMPSY=1\r\n"
        "TEXTE 4 PREFIXE GEMPSY=____________________\r\n"
        "TEXTE 4 SUFFIXE GEMPSY=\r\n"
        "COPYRIGHT ACTIF GEMPSY=1\r\n"
        "COPYRIGHT TYPE TEXT GEMPSY=0\r\n"
        "COPYRIGHT POLICE GEMPSY=0\r\n"
        "COPYRIGHT POSITION VERTICAL GEMPSY=15\r\n"
        "COPYRIGHT POSITION HORIZONTAL GEMPSY=1\r\n"
        "COPYRIGHT PREFIXE GEMPSY=ZEPHIR LAB 2008\r\n"
        "COPYRIGHT SUFFIXE GEMPSY=\r\n"
        "\r\n");
    // Line by line, so that a failure names the line.
    EXPECT_THAT(Lit().split(QStringLiteral("\r\n")), ::testing::ElementsAreArray(attendu.split(QStringLiteral("\r\n"))));
    EXPECT_FALSE(Lit().contains(QStringLiteral("vamu"))) << "the kiosk password is never written";
}

TEST_F(ParametresGEMPSY, ChaqueValeurRelueDeSaCle)
{
    TBorneGEMPSY borne;
    // A distinct value in every field, through the table itself.
    int n = 0;
    for (const auto &parametre : ::ParametresGEMPSY()) {
        ++n;
        if (parametre.Entier != nullptr)
            parametre.Entier(borne) = 1000 + n;
        else
            parametre.Texte(borne) = QStringLiteral("texte %1 é").arg(n);
    }
    borne.SauveParametre(Chemin());

    TBorneGEMPSY relue;
    relue.ChargeParametre(Chemin());
    EXPECT_EQ(relue.PortEcoute, 1001);
    EXPECT_EQ(relue.AdresseIP, QStringLiteral("texte 3 é"));
    for (TElementGEMPSY TBorneGEMPSY::*element : {&TBorneGEMPSY::Libelle, &TBorneGEMPSY::Prix, &TBorneGEMPSY::PrixPromo, &TBorneGEMPSY::Invite,
                                                  &TBorneGEMPSY::Inconnu, &TBorneGEMPSY::Texte1, &TBorneGEMPSY::Texte2, &TBorneGEMPSY::Texte3,
                                                  &TBorneGEMPSY::Texte4, &TBorneGEMPSY::Copyright})
        EXPECT_EQ(relue.*element, borne.*element);
    EXPECT_EQ(relue.Copyright.Suffixe, QStringLiteral("texte 73 é"));

    // The file is Windows-1252 without mark.
    QFile fichier(Chemin());
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fichier.readAll().contains("texte 3 \xE9"));
}

TEST_F(ParametresGEMPSY, ValeursTellesQueLeFichierLesTient)
{
    Ecrit("[borne prix]\r\n"
          "prix suffixe gempsy=Euros \r\n" // keys without regard to case, lines trimmed
          "PRIX PREFIXE GEMPSY=  \r\n"     // an empty value is a value
          "TEXTE 1 ACTIF GEMPSY=$10\r\n"   // hexadecimal, as integers are read
          "PORT ECOUTE GEMPSY=-7\r\n"      // any integer is accepted
          "MOT DE PASSE TELNET GEMPSY=s3cret\r\n"
          "[AUTRE]\r\n"
          "PORT EMISSION GEMPSY=9\r\n"); // another section's key is not ours
    TBorneGEMPSY borne;
    borne.ChargeParametre(Chemin());
    EXPECT_EQ(borne.Prix.Suffixe, QStringLiteral("Euros"));
    EXPECT_EQ(borne.Prix.Prefixe, QString());
    EXPECT_EQ(borne.Libelle.Police, 0);
    EXPECT_EQ(borne.Prix.Police, 1);
    EXPECT_EQ(borne.Texte1.Actif, 16);
    EXPECT_EQ(borne.PortEcoute, -7);
    EXPECT_EQ(borne.PortEmission, 1235);
    EXPECT_EQ(borne.MotDePasseTelnet, QStringLiteral("s3cret"));

    // Not an integer: refused with its line, never the key's default.
    Ecrit("[BORNE PRIX]\r\nPRIX POLICE GEMPSY=deux\r\n");
    try {
        borne.ChargeParametre(Chemin());
        ADD_FAILURE() << "accepté";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le paramètre \"PRIX POLICE GEMPSY\" vaut \"deux\" dans \"%1\", ligne 2 : ").arg(Chemin())))
            << e.Message.toStdString();
    }
}

TEST_F(ParametresGEMPSY, SuffixeCommencantParUnBlancLePerdALaRelecture)
{
    TBorneGEMPSY borne;
    borne.Prix.Suffixe = QStringLiteral(" Eur");
    borne.SauveParametre(Chemin());
    TBorneGEMPSY relue;
    relue.ChargeParametre(Chemin());
    EXPECT_EQ(relue.Prix.Suffixe, QStringLiteral("Eur"));
}

TEST_F(ParametresGEMPSY, SauvegardeGardeLesAutresClesEtSections)
{
    Ecrit("; r\xE9glages du magasin\r\n"
          "[COMMUN]\r\n"
          "CLE=valeur\r\n"
          "[BORNE PRIX]\r\n"
          "TYPE DE BORNE=0\r\n"
          "PRIX SUFFIXE GEMPSY=EUR\r\n"
          "PRIX POLICE WINDOWSCE=2\r\n"
          "MOT DE PASSE TELNET GEMPSY=s3cret\r\n"
          "TYPE RECHERCHE=3\r\n"
          "[FIN]\r\n"
          "X=1\r\n");
    TBorneGEMPSY borne;
    borne.ChargeParametre(Chemin());
    borne.Prix.Suffixe = QStringLiteral("E");
    borne.SauveParametre(Chemin());

    const TFichierIni ini(Chemin());
    EXPECT_EQ(ini.LitTexte(QStringLiteral("COMMUN"), QStringLiteral("CLE"), QString()), QStringLiteral("valeur"));
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("TYPE DE BORNE"), -1), 0);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PRIX POLICE WINDOWSCE"), -1), 2);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("TYPE RECHERCHE"), -1), 3);
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("MOT DE PASSE TELNET GEMPSY"), QString()), QStringLiteral("s3cret"));
    EXPECT_EQ(ini.LitTexte(QStringLiteral("FIN"), QStringLiteral("X"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("PRIX SUFFIXE GEMPSY"), QString()), QStringLiteral("E"));

    const QString texte = Lit();
    EXPECT_TRUE(texte.startsWith(QStringLiteral("; réglages du magasin\r\n")));
    EXPECT_TRUE(texte.contains(QStringLiteral("[COMMUN]\r\nCLE=valeur\r\n")));
    // The key that existed stays in place; the new ones follow the section's last line.
    EXPECT_LT(texte.indexOf(QStringLiteral("PRIX SUFFIXE GEMPSY=E\r\n")), texte.indexOf(QStringLiteral("TYPE RECHERCHE=3")));
    EXPECT_GT(texte.indexOf(QStringLiteral("PORT ECOUTE GEMPSY=1234")), texte.indexOf(QStringLiteral("TYPE RECHERCHE=3")));
    EXPECT_LT(texte.indexOf(QStringLiteral("COPYRIGHT SUFFIXE GEMPSY=")), texte.indexOf(QStringLiteral("[FIN]")));
    EXPECT_EQ(texte.count(QStringLiteral("PRIX SUFFIXE GEMPSY=")), 1);
}

TEST_F(ParametresGEMPSY, FichierIllisibleFaitEchouerLectureEtSauvegarde)
{
    // A folder where the file should be: it exists but cannot be read.
    ASSERT_TRUE(QDir().mkpath(Chemin()));
    TBorneGEMPSY borne;
    EXPECT_THROW(borne.ChargeParametre(Chemin()), EErreur);
    EXPECT_THROW(borne.SauveParametre(Chemin()), EErreur);

    TContexteFactice fiche;
    EXPECT_FALSE(fiche.Initialise(borne, Chemin()));
    ASSERT_EQ(fiche.Historique.size(), 1);
    EXPECT_TRUE(fiche.Historique[0].startsWith(
        QStringLiteral("Une exception est survenue lors de l'initilisation de l'objet BORNE_GEMPSY -> ")));
    EXPECT_EQ(borne.PortEcoute, 1234) << "the driver keeps what it held";
}

TEST_F(ParametresGEMPSY, InitialisationLitLesParametres)
{
    Ecrit("[BORNE PRIX]\r\nPORT ECOUTE GEMPSY=4000\r\nPORT EMISSION GEMPSY=4001\r\n");
    TContexteFactice fiche;
    TBorneGEMPSY borne;
    EXPECT_TRUE(fiche.Initialise(borne, Chemin()));
    EXPECT_EQ(borne.PortEcoute, 4000);
    EXPECT_EQ(borne.PortEmission, 4001);
    EXPECT_TRUE(fiche.Historique.isEmpty());
}

TEST_F(ParametresGEMPSY, SansFichierIndiqueRienNEstLuNiEcrit)
{
    TContexteFactice fiche;
    TBorneGEMPSY borne;
    EXPECT_FALSE(fiche.Initialise(borne, QString()));
    EXPECT_EQ(fiche.Historique,
              QStringList{QStringLiteral("Une exception est survenue lors de l'initilisation de l'objet BORNE_GEMPSY -> "
                                         "Le fichier de paramètres des bornes \"Quillon_Borne.ini\" n'est pas indiqué")});
    EXPECT_THROW(borne.SauveParametre(QString()), EErreur);
    EXPECT_TRUE(QDir::current().entryList({QStringLiteral("Quillon_Borne.ini")}).isEmpty())
        << "nothing is written to the working folder";
}
