#include "Modeles.h"
#include "Impression.h"
#include "ContexteFactice.h"
#include "FichierIni.h"
#include "HorlogeFixe.h"
#include "DossierParametres.h"
#include "UDataModule.h"
#include "windowsce/__BORNE_WINDOWSCE.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace
{
using E = TContexteFactice;

const QString Defaut = QStringLiteral(";0;36;0;16777215;1;");

// A datagram as the core hands it over: one character per byte.
QString Recu(const char *Octets)
{
    return QString::fromLatin1(Octets);
}

QDateTime Instant(const char *Iso)
{
    return QDateTime::fromString(QString::fromLatin1(Iso), Qt::ISODate);
}

TDateTime DT(const char *Iso)
{
    return DateHeure::DepuisQDateTime(Instant(Iso));
}

// A settings folder of its own, made the data module's, and the clock fixed.
class PiloteWINDOWSCE : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Parametres.EstValide()); }

    QString Fichier() const { return Parametres.Fichier(); }
    void EcritFichier(const QByteArray &Contenu) const { Parametres.Ecrit(Contenu); }
    QByteArray LitFichier() const { return Parametres.Lit(); }

    // A driver on the fake main window, its settings read from the file.
    void Demarre()
    {
        ASSERT_TRUE(Contexte.Initialise(Borne, Fichier()));
        Contexte.Historique.clear();
    }

    THorlogeFixe HorlogeFixe{Instant("2024-03-15T10:30:00")};
    TDossierParametres Parametres;
    TContexteFactice Contexte;
    TBorneWINDOWSCE Borne;
};

TEST(TrameWINDOWSCE, TramesConstruitesOctetParOctet)
{
    const TAttributsWINDOWSCE defaut{0, 11, 0, 16777215, 1};
    struct Cas {
        int Commande;
        TAttributsWINDOWSCE Attributs;
        QString Texte;
        QString Attendu;
    };
    const Cas cas[] = {
        {2, defaut, QStringLiteral("LAIT ENTIER 1L"), QStringLiteral("2;0;36;0;16777215;1;LAIT ENTIER 1L")},
        {6, defaut, QString(), QStringLiteral("6;0;36;0;16777215;1;")},
        // The text is the rest of the frame: no escaping of ";".
        {5, defaut, QStringLiteral("Code;inconnu;"), QStringLiteral("5;0;36;0;16777215;1;Code;inconnu;")},
        // Every size index to its points; colours in signed decimal.
        {7, {1, 0, 255, -16777201, 2}, QStringLiteral("Bonjour"), QStringLiteral("7;1;10;255;-16777201;2;Bonjour")},
        {3, {0, 13, 65280, 0, 0}, QStringLiteral("1.25"), QStringLiteral("3;0;72;65280;0;0;1.25")},
        // A size index the kiosk does not know: the default size, never an empty field.
        {4, {0, 14, 0, 0, 1}, QStringLiteral(".50"), QStringLiteral("4;0;36;0;0;1;.50")},
        {4, {0, -1, 0, 0, 1}, QStringLiteral(".50"), QStringLiteral("4;0;36;0;0;1;.50")},
        // Accents folded, a control character from a label or a setting sent as a space.
        {2, defaut, QStringLiteral("CRÈME FRAÎCHE\r\n20 €"), QStringLiteral("2;0;36;0;16777215;1;CREME FRAICHE  20 EUR")},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(TrameWINDOWSCE::Affichage(c.Commande, c.Attributs, c.Texte), c.Attendu) << c.Attendu.toStdString();

    EXPECT_EQ(TrameWINDOWSCE::EffaceEcran(), QStringLiteral("1"));
    EXPECT_EQ(TaillesPolice.join(QLatin1Char(' ')), QStringLiteral("10 11 12 14 16 18 20 22 24 26 28 36 48 72"));
}

TEST(TrameWINDOWSCE, TextesDePrixEnDiese00EtUnBlancApresLePrefixe)
{
    struct Cas {
        const char *Prefixe;
        double Prix;
        const char *Attendu;
    };
    const Cas cas[] = {
        {"", 12.5, "12.50"},
        {"", 0.5, ".50"},
        {"", 0, ".00"},
        {"", -1.5, "-1.50"},
        {"", 2.675, "2.68"},
        {"", 1234.5, "1234.50"},
        {"Prix :", 3, "Prix : 3.00"},
        {"PROMO", 0.99, "PROMO .99"},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(TrameWINDOWSCE::TextePrix(QString::fromUtf8(c.Prefixe), c.Prix), QString::fromUtf8(c.Attendu))
            << c.Attendu;
}

TEST_F(PiloteWINDOWSCE, ParDefautEffacementPauseLibellePrixEtLigneDeFin)
{
    Demarre();
    Contexte.Articles[QStringLiteral("1417620422003")] = {QStringLiteral("PATE A TARTINER"), 0.5, 0, 0, 0};

    Contexte.Analyse(Borne, Recu("1417620422003"));

    const std::vector<E::Evenement> attendu = {
        E::T(QStringLiteral("1")),
        E::P(400),
        E::T(QStringLiteral("2") + Defaut + QStringLiteral("PATE A TARTINER")),
        E::T(QStringLiteral("3") + Defaut + QStringLiteral(".50")),
        E::T(QStringLiteral("6") + Defaut),
    };
    EXPECT_EQ(Contexte.Journal, attendu);
    EXPECT_EQ(Contexte.ECodeProduit, QStringLiteral("1417620422003"));
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("PATE A TARTINER"));
    EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral(".50"));
    EXPECT_TRUE(Contexte.EPrixPromo.isEmpty());
    EXPECT_TRUE(Contexte.Historique.isEmpty());
}

