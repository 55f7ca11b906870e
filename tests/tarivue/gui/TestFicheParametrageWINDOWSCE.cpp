#include "SondeFichierIni.h"
#include "BoitesFactices.h"
#include "Modeles.h"
#include "FabriqueFiches.h"
#include "FicheParametrage.h"
#include "FichierIni.h"
#include "Impression.h"
#include "DossierParametres.h"
#include "UDataModule.h"
#include "UFicheParametrageWINDOWSCE.h"
#include "ApercuBorne.h"
#include "ApercuEcran.h"
#include "RenduEcran.h"
#include "Images.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{
const QString Section = QStringLiteral("BORNE PRIX");
const QStringList Elements = {QStringLiteral("Libelle"), QStringLiteral("Prix"), QStringLiteral("PrixPromo"),
                              QStringLiteral("Inconnu"), QStringLiteral("Copyright"), QStringLiteral("Invite")};

class FicheParametrageWINDOWSCE : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Parametres.EstValide()); }

    QString Fichier() const { return Parametres.Fichier(); }
    void EcritFichier(const QByteArray &Contenu) const { Parametres.Ecrit(Contenu); }
    QByteArray LitFichier() const { return Parametres.Lit(); }

    template <typename T>
    T *Controle(const QString &Nom) const
    {
        T *controle = Fiche.findChild<T *>(Nom);
        EXPECT_NE(controle, nullptr) << Nom.toStdString();
        return controle;
    }

    QComboBox *Liste(const QString &Element, const char *Role) const
    {
        return Controle<QComboBox>(QStringLiteral("Combo") + Element + QLatin1String(Role));
    }

    TDossierParametres Parametres;
    TBoitesFactices Boites;
    TFicheParametrageWINDOWSCE Fiche{Parametres.Fichier()};
};

