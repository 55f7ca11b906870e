// The GEMPSY settings in "Quillon_Borne.ini": defaults, round trip, and the
// keys of others that a save must keep.

#include "CodePage.h"
#include "DossierParametres.h"
#include "FicheFactice.h"
#include "FichierIni.h"
#include "gempsy/__BORNE_GEMPSY.h"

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

TEST_F(ParametresGEMPSY, WithoutAFileTheDefaultsApplyAndSavingWritesTheSeventyThreeKeys)
{
    TBorneGEMPSY borne;
    borne.Prix.Police = 3; // changed before loading: loading puts the default back
    borne.ChargeParametre();
    EXPECT_EQ(borne.PortEcoute, 1234);
    EXPECT_EQ(borne.PortEmission, 1235);
    EXPECT_EQ(borne.AdresseIP, QStringLiteral("192.168.0.2"));
    EXPECT_EQ(borne.Prix, (TElementGEMPSY{.Actif = 2, .TypeTexte = 0, .Police = 1, .PositionH = 1, .PositionV = 7, .Prefixe = QString(),
                                          .Suffixe = QStringLiteral("Eur")}));
    EXPECT_EQ(borne.MotDePasseTelnet, QStringLiteral("vamu"));
    EXPECT_EQ(TBorneGEMPSY().Prix, borne.Prix) << "a new driver holds the defaults";

    borne.SauveParametre();
    QStringList lignes = Lit().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lignes.size(), 74);
    EXPECT_EQ(lignes.takeFirst(), QStringLiteral("[BORNE PRIX]"));
    QStringList cles;
    for (const QString &ligne : lignes)
        cles << ligne.section(QLatin1Char('='), 0, 0);
    QStringList attendues;
    for (const TParametreGEMPSY &parametre : borne.TableParametres())
        attendues << parametre.Cle;
    EXPECT_EQ(cles, attendues);
    EXPECT_EQ(cles.mid(0, 10), (QStringList{QStringLiteral("PORT ECOUTE GEMPSY"), QStringLiteral("PORT EMISSION GEMPSY"),
                                            QStringLiteral("ADRESSE IP GEMPSY"), QStringLiteral("LIBELLE ACTIF GEMPSY"),
                                            QStringLiteral("LIBELLE TYPE TEXT GEMPSY"), QStringLiteral("LIBELLE POLICE GEMPSY"),
                                            QStringLiteral("LIBELLE POSITION VERTICAL GEMPSY"),
                                            QStringLiteral("LIBELLE POSITION HORIZONTAL GEMPSY"), QStringLiteral("LIBELLE PREFIXE GEMPSY"),
                                            QStringLiteral("LIBELLE SUFFIXE GEMPSY")}));
    EXPECT_EQ(cles.back(), QStringLiteral("COPYRIGHT SUFFIXE GEMPSY"));
    EXPECT_TRUE(lignes.contains(QStringLiteral("PRIX PROMO SUFFIXE GEMPSY=Eur")));
    EXPECT_TRUE(lignes.contains(QStringLiteral("MESSAGE INVITE PREFIXE GEMPSY=***BORNE  DE PRIX***")));
    EXPECT_FALSE(Lit().contains(QStringLiteral("vamu"))) << "the kiosk password is never written";
}