TEST_F(PiloteWINDOWSCE, TexteTropCourtRecoitLInvitationSansRecherche)
{
    EcritFichier("[BORNE PRIX]\r\nINVITE TEXTE WINDOWSCE=Scannez votre article\r\n"
                 "COPYRIGHT TEXTE WINDOWSCE=(c) Quillon\r\n");
    Demarre();
    for (const char *recu : {"5", "\t", "A"}) {
        Contexte.Journal.clear();
        Contexte.Analyse(Borne, Recu(recu));
        const std::vector<E::Evenement> attendu = {
            E::T(QStringLiteral("1")),
            E::P(400),
            E::T(QStringLiteral("7") + Defaut + QStringLiteral("Scannez votre article")),
            E::T(QStringLiteral("6") + Defaut + QStringLiteral("(c) Quillon")),
        };
        EXPECT_EQ(Contexte.Journal, attendu) << recu;
    }
    EXPECT_TRUE(Contexte.CodesRecherches.isEmpty());
}

TEST_F(PiloteWINDOWSCE, CodeFaitDesChiffresDuPremierMotAvantTabulation)
{
    Demarre();
    struct Cas {
        QString Recu;
        QString Code;
    };
    const Cas cas[] = {
        {QStringLiteral("1417620422003\t12345\tXYZ"), QStringLiteral("1417620422003")},
        {QStringLiteral("  30-17 62\r\n"), QStringLiteral("301762")},
        {QStringLiteral("\t1417620422003"), QString()},
        {QStringLiteral("ABC\t123"), QString()},
        // 12 digits are completed with their check digit (EAN-13 preference on).
        {QStringLiteral("148638133393\tx"), QStringLiteral("1486381333934")},
        {QStringLiteral("1486381333933"), QStringLiteral("1486381333933")},
        // The word is cut after 255 characters.
        {QString(300, QLatin1Char('7')), QString(255, QLatin1Char('7'))},
        // The character 0 quotes: a TAB after it does not cut the word.
        {QStringLiteral("12") + QChar(0) + QStringLiteral("34\t56"), QStringLiteral("123456")},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(Borne.CodeProduit(c.Recu, Contexte), c.Code) << c.Recu.toStdString();
    }

    Contexte.Preferences.Pref_Norme_EAN13 = false;
    EXPECT_EQ(Borne.CodeProduit(QStringLiteral("148638133393"), Contexte), QStringLiteral("148638133393"));
}