TEST_F(FicheParametrageWINDOWSCE, FichierSansClesWINDOWSCEMontreLesValeursParDefaut)
{
    EcritFichier("[BORNE PRIX]\r\nTYPE DE BORNE=2\r\n");
    ASSERT_TRUE(Fiche.InitialisationOK());

    EXPECT_EQ(Fiche.windowTitle(), QStringLiteral("Paramétrage de la borne WINDOWS CE"));
    EXPECT_EQ(Controle<QLineEdit>(QStringLiteral("EPortEcoute"))->text(), QStringLiteral("1234"));
    EXPECT_EQ(Controle<QLineEdit>(QStringLiteral("EPortEmission"))->text(), QStringLiteral("1235"));
    for (const QString &element : Elements) {
        EXPECT_EQ(Liste(element, "Police")->currentText(), QStringLiteral("Arial")) << element.toStdString();
        EXPECT_EQ(Liste(element, "Police")->count(), 2);
        EXPECT_EQ(Liste(element, "Taille")->currentText(), QStringLiteral("36"));
        EXPECT_EQ(Liste(element, "Taille")->count(), 14);
        EXPECT_EQ(Liste(element, "Couleur")->currentText(), QStringLiteral("Noir"));
        EXPECT_EQ(Liste(element, "CouleurFond")->currentText(), QStringLiteral("Blanc"));
        EXPECT_EQ(Liste(element, "Couleur")->count(), 16);
        EXPECT_EQ(Liste(element, "Alignement")->currentText(), QStringLiteral("Centre"));
        EXPECT_FALSE(Liste(element, "Police")->isEditable());
        const auto *texte = Fiche.findChild<QLineEdit *>(QStringLiteral("E") + element + QStringLiteral("Texte"));
        if (element == QStringLiteral("Libelle"))
            EXPECT_EQ(texte, nullptr);
        else
            EXPECT_TRUE(texte != nullptr && texte->text().isEmpty()) << element.toStdString();
    }
    EXPECT_EQ(Controle<QPushButton>(QStringLiteral("BAnnuler"))->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(Controle<QPushButton>(QStringLiteral("BAppliquerParametre"))->text(), QStringLiteral("Valider"));
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    // Opening writes nothing.
    EXPECT_EQ(LitFichier(), QByteArray("[BORNE PRIX]\r\nTYPE DE BORNE=2\r\n"));
}

TEST_F(FicheParametrageWINDOWSCE, ValiderEcritToutesLesClesEtAnnulerLesGarde)
{
    EcritFichier("[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nPORT ECOUTE GEMPSY=4000\r\n[COMMUN]\r\nX=1\r\n");
    ASSERT_TRUE(Fiche.InitialisationOK());
    Fiche.show();

    Controle<QLineEdit>(QStringLiteral("EPortEcoute"))->setText(QStringLiteral("5000"));
    Controle<QLineEdit>(QStringLiteral("EPortEmission"))->setText(QStringLiteral("5001"));
    Liste(QStringLiteral("PrixPromo"), "Police")->setCurrentIndex(1);
    Liste(QStringLiteral("PrixPromo"), "Taille")->setCurrentIndex(13);
    Liste(QStringLiteral("PrixPromo"), "Couleur")->setCurrentText(QStringLiteral("Rouge"));
    Liste(QStringLiteral("PrixPromo"), "CouleurFond")->setCurrentText(QStringLiteral("Jaune"));
    Liste(QStringLiteral("Invite"), "Alignement")->setCurrentIndex(2);
    // Texts are stored as typed, blanks included.
    Controle<QLineEdit>(QStringLiteral("EPrixPromoTexte"))->setText(QStringLiteral(" Promo; -20% "));
    Controle<QLineEdit>(QStringLiteral("EInconnuTexte"))->setText(QStringLiteral("Article inconnu"));
    Controle<QPushButton>(QStringLiteral("BAppliquerParametre"))->click();

    EXPECT_EQ(Boites.Informations, QStringList{QStringLiteral("Sauvegarde effectuée.")});
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    EXPECT_TRUE(Fiche.isVisible());

    Controle<QLineEdit>(QStringLiteral("EInviteTexte"))->setText(QStringLiteral("jamais validé"));
    Controle<QPushButton>(QStringLiteral("BAnnuler"))->click();
    EXPECT_FALSE(Fiche.isVisible());
    EXPECT_EQ(Fiche.result(), QDialog::Rejected);

    const TFichierIni ini(Fichier());
    for (const auto &p : ParametresWINDOWSCE())
        EXPECT_TRUE(TSondeFichierIni::ExisteCle(ini, Section, p.Cle)) << p.Cle.toStdString();
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PORT ECOUTE WINDOWSCE"), 0), 5000);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PORT EMISSION WINDOWSCE"), 0), 5001);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PRIX PROMO POLICE WINDOWSCE"), 0), 1);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PRIX PROMO TAILLE POLICE WINDOWSCE"), 0), 13);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PRIX PROMO COULEUR WINDOWSCE"), 0), 255);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PRIX PROMO COULEUR FOND WINDOWSCE"), 0), 65535);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("INVITE ALIGNEMENT WINDOWSCE"), 0), 2);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE COULEUR FOND WINDOWSCE"), 0), 16777215);
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("INCONNU TEXTE WINDOWSCE"), QString()), QStringLiteral("Article inconnu"));
    EXPECT_TRUE(LitFichier().contains("PRIX PROMO TEXTE WINDOWSCE= Promo; -20% \r\n"));
    EXPECT_EQ(ini.LitTexte(Section, QStringLiteral("INVITE TEXTE WINDOWSCE"), QStringLiteral("absent")), QString());
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("PORT ECOUTE GEMPSY"), 0), 4000);
    EXPECT_EQ(ini.LitEntier(QStringLiteral("COMMUN"), QStringLiteral("X"), 0), 1);

    // The next start of the controller uses the saved ports.
    const std::unique_ptr<TBorne> borne = ModeleBorne(BorneWINDOWSCE)->CreeBorne();
    QStringList lignes;
    ASSERT_TRUE(borne->InitialisationOK(Fichier(), lignes));
    EXPECT_EQ(borne->PortEcoute, 5000);
    EXPECT_EQ(borne->PortEmission, 5001);
}