TEST_F(ParametresGEMPSY, EveryValueReadsBackFromItsKey)
{
    TBorneGEMPSY borne;
    // A distinct value in every field, through the table itself.
    int n = 0;
    for (const TParametreGEMPSY &parametre : borne.TableParametres()) {
        ++n;
        if (auto *entier = std::get_if<std::int32_t *>(&parametre.Champ))
            **entier = 1000 + n;
        else
            *std::get<QString *>(parametre.Champ) = QStringLiteral("texte %1 é").arg(n);
    }
    borne.SauveParametre();

    TBorneGEMPSY relue;
    relue.ChargeParametre();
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

TEST_F(ParametresGEMPSY, ValuesAsTheFileHoldsThem)
{
    Ecrit("[borne prix]\r\n"
          "prix suffixe gempsy=Euros \r\n"       // keys without regard to case, lines trimmed
          "PRIX PREFIXE GEMPSY=  \r\n"           // an empty value is a value
          "LIBELLE POLICE GEMPSY=abc\r\n"        // not an integer: the key's default
          "PRIX POLICE GEMPSY=deux\r\n"
          "TEXTE 1 ACTIF GEMPSY=$10\r\n"         // hexadecimal, as integers are read
          "PORT ECOUTE GEMPSY=-7\r\n"            // any integer is accepted
          "MOT DE PASSE TELNET GEMPSY=s3cret\r\n"
          "[AUTRE]\r\n"
          "PORT EMISSION GEMPSY=9\r\n");         // another section's key is not ours
    TBorneGEMPSY borne;
    borne.ChargeParametre();
    EXPECT_EQ(borne.Prix.Suffixe, QStringLiteral("Euros"));
    EXPECT_EQ(borne.Prix.Prefixe, QString());
    EXPECT_EQ(borne.Libelle.Police, 0);
    EXPECT_EQ(borne.Prix.Police, 1);
    EXPECT_EQ(borne.Texte1.Actif, 16);
    EXPECT_EQ(borne.PortEcoute, -7);
    EXPECT_EQ(borne.PortEmission, 1235);
    EXPECT_EQ(borne.MotDePasseTelnet, QStringLiteral("s3cret"));
}

TEST_F(ParametresGEMPSY, ASuffixStartingWithASpaceLosesItWhenReadBack)
{
    TBorneGEMPSY borne;
    borne.Prix.Suffixe = QStringLiteral(" Eur");
    borne.SauveParametre();
    TBorneGEMPSY relue;
    relue.ChargeParametre();
    EXPECT_EQ(relue.Prix.Suffixe, QStringLiteral("Eur"));
}

TEST_F(ParametresGEMPSY, SavingKeepsEveryOtherKeyAndSection)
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
    borne.ChargeParametre();
    borne.Prix.Suffixe = QStringLiteral("E");
    borne.SauveParametre();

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

TEST_F(ParametresGEMPSY, AFileThatCannotBeReadFailsLoadingAndSaving)
{
    // A folder where the file should be: it exists but cannot be read.
    ASSERT_TRUE(QDir().mkpath(Chemin()));
    TBorneGEMPSY borne;
    EXPECT_THROW(borne.ChargeParametre(), EErreur);
    EXPECT_THROW(borne.SauveParametre(), EErreur);

    TFicheFactice fiche;
    EXPECT_FALSE(borne.InitialisationOK(&fiche));
    ASSERT_EQ(fiche.Historique.size(), 1);
    EXPECT_TRUE(fiche.Historique[0].startsWith(
        QStringLiteral("Une exception est survenue lors de l'initilisation de l'objet BORNE_GEMPSY -> ")));
    EXPECT_EQ(borne.PortEcoute, 1234) << "the driver keeps what it held";

    TBorneGEMPSY sansFiche;
    EXPECT_FALSE(sansFiche.InitialisationOK(nullptr));
}

TEST_F(ParametresGEMPSY, InitialisationLoadsTheSettings)
{
    Ecrit("[BORNE PRIX]\r\nPORT ECOUTE GEMPSY=4000\r\nPORT EMISSION GEMPSY=4001\r\n");
    TFicheFactice fiche;
    TBorneGEMPSY borne;
    EXPECT_TRUE(borne.InitialisationOK(&fiche));
    EXPECT_EQ(borne.FichePrincipale, &fiche);
    EXPECT_EQ(borne.PortEcoute, 4000);
    EXPECT_EQ(borne.PortEmission, 4001);
    EXPECT_TRUE(fiche.Historique.isEmpty());
}