TEST_F(PiloteWINDOWSCE, CodeCompleteRechercheEtAffiche)
{
    Demarre();
    Contexte.Articles[QStringLiteral("1486381333934")] = {QStringLiteral("CRAYON"), 1.2, 0, 0, 0};

    Contexte.Analyse(Borne, Recu("148638133393\t0"));

    EXPECT_EQ(Contexte.CodesRecherches, QStringList{QStringLiteral("1486381333934")});
    EXPECT_EQ(Contexte.ECodeProduit, QStringLiteral("1486381333934"));
    EXPECT_EQ(Contexte.Trames().at(1), QStringLiteral("2") + Defaut + QStringLiteral("CRAYON"));
}

TEST_F(PiloteWINDOWSCE, PrefixeDePrixSuiviDUnSeulBlancAChaqueScan)
{
    EcritFichier("[BORNE PRIX]\r\nPRIX TEXTE WINDOWSCE=Prix :\r\n");
    Demarre();
    Contexte.Articles[QStringLiteral("12345678")] = {QStringLiteral("STYLO"), 2.5, 0, 0, 0};

    for (int scan = 0; scan < 3; ++scan) {
        Contexte.Journal.clear();
        Contexte.Analyse(Borne, Recu("12345678"));
        EXPECT_EQ(Contexte.Trames().at(2), QStringLiteral("3") + Defaut + QStringLiteral("Prix : 2.50")) << scan;
        EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("Prix : 2.50"));
    }
    EXPECT_EQ(Borne.PrixTexte, QStringLiteral("Prix :"));
}

TEST_F(PiloteWINDOWSCE, PromotionEnCoursNEnvoieQueLePrixPromo)
{
    EcritFichier("[BORNE PRIX]\r\nPRIX PROMO TEXTE WINDOWSCE=Promo\r\nPRIX PROMO COULEUR WINDOWSCE=255\r\n"
                 "PRIX PROMO TAILLE POLICE WINDOWSCE=12\r\n");
    Demarre();
    // The clock stands at 2024-03-15 10:30.
    struct Cas {
        const char *Du;
        const char *Au;
        bool EnPromo;
    };
    const Cas cas[] = {
        {"2024-03-01T00:00:00", "2024-03-31T23:59:59", true},
        {"2024-03-15T10:30:00", "2024-03-15T10:30:00", true},  // both bounds inclusive
        {"2024-03-01T00:00:00", "2024-03-15T00:00:00", false}, // ends at today's midnight
        {"2024-03-16T00:00:00", "2024-03-31T00:00:00", false},
    };
    for (const Cas &c : cas) {
        Contexte.Articles[QStringLiteral("12345678")] = {QStringLiteral("SUCRE"), 1.5, DT(c.Du), DT(c.Au), 0.99};
        Contexte.Journal.clear();
        Contexte.Analyse(Borne, Recu("12345678"));
        const QStringList trames = Contexte.Trames();
        ASSERT_EQ(trames.size(), 4) << c.Du;
        EXPECT_EQ(trames.at(2), c.EnPromo ? QStringLiteral("4;0;48;255;16777215;1;Promo .99") : QStringLiteral("3") + Defaut + QStringLiteral("1.50"))
            << c.Du;
        EXPECT_EQ(Contexte.EPrixProduit, QStringLiteral("1.50")) << c.Du;
        EXPECT_EQ(Contexte.EPrixPromo, c.EnPromo ? QStringLiteral("Promo .99") : QString()) << c.Du;
    }

    // Empty promotion dates are never current.
    Contexte.Articles[QStringLiteral("12345678")] = {QStringLiteral("SUCRE"), 1.5, 0, 0, 0.99};
    Contexte.Journal.clear();
    Contexte.Analyse(Borne, Recu("12345678"));
    EXPECT_TRUE(Contexte.Trames().at(2).startsWith(QStringLiteral("3;")));
}