TEST_F(FicheParametrageWINDOWSCE, PortInvalideNEcritRien)
{
    const QByteArray avant = "[BORNE PRIX]\r\nPORT ECOUTE WINDOWSCE=1300\r\n";
    EcritFichier(avant);
    ASSERT_TRUE(Fiche.InitialisationOK());
    Fiche.show();
    Controle<QLineEdit>(QStringLiteral("EPrixTexte"))->setText(QStringLiteral("Prix :"));

    struct Cas {
        const char *Ecoute;
        const char *Emission;
        const char *Raison;
    };
    const Cas cas[] = {
        {"abc", "1235", "'abc' n'est pas un nombre entier valide"},
        {"1300", "abc", "'abc' n'est pas un nombre entier valide"},
        {"70000", "1235", "Le port 70000 n'est pas compris entre 1 et 65535"},
    };
    for (const Cas &c : cas) {
        Boites.Avertissements.clear();
        Controle<QLineEdit>(QStringLiteral("EPortEcoute"))->setText(QString::fromLatin1(c.Ecoute));
        Controle<QLineEdit>(QStringLiteral("EPortEmission"))->setText(QString::fromLatin1(c.Emission));
        Controle<QPushButton>(QStringLiteral("BAppliquerParametre"))->click();

        EXPECT_EQ(Boites.Avertissements,
                  QStringList{QStringLiteral("Une exception est survenue lors de la sauvegarde des paramètres -> ")
                              + QString::fromUtf8(c.Raison)});
        EXPECT_TRUE(Boites.Informations.isEmpty());
        EXPECT_EQ(LitFichier(), avant) << c.Ecoute;
        EXPECT_TRUE(Fiche.isVisible());
        // The operator's entries stay for a corrected "Valider".
        EXPECT_EQ(Controle<QLineEdit>(QStringLiteral("EPortEcoute"))->text(), QString::fromLatin1(c.Ecoute));
    }
    Fiche.reject();
}

TEST_F(FicheParametrageWINDOWSCE, ValeursHorsListeAfficheesEtReecritesTellesQuelles)
{
    EcritFichier("[BORNE PRIX]\r\nLIBELLE TAILLE POLICE WINDOWSCE=15\r\nLIBELLE POLICE WINDOWSCE=3\r\n"
                 "LIBELLE ALIGNEMENT WINDOWSCE=-1\r\nLIBELLE COULEUR WINDOWSCE=1193046\r\n"
                 "LIBELLE COULEUR FOND WINDOWSCE=-16777201\r\n");
    ASSERT_TRUE(Fiche.InitialisationOK());

    const QString libelle = QStringLiteral("Libelle");
    EXPECT_EQ(Liste(libelle, "Taille")->currentText(), QStringLiteral("Valeur hors liste : 15 (taille envoyée : 36)"));
    EXPECT_EQ(Liste(libelle, "Taille")->count(), 15);
    EXPECT_EQ(Liste(libelle, "Police")->currentText(), QStringLiteral("Valeur hors liste : 3"));
    EXPECT_EQ(Liste(libelle, "Alignement")->currentText(), QStringLiteral("Valeur hors liste : -1"));
    EXPECT_EQ(Liste(libelle, "Couleur")->currentText(), QStringLiteral("Couleur du fichier : 1193046"));
    EXPECT_EQ(Liste(libelle, "CouleurFond")->currentText(), QStringLiteral("Couleur du fichier : -16777201"));

    Controle<QPushButton>(QStringLiteral("BAppliquerParametre"))->click();
    ASSERT_EQ(Boites.Informations.size(), 1);
    const TFichierIni ini(Fichier());
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE TAILLE POLICE WINDOWSCE"), 0), 15);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE POLICE WINDOWSCE"), 0), 3);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE ALIGNEMENT WINDOWSCE"), 0), -1);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE COULEUR WINDOWSCE"), 0), 1193046);
    EXPECT_EQ(ini.LitEntier(Section, QStringLiteral("LIBELLE COULEUR FOND WINDOWSCE"), 0), -16777201);

    // Picking a listed size replaces the stored one.
    Liste(libelle, "Taille")->setCurrentIndex(0);
    Controle<QPushButton>(QStringLiteral("BAppliquerParametre"))->click();
    EXPECT_EQ(TFichierIni(Fichier()).LitEntier(Section, QStringLiteral("LIBELLE TAILLE POLICE WINDOWSCE"), 99), 0);
}