TEST_F(PiloteWINDOWSCE, CodeInconnuVideLeCodeEtAfficheLeTexteRegle)
{
    EcritFichier("[BORNE PRIX]\r\nINCONNU TEXTE WINDOWSCE=Article inconnu; voir caisse\r\n"
                 "INCONNU ALIGNEMENT WINDOWSCE=0\r\n");
    Demarre();
    Contexte.Articles[QStringLiteral("12345678")] = {QStringLiteral("CAFE"), 3.2, DT("2024-01-01"), DT("2024-12-31"), 2.9};
    Contexte.Analyse(Borne, Recu("12345678"));
    Contexte.Journal.clear();

    Contexte.Analyse(Borne, Recu("99999999\tX"));

    const std::vector<E::Evenement> attendu = {
        E::T(QStringLiteral("1")),
        E::P(400),
        E::T(QStringLiteral("5;0;36;0;16777215;0;Article inconnu; voir caisse")),
        E::T(QStringLiteral("6") + Defaut),
    };
    EXPECT_EQ(Contexte.Journal, attendu);
    EXPECT_TRUE(Contexte.ECodeProduit.isEmpty());
    EXPECT_EQ(Contexte.ELibelleProduit, QStringLiteral("Article inconnu; voir caisse"));
    EXPECT_TRUE(Contexte.EPrixProduit.isEmpty());
    EXPECT_TRUE(Contexte.EPrixPromo.isEmpty());

    // Without a digit in the first word the empty code is looked up.
    Contexte.Journal.clear();
    Contexte.Analyse(Borne, Recu("AB\t123"));
    EXPECT_EQ(Contexte.CodesRecherches.last(), QString());
    EXPECT_TRUE(Contexte.Trames().at(1).startsWith(QStringLiteral("5;")));
}

TEST_F(PiloteWINDOWSCE, ErreurDeBaseRemonteApresLEffacement)
{
    Demarre();
    Contexte.ErreurBase = QStringLiteral("base illisible");

    EXPECT_THROW(Contexte.Analyse(Borne, Recu("12345678")), EErreur);

    const std::vector<E::Evenement> attendu = {E::T(QStringLiteral("1")), E::P(400)};
    EXPECT_EQ(Contexte.Journal, attendu);
}