TEST_F(FicheParametrageWINDOWSCE, ParametresIllisiblesLaissentLaFicheFermee)
{
    ASSERT_TRUE(QDir(Parametres.Dossier.path()).mkdir(QStringLiteral("Quillon_Borne.ini")));

    EXPECT_FALSE(Fiche.InitialisationOK());

    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements.at(0).startsWith(
        QStringLiteral("Une exception est survenue lors de l'initialisation de la fiche -> ")));
}

TEST_F(FicheParametrageWINDOWSCE, EcritureImpossibleSignaleeEtFicheResteOuverte)
{
    ASSERT_TRUE(Fiche.InitialisationOK());
    Fiche.show();
    // A folder now stands where the file goes: it can be neither read nor written.
    ASSERT_TRUE(QDir().mkpath(Fichier()));

    Controle<QPushButton>(QStringLiteral("BAppliquerParametre"))->click();

    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements.at(0).startsWith(
        QStringLiteral("Une exception est survenue lors de la sauvegarde des paramètres -> ")));
    EXPECT_TRUE(Boites.Informations.isEmpty());
    EXPECT_TRUE(Fiche.isVisible());
    Fiche.reject();
}

TEST_F(FicheParametrageWINDOWSCE, GroupesEnDeuxColonnesDeTrois)
{
    ASSERT_TRUE(Fiche.InitialisationOK());
    Fiche.show();
    const auto place = [&](const char *Nom) {
        const auto *groupe = Controle<QGroupBox>(QStringLiteral("Groupe") + QLatin1String(Nom));
        return std::pair{groupe->title(), groupe->geometry()};
    };
    const auto [libelle, gLibelle] = place("Libelle");
    const auto [prix, gPrix] = place("Prix");
    const auto [invite, gInvite] = place("Invite");
    const auto [inconnu, gInconnu] = place("Inconnu");
    const auto [promo, gPromo] = place("PrixPromo");
    const auto [copyright, gCopyright] = place("Copyright");
    EXPECT_EQ(QStringList({libelle, prix, invite, inconnu, promo, copyright}),
              QStringList({QStringLiteral("Libellé"), QStringLiteral("Prix"), QStringLiteral("Message invite"),
                           QStringLiteral("Article inconnu"), QStringLiteral("Prix promo"), QStringLiteral("Copyright")}));
    EXPECT_GE(gLibelle.width(), 389);
    // Every caption is shown whole, whatever the platform's font.
    for (const QLabel *legende : Fiche.findChildren<QLabel *>())
        EXPECT_GE(legende->width(), legende->sizeHint().width()) << legende->text().toStdString();
    EXPECT_LT(gLibelle.top(), gPrix.top());
    EXPECT_LT(gPrix.top(), gInvite.top());
    EXPECT_LT(gInconnu.top(), gPromo.top());
    EXPECT_LT(gPromo.top(), gCopyright.top());
    EXPECT_EQ(gLibelle.top(), gInconnu.top());
    EXPECT_LT(gLibelle.left(), gInconnu.left());
    Fiche.reject();
}

// The band of the screen picture whose left edge has this colour: from its
// first to its last row.
QRect Bande(const QImage &Image, const QColor &Couleur)
{
    const QRect ecran = RenduEcran::RectangleWINDOWSCE(0, 0, EcranWINDOWSCE::LargeurPixels, EcranWINDOWSCE::HauteurPixels);
    int haut = -1, bas = -1;
    for (int y = ecran.top(); y <= ecran.bottom(); ++y)
        if (Image.pixelColor(ecran.left(), y) == Couleur) {
            if (haut < 0)
                haut = y;
            bas = y;
        }
    return haut < 0 ? QRect() : QRect(ecran.left(), haut, ecran.width(), bas - haut + 1);
}

TEST_F(FicheParametrageWINDOWSCE, ImageDeLEcranNeChangeQueDansLaBandeDeLElementModifie)
{
    // Red label, green price and blue closing line backgrounds, so that each
    // band can be found.
    EcritFichier("[BORNE PRIX]\r\nLIBELLE COULEUR FOND WINDOWSCE=255\r\nPRIX COULEUR FOND WINDOWSCE=65280\r\n"
                 "COPYRIGHT COULEUR FOND WINDOWSCE=16711680\r\nCOPYRIGHT TEXTE WINDOWSCE=Magasin\r\n"
                 "LIBELLE TAILLE POLICE WINDOWSCE=6\r\n");
    const QColor rouge(255, 0, 0), vert(0, 255, 0), bleu(0, 0, 255);
    struct Cas {
        const char *Quoi;
        QString Element;
        const char *Role;
        int Entree;
        QColor Bande;
    };
    const Cas cas[] = {
        {"label colour", QStringLiteral("Libelle"), "Couleur", 15, rouge}, // white text
        {"price alignment", QStringLiteral("Prix"), "Alignement", 0, vert},
        {"closing line font", QStringLiteral("Copyright"), "Police", 1, bleu},
    };
    for (const Cas &c : cas) {
        TFicheParametrageWINDOWSCE fiche(Fichier());
        ASSERT_TRUE(fiche.InitialisationOK());
        const QImage avant = fiche.Apercu->Image();
        const QRect bande = Bande(avant, c.Bande);
        ASSERT_FALSE(bande.isEmpty()) << c.Quoi;
        fiche.findChild<QComboBox *>(QStringLiteral("Combo") + c.Element + QLatin1String(c.Role))->setCurrentIndex(c.Entree);
        const QRect difference = Differences(avant, fiche.Apercu->Image());
        EXPECT_FALSE(difference.isEmpty()) << c.Quoi;
        EXPECT_TRUE(bande.contains(difference)) << c.Quoi;
    }

    // A bigger label pushes the bands below it down.
    TFicheParametrageWINDOWSCE fiche(Fichier());
    ASSERT_TRUE(fiche.InitialisationOK());
    const int prix = Bande(fiche.Apercu->Image(), vert).top();
    fiche.findChild<QComboBox *>(QStringLiteral("ComboLibelleTaille"))->setCurrentIndex(13);
    EXPECT_GT(Bande(fiche.Apercu->Image(), vert).top(), prix);
}

TEST_F(FicheParametrageWINDOWSCE, ImageDeLEcranEstCeQueLesReglagesEnregistresEnvoientDansChaqueSituation)
{
    ASSERT_TRUE(Fiche.InitialisationOK());
    Liste(QStringLiteral("PrixPromo"), "CouleurFond")->setCurrentIndex(11);
    Liste(QStringLiteral("Libelle"), "Taille")->setCurrentIndex(3);
    Liste(QStringLiteral("Inconnu"), "Alignement")->setCurrentIndex(2);
    Controle<QLineEdit>(QStringLiteral("EInconnuTexte"))->setText(QStringLiteral("Article inconnu"));
    Controle<QLineEdit>(QStringLiteral("EInviteTexte"))->setText(QStringLiteral("Scannez un article"));
    Controle<QLineEdit>(QStringLiteral("EPrixPromoTexte"))->setText(QStringLiteral("Promo"));
    Fiche.BAppliquerParametre->click();
    ASSERT_EQ(Boites.Informations, QStringList{QStringLiteral("Sauvegarde effectuée.")});

    TBorneWINDOWSCE pilote;
    QStringList lignes;
    ASSERT_TRUE(pilote.InitialisationOK(Fichier(), lignes));
    for (int situation = 0; situation < ApercuBorne::Situations().size(); ++situation) {
        Fiche.Apercu->ComboSituation->setCurrentIndex(situation);
        const auto s = static_cast<ApercuBorne::TSituation>(situation);
        EXPECT_EQ(Fiche.Apercu->Image(), RenduEcran::ImageDesTrames(*CreeDecodeurWINDOWSCE(), ApercuBorne::Trames(pilote, s)))
            << ApercuBorne::Situations()[situation].toStdString();
    }
}

TEST(FabriqueFichesWINDOWSCE, TypeDeuxOuvreLaFicheWINDOWSCE)
{
    const std::unique_ptr<TFicheParametrage> fiche = CreeFicheParametrage(ModeleBorne(BorneWINDOWSCE), QString(), nullptr);
    EXPECT_NE(dynamic_cast<TFicheParametrageWINDOWSCE *>(fiche.get()), nullptr);
}
} // namespace