TEST_F(PiloteWINDOWSCE, ParametresParDefautDocumentes)
{
    Demarre();
    const std::pair<const char *, const char *> attendus[] = {
        {"PORT ECOUTE WINDOWSCE", "1234"},
        {"PORT EMISSION WINDOWSCE", "1235"},
        {"LIBELLE POLICE WINDOWSCE", "0"},
        {"LIBELLE TAILLE POLICE WINDOWSCE", "11"},
        {"LIBELLE COULEUR WINDOWSCE", "0"},
        {"LIBELLE COULEUR FOND WINDOWSCE", "16777215"},
        {"LIBELLE ALIGNEMENT WINDOWSCE", "1"},
        {"PRIX POLICE WINDOWSCE", "0"},
        {"PRIX TAILLE POLICE WINDOWSCE", "11"},
        {"PRIX COULEUR WINDOWSCE", "0"},
        {"PRIX COULEUR FOND WINDOWSCE", "16777215"},
        {"PRIX ALIGNEMENT WINDOWSCE", "1"},
        {"PRIX TEXTE WINDOWSCE", ""},
        {"PRIX PROMO POLICE WINDOWSCE", "0"},
        {"PRIX PROMO TAILLE POLICE WINDOWSCE", "11"},
        {"PRIX PROMO COULEUR WINDOWSCE", "0"},
        {"PRIX PROMO COULEUR FOND WINDOWSCE", "16777215"},
        {"PRIX PROMO ALIGNEMENT WINDOWSCE", "1"},
        {"PRIX PROMO TEXTE WINDOWSCE", ""},
        {"INCONNU POLICE WINDOWSCE", "0"},
        {"INCONNU TAILLE POLICE WINDOWSCE", "11"},
        {"INCONNU COULEUR WINDOWSCE", "0"},
        {"INCONNU COULEUR FOND WINDOWSCE", "16777215"},
        {"INCONNU ALIGNEMENT WINDOWSCE", "1"},
        {"INCONNU TEXTE WINDOWSCE", ""},
        {"COPYRIGHT POLICE WINDOWSCE", "0"},
        {"COPYRIGHT TAILLE POLICE WINDOWSCE", "11"},
        {"COPYRIGHT COULEUR WINDOWSCE", "0"},
        {"COPYRIGHT COULEUR FOND WINDOWSCE", "16777215"},
        {"COPYRIGHT ALIGNEMENT WINDOWSCE", "1"},
        {"COPYRIGHT TEXTE WINDOWSCE", ""},
        {"INVITE POLICE WINDOWSCE", "0"},
        {"INVITE TAILLE POLICE WINDOWSCE", "11"},
        {"INVITE COULEUR WINDOWSCE", "0"},
        {"INVITE COULEUR FOND WINDOWSCE", "16777215"},
        {"INVITE ALIGNEMENT WINDOWSCE", "1"},
        {"INVITE TEXTE WINDOWSCE", ""},
    };
    EXPECT_EQ(Borne.PortEcoute, 1234);
    EXPECT_EQ(Borne.PortEmission, 1235);

    // Saved into a new file, the defaults give exactly these lines, in this order.
    Borne.SauveParametre(Fichier());
    QStringList lignes = {QStringLiteral("[BORNE PRIX]")};
    for (const auto &[cle, valeur] : attendus)
        lignes << QString::fromLatin1(cle) + QLatin1Char('=') + QString::fromLatin1(valeur);
    const QStringList ecrites = QString::fromLatin1(LitFichier()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(ecrites.join(QLatin1Char('\n')).toStdString(), lignes.join(QLatin1Char('\n')).toStdString());
}

TEST_F(PiloteWINDOWSCE, ParametresRelusEnGardantLesAutresClesEtSections)
{
    EcritFichier("; fichier du controleur\r\n[COMMUN]\r\nCLE=valeur\r\n[BORNE PRIX]\r\nTYPE DE BORNE=2\r\n"
                 "PORT ECOUTE GEMPSY=4000\r\nPORT ECOUTE WINDOWSCE=7000\r\n[AUTRE]\r\nX=1\r\n");
    TBorneWINDOWSCE ecrite;
    ASSERT_TRUE(Initialise(ecrite, Fichier()));
    EXPECT_EQ(ecrite.PortEcoute, 7000);
    // Every field a distinct value, to catch a key mixed up with another.
    std::int32_t n = 1;
    for (const auto &p : ParametresWINDOWSCE()) {
        if (p.Entier != nullptr)
            p.Entier(ecrite) = n * 101;
        else
            p.Texte(ecrite) = QStringLiteral("Texte %1 ; é").arg(n);
        ++n;
    }
    ecrite.SauveParametre(Fichier());

    TBorneWINDOWSCE lue;
    ASSERT_TRUE(Initialise(lue, Fichier()));
    for (const auto &p : ParametresWINDOWSCE()) {
        if (p.Entier != nullptr)
            EXPECT_EQ(p.Entier(lue), p.Entier(ecrite)) << p.Cle.toStdString();
        else
            EXPECT_EQ(p.Texte(lue), p.Texte(ecrite)) << p.Cle.toStdString();
    }

    const TFichierIni ini(Fichier());
    EXPECT_EQ(ini.LitTexte(QStringLiteral("COMMUN"), QStringLiteral("CLE"), QString()), QStringLiteral("valeur"));
    EXPECT_EQ(ini.LitEntier(QStringLiteral("BORNE PRIX"), QStringLiteral("TYPE DE BORNE"), 0), 2);
    EXPECT_EQ(ini.LitEntier(QStringLiteral("BORNE PRIX"), QStringLiteral("PORT ECOUTE GEMPSY"), 0), 4000);
    EXPECT_EQ(ini.LitEntier(QStringLiteral("AUTRE"), QStringLiteral("X"), 0), 1);
    EXPECT_TRUE(LitFichier().startsWith("; fichier du controleur\r\n"));
}

TEST_F(PiloteWINDOWSCE, ClesAbsentesLuesParDefaut)
{
    EcritFichier("[borne prix]\r\nport ecoute windowsce= 4321 \r\nLIBELLE COULEUR WINDOWSCE=-16777201\r\n");
    Demarre();
    EXPECT_EQ(Borne.PortEcoute, 4321);
    EXPECT_EQ(Borne.PortEmission, 1235);
    EXPECT_EQ(Borne.LibelleCouleur, -16777201);
    EXPECT_EQ(Borne.PrixAlignement, 1);
}

// An integer that does not parse (a letter O for a zero, a blank value) fails
// the initialisation with its line: it never becomes the default.
TEST_F(PiloteWINDOWSCE, EntiersIllisiblesFontEchouerLInitialisation)
{
    for (const QByteArray &ligne : {QByteArray("PORT ECOUTE WINDOWSCE=12O4"), QByteArray("PRIX ALIGNEMENT WINDOWSCE=")}) {
        SCOPED_TRACE(ligne.toStdString());
        EcritFichier("[BORNE PRIX]\r\n" + ligne + "\r\n");
        Contexte.Historique.clear();
        EXPECT_FALSE(Contexte.Initialise(Borne, Fichier()));
        ASSERT_EQ(Contexte.Historique.size(), 1);
        EXPECT_TRUE(Contexte.Historique.at(0).contains(QStringLiteral("\"%1\" dans \"%2\", ligne 2 : ce n'est pas un nombre entier")
                                                           .arg(QString::fromLatin1(ligne.mid(ligne.indexOf('=') + 1)), Fichier())))
            << Contexte.Historique.at(0).toStdString();
    }
}

TEST_F(PiloteWINDOWSCE, ParametresIllisiblesFontEchouerLInitialisation)
{
    ASSERT_TRUE(QDir(Parametres.Dossier.path()).mkdir(QStringLiteral("Quillon_Borne.ini")));

    EXPECT_FALSE(Contexte.Initialise(Borne, Fichier()));
    ASSERT_EQ(Contexte.Historique.size(), 1);
    EXPECT_TRUE(Contexte.Historique.at(0).startsWith(
        QStringLiteral("Une exception est survenue lors de l'initilisation de l'objet BORNE_WINDOWSCE -> ")));
    EXPECT_EQ(Borne.PortEcoute, 1234);

    // A settings dialog's driver writes nothing to any history.
    TBorneWINDOWSCE sansFiche;
    EXPECT_FALSE(Initialise(sansFiche, Fichier()));
    EXPECT_THROW(sansFiche.SauveParametre(Fichier()), EErreur);
}

TEST_F(PiloteWINDOWSCE, TailleHorsTableEnvoieLaTailleParDefautEtLeDitUneFois)
{
    EcritFichier("[BORNE PRIX]\r\nLIBELLE TAILLE POLICE WINDOWSCE=14\r\nCOPYRIGHT TAILLE POLICE WINDOWSCE=-2\r\n");
    ASSERT_TRUE(Contexte.Initialise(Borne, Fichier()));
    const QStringList attendu = {
        QStringLiteral("Taille de police inconnue (14) pour \"LIBELLE TAILLE POLICE WINDOWSCE\" : la borne recevra la taille 36"),
        QStringLiteral("Taille de police inconnue (-2) pour \"COPYRIGHT TAILLE POLICE WINDOWSCE\" : la borne recevra la taille 36"),
    };
    EXPECT_EQ(Contexte.Historique, attendu);
    Contexte.Articles[QStringLiteral("12345678")] = {QStringLiteral("RIZ"), 1, 0, 0, 0};

    Contexte.Analyse(Borne, Recu("12345678"));

    EXPECT_EQ(Contexte.Trames().at(1), QStringLiteral("2;0;36;0;16777215;1;RIZ"));
    EXPECT_EQ(Contexte.Historique.size(), 2);
    // The stored value itself is kept.
    EXPECT_EQ(Borne.LibelleTaille, 14);
    Borne.SauveParametre(Fichier());
    EXPECT_TRUE(LitFichier().contains("LIBELLE TAILLE POLICE WINDOWSCE=14\r\n"));
}

TEST(FabriqueWINDOWSCE, TypeDeuxCreeLePiloteWINDOWSCE)
{
    const std::unique_ptr<TBorne> borne = ModeleBorne(BorneWINDOWSCE)->CreeBorne();
    EXPECT_NE(dynamic_cast<TBorneWINDOWSCE *>(borne.get()), nullptr);
}
} // namespace
