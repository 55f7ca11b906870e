#include "SondeDataModule.h"
#include "SondeControleur.h"
#include "CodePage.h"
#include "ControleurBorne.h"
#include "Erreur.h"
#include "ModelesEssai.h"
#include "HorlogeManuelle.h"
#include "OutilsTarivue.h"
#include "UDataModule.h"
#include "Version.h"
#include "scantech/__BORNE_SCANTECH.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <map>

using namespace std::chrono_literals;

namespace
{
// What the test drivers saw, kept by the test while the controller creates
// and destroys its drivers.
struct TJournalBornes {
    QStringList Trames;
    int Invitations = 0;
    int Crees = 0;
    int Detruits = 0;
};

// A driver that records what it is handed, looks the text up and answers
// "OK " + label or "INCONNU " + code.
class TBorneEssai final : public TBorne
{
public:
    TBorneEssai(TJournalBornes &Journal, int Ecoute, int Emission)
        : FJournal(Journal), FEcoute(Ecoute), FEmission(Emission)
    {
        ++FJournal.Crees;
    }
    ~TBorneEssai() override { ++FJournal.Detruits; }

    bool InitialisationOK(const QString &, QStringList &) override
    {
        PortEcoute = FEcoute;
        PortEmission = FEmission;
        return true;
    }
    void AfficheInvite(TProgrammeReponse &) override { ++FJournal.Invitations; }

protected:
    bool RepondSansRecherche(const QString &TrameRecu, TProgrammeReponse &Reponse) override
    {
        FJournal.Trames << TrameRecu;
        if (TrameRecu != QLatin1String("LENT"))
            return false;
        // A paced answer, as a kiosk that needs time between two frames.
        Reponse.AjouteTrame(QStringLiteral("A"));
        Reponse.AjouteLigne(QStringLiteral("entre A et B"));
        Reponse.AjoutePause(300);
        Reponse.AjouteTrame(QStringLiteral("B"));
        return true;
    }
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &) const override { return TrameRecu; }
    void AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse) override
    {
        Reponse.AjouteTrame(QStringLiteral("OK ") + Article.Libelle);
    }
    void AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse) override
    {
        Reponse.AjouteTrame(QStringLiteral("INCONNU ") + Code);
    }

private:
    TJournalBornes &FJournal;
    int FEcoute;
    int FEmission;
};

// The real SCANTECH driver on ports the test chooses (its own 9000 cannot
// serve a kiosk on the same machine).
class TBorneSCANTECHEssai final : public TBorneSCANTECH
{
public:
    explicit TBorneSCANTECHEssai(int Emission)
        : FEmission(Emission) {}
    bool InitialisationOK(const QString &FichierParametres, QStringList &Historique) override
    {
        TBorneSCANTECH::InitialisationOK(FichierParametres, Historique);
        PortEcoute = 0;
        PortEmission = FEmission;
        return true;
    }

private:
    int FEmission;
};

// The article store failing like a damaged file for the next `Pannes` lookups.
class TMagasinEnPanne final : public IMagasinArticles
{
public:
    explicit TMagasinEnPanne(std::unique_ptr<IMagasinArticles> Vrai)
        : FVrai(std::move(Vrai)) {}
    void Ouvre() override { FVrai->Ouvre(); }
    void Ferme() override
    {
        FVrai->Ferme();
        if (FermetureEnPanne)
            throw EErreur(QStringLiteral("disk I/O error"));
    }
    bool EstOuvert() const override { return FVrai->EstOuvert(); }
    std::optional<TFicheArticle> ChercheParEAN(const QString &Code) override
    {
        Panne();
        return FVrai->ChercheParEAN(Code);
    }
    std::optional<TFicheArticle> ChercheParCodeInterne(const QString &Code) override
    {
        Panne();
        return FVrai->ChercheParCodeInterne(Code);
    }
    int Pannes = 0;
    bool FermetureEnPanne = false;

private:
    void Panne()
    {
        if (Pannes > 0) {
            --Pannes;
            throw EErreur(QStringLiteral("database disk image is malformed"));
        }
    }
    std::unique_ptr<IMagasinArticles> FVrai;
};

// A port free at this moment, other than those in `Exclus`.
quint16 PortLibre(std::initializer_list<quint16> Exclus = {})
{
    for (;;) {
        QUdpSocket s;
        if (!s.bind(QHostAddress::Any, 0))
            return 0;
        const quint16 port = s.localPort();
        if (std::find(Exclus.begin(), Exclus.end(), port) == Exclus.end())
            return port;
    }
}

class ControleurBorne : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDossier.isValid());
        Programme = FDossier.filePath(QStringLiteral("programme"));
        Dossier = Programme + QStringLiteral("/$001");
        ASSERT_TRUE(QDir().mkpath(Dossier));
        {
            TBaseEcriture base(Dossier + QStringLiteral("/QUILLON_FICHIERS.db"));
            base.Execute("INSERT INTO ARTICLE VALUES ('1414260000013', 'I1', 'CAFÉ MOULU 2€', 3.45, NULL, NULL, NULL);"
                         "INSERT INTO ARTICLE VALUES ('12345', 'I2', 'VIS', 0.5, NULL, NULL, NULL);");
        }
        ASSERT_TRUE(Borne.bind(QHostAddress::LocalHost, 0));
        Controleur = std::make_unique<TControleurBorne>(
            Dm,
            ModelesAvec([this](std::uint8_t Type) -> std::unique_ptr<TBorne> {
                if (Type == BorneSCANTECH && ScantechReel)
                    return std::make_unique<TBorneSCANTECHEssai>(Borne.localPort());
                if (Type > BorneWINDOWSCE)
                    return nullptr;
                const auto port = PortsEcoute.find(Type);
                return std::make_unique<TBorneEssai>(Journal, port == PortsEcoute.end() ? 0 : port->second, Borne.localPort());
            }),
            Temps);
        QObject::connect(&Controleur->Historique(), &THistorique::LigneAjoutee, [this](const QString &Ligne) {
            const QString texte = Ligne.section(QLatin1Char('\t'), 1);
            (texte.startsWith(DebutDemarrage) ? Demarrages : Historique) << texte;
        });
    }

    void TearDown() override
    {
        Controleur.reset();
    }

    void EcritFichier(const QString &Chemin, const QByteArray &Octets)
    {
        QFile f(Chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Octets);
    }

    QByteArray LitFichier(const QString &Chemin)
    {
        QFile f(Chemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool Initialise(const QStringList &Arguments = {QStringLiteral("-D001")})
    {
        return Controleur->InitialisationOK(Arguments, Programme);
    }

    void Demarre()
    {
        Controleur->BasculeControleur();
        ASSERT_TRUE(Controleur->EstActif()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
    }

    void EnvoieDeLaBorne(const QByteArray &Octets)
    {
        ASSERT_EQ(Borne.writeDatagram(Octets, QHostAddress::LocalHost, Controleur->PortEcouteActif()), Octets.size());
    }

    // The next datagram the kiosk receives, or an invalid one after a while.
    QNetworkDatagram RecuParLaBorne()
    {
        if (!Attend([this] { return Borne.hasPendingDatagrams(); }))
            return QNetworkDatagram();
        return Borne.receiveDatagram();
    }

    // The addresses of the kiosks heard from, sorted.
    QStringList AdressesDesBornes() const
    {
        QStringList adresses;
        for (const TResumeBorne &b : Controleur->Bornes())
            adresses << b.Adresse;
        adresses.sort();
        return adresses;
    }

    // Lets the controller handle what was sent to it, for the cases where it
    // sends nothing back.
    void LaisseTraiter(int Millisecondes = 200)
    {
        Attend([] { return false; }, Millisecondes);
    }

    QTemporaryDir FDossier;
    QString Programme;
    QString Dossier;
    TDM Dm;
    TBoitesFactices Boites;
    TJournalBornes Journal;
    std::map<std::uint8_t, int> PortsEcoute;
    bool ScantechReel = false;
    QUdpSocket Borne; // the kiosk
    // The paces of the answers and the retries: moved by the test.
    THorlogeManuelle Temps;
    std::unique_ptr<TControleurBorne> Controleur;
    // Texts of the history lines, without their time stamp; the summary line
    // of each start apart (DemarrageEtArret checks it).
    QStringList Historique;
    QStringList Demarrages;
    inline static const QString DebutDemarrage = QStringLiteral("Démarrage du contrôleur de prix : ");
};

TEST_F(ControleurBorne, LigneDeCommande)
{
    struct Cas {
        QStringList Arguments;
        bool Attendu;
        QString Dossier;
        bool Auto, Expert, Debug, Icone;
    };
    const QString d = QStringLiteral("-D001");
    const Cas cas[] = {
        {{d}, true, QStringLiteral("001"), false, false, false, false},
        {{QStringLiteral("-d001")}, true, QStringLiteral("001"), false, false, false, false},
        {{QStringLiteral("-Dxxx"), d}, true, QStringLiteral("001"), false, false, false, false}, // the last one counts
        {{d, QStringLiteral("-D")}, true, QStringLiteral("001"), false, false, false, false},    // an empty one is not taken
        {{QStringLiteral("-a"), QStringLiteral("-E"), QStringLiteral("-Tout"), QStringLiteral("-i"), QStringLiteral("/x"),
          QStringLiteral("-"), d},
         true,
         QStringLiteral("001"),
         true,
         true,
         true,
         true},
        {{}, false, QString(), false, false, false, false},
        {{QStringLiteral("-D")}, false, QString(), false, false, false, false},
        {{QStringLiteral("-E"), QStringLiteral("D001")}, false, QString(), false, true, false, false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        Controleur = std::make_unique<TControleurBorne>(Dm, ModelesAvec([](std::uint8_t) { return nullptr; }));
        TSondeDM::Magasin(Dm).reset();
        Boites.Avertissements.clear();
        EXPECT_EQ(Initialise(c.Arguments), c.Attendu);
        EXPECT_EQ(Controleur->Configuration().CodeDossier, c.Dossier);
        EXPECT_EQ(Controleur->Configuration().DemarrerBornePrixAuto, c.Auto);
        EXPECT_EQ(Controleur->Configuration().ModeExpert, c.Expert);
        EXPECT_EQ(Controleur->Configuration().ModeDebug, c.Debug);
        EXPECT_EQ(Controleur->Configuration().ModeIcone, c.Icone);
        if (c.Attendu) {
            EXPECT_TRUE(Boites.Avertissements.isEmpty());
            EXPECT_EQ(Dm.Chemin_Application, Programme);
            EXPECT_EQ(QDir(Dm.Chemin_Fichiers), QDir(Dossier));
            EXPECT_NE(Dm.Magasin(), nullptr);
        } else {
            EXPECT_EQ(Boites.Avertissements, QStringList{QStringLiteral("Veuillez renseigner le code du dossier -> -DCODE_DOSSIER")});
            EXPECT_EQ(Dm.Magasin(), nullptr); // the database is not opened
        }
    }
}

TEST_F(ControleurBorne, DossierDeBaseLuDansQuillonIni)
{
    const QString base = FDossier.filePath(QStringLiteral("serveur"));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/$002")));
    EcritFichier(Programme + QStringLiteral("/QUILLON.INI"), "[COMMUN]\r\nCHEMIN_SERVEUR=" + base.toUtf8() + "/\r\n");
    ASSERT_TRUE(Initialise({QStringLiteral("-D002")}));
    EXPECT_EQ(Dm.Chemin_Application, base + QLatin1Char('/'));
    EXPECT_EQ(Dm.Chemin_Fichiers, base + QStringLiteral("/$002"));
    EXPECT_EQ(Dm.FichierParametresBorne(), base + QStringLiteral("/Quillon_Borne.ini"));

    // An empty value means the program's folder.
    EcritFichier(Programme + QStringLiteral("/QUILLON.INI"), "[COMMUN]\r\nCHEMIN_SERVEUR=\r\n");
    ASSERT_TRUE(Initialise());
    EXPECT_EQ(Dm.Chemin_Application, Programme);
}

TEST_F(ControleurBorne, DossierIntrouvable)
{
    try {
        Initialise({QStringLiteral("-D999")});
        FAIL() << "pas d'exception";
    } catch (const EErreur &e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("$999"))) << e.what();
        EXPECT_TRUE(e.Message.contains(QStringLiteral("introuvable"))) << e.what();
    }
}

TEST_F(ControleurBorne, ConfigurationLue)
{
    struct Cas {
        QByteArray Contenu;
        std::uint8_t Borne;
        std::uint8_t Recherche;
        int Silence;
    };
    const Cas cas[] = {
        {"", 0, 0, 10},
        {"[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nTYPE RECHERCHE=3\r\nSILENCE BORNE MINUTES=15\r\n", 2, 3, 15},
        {"[borne prix]\r\ntype de borne = 1\r\nsilence borne minutes = 0\r\n", 1, 0, 0},
        {"[BORNE PRIX]\r\nTYPE RECHERCHE=$3\r\nSILENCE BORNE MINUTES=\r\n", 0, 3, 10},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Contenu.toStdString());
        EcritFichier(Programme + QStringLiteral("/Quillon_Borne.ini"), c.Contenu);
        ASSERT_TRUE(Initialise());
        EXPECT_EQ(Controleur->Configuration().TypeDeBorne, c.Borne);
        EXPECT_EQ(Controleur->Configuration().TypeDeRecherche, c.Recherche);
        EXPECT_EQ(Controleur->Configuration().SilenceBorneMinutes, c.Silence);
    }
    QFile::remove(Programme + QStringLiteral("/Quillon_Borne.ini"));
    ASSERT_TRUE(Initialise());
    EXPECT_EQ(Controleur->Configuration().TypeDeBorne, 0);
    EXPECT_EQ(Controleur->Configuration().TypeDeRecherche, 0);
}

// Settings that cannot be what the shop meant: the start is refused with a
// message naming the key and the value, nothing listens, no driver is made,
// and saving the configuration leaves the refused value in the file.
TEST_F(ControleurBorne, ParametresRefusesAuDemarrage)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    const QString dans = QStringLiteral(" dans \"%1\" : ").arg(ini);
    const QString typeBorne = QStringLiteral("le type de borne est 0 (GEMPSY), 1 (SCANTECH) ou 2 (Windows CE)");
    const QString modeRecherche = QStringLiteral("le mode de recherche est compris entre 0 et 3");
    const QString silence = QStringLiteral("le silence d'une borne se compte en minutes entières, de 0 (jamais signalé) à 10080");
    const QString pasUnNombre = QStringLiteral("ce n'est pas un nombre entier (un commentaire va sur sa propre ligne, commençant par \";\")");
    struct Cas {
        QByteArray Contenu;
        QString Message;
    };
    const Cas cas[] = {
        {"TYPE DE BORNE=300", QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut 300") + dans + typeBorne},
        {"TYPE DE BORNE=-1", QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut -1") + dans + typeBorne},
        {"TYPE DE BORNE=3", QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut 3") + dans + typeBorne},
        {"TYPE DE BORNE=258", QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut 258") + dans + typeBorne},
        {"TYPE RECHERCHE=4", QStringLiteral("Le paramètre \"TYPE RECHERCHE\" vaut 4") + dans + modeRecherche},
        {"TYPE RECHERCHE=-1", QStringLiteral("Le paramètre \"TYPE RECHERCHE\" vaut -1") + dans + modeRecherche},
        {"TYPE RECHERCHE=259", QStringLiteral("Le paramètre \"TYPE RECHERCHE\" vaut 259") + dans + modeRecherche},
        {"SILENCE BORNE MINUTES=-1", QStringLiteral("Le paramètre \"SILENCE BORNE MINUTES\" vaut -1") + dans + silence},
        {"SILENCE BORNE MINUTES=dix", QStringLiteral("Le paramètre \"SILENCE BORNE MINUTES\" vaut dix") + dans + silence},
        {"SILENCE BORNE MINUTES=1.5", QStringLiteral("Le paramètre \"SILENCE BORNE MINUTES\" vaut 1.5") + dans + silence},
        {"SILENCE BORNE MINUTES=10081", QStringLiteral("Le paramètre \"SILENCE BORNE MINUTES\" vaut 10081") + dans + silence},
        // Not a number: named with its line, never the default.
        {"TYPE DE BORNE=deux", QStringLiteral("Le paramètre \"TYPE DE BORNE\" vaut \"deux\" dans \"%1\", ligne 2 : ").arg(ini) + pasUnNombre},
        {"TYPE RECHERCHE=1 ; EAN puis code interne",
         QStringLiteral("Le paramètre \"TYPE RECHERCHE\" vaut \"1 ; EAN puis code interne\" dans \"%1\", ligne 2 : ").arg(ini) + pasUnNombre},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Contenu.toStdString());
        EcritFichier(ini, "[BORNE PRIX]\r\n" + c.Contenu + "\r\n");
        Boites.Avertissements.clear();
        const int crees = Journal.Crees;
        ASSERT_TRUE(Initialise());
        Controleur->BasculeControleur();
        EXPECT_FALSE(Controleur->EstActif());
        EXPECT_EQ(Journal.Crees, crees);
        EXPECT_EQ(Boites.Avertissements,
                  QStringList{QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ") + c.Message});
        Controleur->Configuration().EcritParametres(Dm.FichierParametresBorne());
        EXPECT_TRUE(LitFichier(ini).contains(c.Contenu)) << LitFichier(ini).toStdString();
    }
}

// The kiosk types are the values of the controller's table of models, and
// the idle invitation is a property of a model's entry: with a table of one
// model of value 5, 5 is served and 0 refused, naming the table's values.
TEST_F(ControleurBorne, TypesDeBorneEtInvitationDeLaTableDesModeles)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    TModeleBorne modele;
    modele.Valeur = 5;
    modele.Nom = QStringLiteral("ESSAI");
    modele.CreeBorne = [this] { return std::make_unique<TBorneEssai>(Journal, 0, Borne.localPort()); };
    modele.InviteAuRepos = true;
    Controleur = std::make_unique<TControleurBorne>(Dm, TModelesBornes{modele});

    EcritFichier(ini, "[BORNE PRIX]\r\nTYPE DE BORNE=0\r\n");
    ASSERT_TRUE(Initialise());
    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->EstActif());
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].endsWith(QStringLiteral("le type de borne est 5 (ESSAI)"))) << Boites.Avertissements[0].toStdString();

    EcritFichier(ini, "[BORNE PRIX]\r\nTYPE DE BORNE=5\r\n");
    ASSERT_TRUE(Initialise());
    Demarre();
    EXPECT_EQ(Journal.Crees, 1);
    for (int i = 0; i < 2; ++i)
        TSondeControleur::ReceptionTrame(*Controleur, QByteArray(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Journal.Invitations, 1) << "the second empty datagram asks for the invitation";
}

// A port of the driver's settings outside 1 to 65535 is refused at the start,
// never cut to 16 bits nor left to the system to choose.
TEST_F(ControleurBorne, PortsDuPiloteRefusesAuDemarrage)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    struct Cas {
        const char *Cle;
        const char *Valeur;
    };
    const Cas cas[] = {
        {"PORT ECOUTE WINDOWSCE", "70000"},
        {"PORT ECOUTE WINDOWSCE", "0"},
        {"PORT ECOUTE WINDOWSCE", "-5"},
        {"PORT EMISSION WINDOWSCE", "0"},
        {"PORT EMISSION WINDOWSCE", "65536"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Cle + std::string("=") + c.Valeur);
        EcritFichier(ini, QByteArray("[BORNE PRIX]\r\nTYPE DE BORNE=2\r\n") + c.Cle + "=" + c.Valeur + "\r\n");
        Boites.Avertissements.clear();
        TControleurBorne controleur(Dm, ModelesBornes());
        ASSERT_TRUE(controleur.InitialisationOK({QStringLiteral("-D001")}, Programme));
        controleur.BasculeControleur();
        EXPECT_FALSE(controleur.EstActif());
        EXPECT_EQ(Boites.Avertissements,
                  QStringList{QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> Le paramètre \"%1\" vaut %2 "
                                             "dans \"%3\" : un port est compris entre 1 et 65535")
                                  .arg(QLatin1String(c.Cle), QLatin1String(c.Valeur), ini)});
    }
}

// A settings file that exists but cannot be read (here a folder stands in
// its place) stops the initialisation with its name and the reason, instead
// of the defaults.
TEST_F(ControleurBorne, FichierDeParametresIllisible)
{
    for (const QString &fichier : {Programme + QStringLiteral("/QUILLON.INI"), Programme + QStringLiteral("/Quillon_Borne.ini"),
                                   Dossier + QStringLiteral("/PREFERENCES.INI")}) {
        SCOPED_TRACE(fichier.toStdString());
        ASSERT_TRUE(QDir().mkdir(fichier));
        try {
            Initialise();
            ADD_FAILURE() << "pas d'exception";
        } catch (const EErreur &e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Le fichier \"%1\" existe mais ne peut pas être lu : ").arg(fichier)))
                << e.what();
        }
        ASSERT_TRUE(QDir().rmdir(fichier));
    }

    // The driver's settings, read again at each start.
    ASSERT_TRUE(Initialise());
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    ASSERT_TRUE(QDir().mkdir(ini));
    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_EQ(Journal.Crees, 0);
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].startsWith(QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> "
                                                                   "Le fichier \"%1\" existe mais ne peut pas être lu : ")
                                                        .arg(ini)))
        << Boites.Avertissements[0].toStdString();
}

TEST_F(ControleurBorne, PreferencesDuDossier)
{
    EcritFichier(Dossier + QStringLiteral("/PREFERENCES.INI"),
                 "[COMMUN]\r\nNORME_EAN8=0\r\nRADICAL_CODE_PRIX01=21\r\nRADICAL_CODE_POIDS09=28\r\n");
    ASSERT_TRUE(Initialise());
    EXPECT_FALSE(Controleur->Configuration().Preferences.Pref_Norme_EAN8);
    EXPECT_TRUE(Controleur->Configuration().Preferences.Pref_Norme_EAN13);
    EXPECT_EQ(Controleur->Configuration().Preferences.Pref_Radicaux_Code_Prix[0], QStringLiteral("21"));
    EXPECT_EQ(Controleur->Configuration().Preferences.Pref_Radicaux_Code_Poids[8], QStringLiteral("28"));
    QString code = QStringLiteral("1508507");
    EanCalculeDernierDigit(code, Controleur->Configuration().Preferences);
    EXPECT_EQ(code, QStringLiteral("1508507"));
    code = QStringLiteral("148638133393");
    EanCalculeDernierDigit(code, Controleur->Configuration().Preferences);
    EXPECT_EQ(code, QStringLiteral("1486381333934"));
}

// "Appliquer" writes the two keys and nothing else: the drivers' keys stay.
TEST_F(ControleurBorne, AppliquerGardeLesAutresCles)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    EcritFichier(ini, "[BORNE PRIX]\r\nPORT ECOUTE GEMPSY=4000\r\nTYPE DE BORNE=0\r\n");
    ASSERT_TRUE(Initialise());
    Controleur->Appliquer(BorneWINDOWSCE, RechercheEANPuisCodeInterne);
    EXPECT_EQ(LitFichier(ini), QByteArray("[BORNE PRIX]\r\nPORT ECOUTE GEMPSY=4000\r\nTYPE DE BORNE=2\r\nTYPE RECHERCHE=2\r\n\r\n"));
    ASSERT_TRUE(Initialise());
    EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneWINDOWSCE);
    EXPECT_EQ(Controleur->Configuration().TypeDeRecherche, RechercheEANPuisCodeInterne);

    // A value that is not a number, refused at the start, is put right by
    // the choices: they replace it, and the start takes them.
    EcritFichier(ini, "[BORNE PRIX]\r\nPORT ECOUTE GEMPSY=4000\r\nTYPE DE BORNE=SCANTECH\r\nTYPE RECHERCHE=1 ; EAN\r\n");
    ASSERT_TRUE(Initialise());
    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->EstActif());
    Boites.Avertissements.clear();
    Controleur->Appliquer(BorneGEMPSY, RechercheEAN);
    EXPECT_EQ(LitFichier(ini), QByteArray("[BORNE PRIX]\r\nPORT ECOUTE GEMPSY=4000\r\nTYPE DE BORNE=0\r\nTYPE RECHERCHE=0\r\n\r\n"));
    PortsEcoute[BorneGEMPSY] = PortLibre();
    Controleur->BasculeControleur();
    EXPECT_TRUE(Controleur->EstActif()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ControleurBorne, DemarrageEtArret)
{
    ASSERT_TRUE(Initialise());
    Demarre();
    EXPECT_TRUE(Dm.Magasin()->EstOuvert());
    ASSERT_NE(TSondeControleur::Borne(*Controleur), nullptr);
    EXPECT_EQ(Journal.Crees, 1);
    EXPECT_NE(Controleur->PortEcouteActif(), 0);
    // One line tells what runs, for an administrator; then the usual one.
    const QString port = QString::number(Controleur->PortEcouteActif());
    const QString base = QDir::toNativeSeparators(Programme + QStringLiteral("/$001/QUILLON_FICHIERS.db"));
    EXPECT_EQ(Demarrages, QStringList{DebutDemarrage + QStringLiteral("Quillon %1, dossier 001, modèle GEMPSY, recherche 0, port d'écoute %2, "
                                                                      "port des bornes %3, base %4, articles 2, métriques non servies, silence signalé après 10 min, "
                                                                      "EAN13 oui, EAN8 oui, radicaux prix aucun, radicaux poids aucun")
                                                           .arg(QLatin1String(VersionQuillon), port, QString::number(Borne.localPort()), base)});
    EXPECT_EQ(Historique, QStringList{QStringLiteral("Activation UDP OK Port ecoute = ") + port});

    // Each stop says why, and the end of the program once.
    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_FALSE(Dm.Magasin()->EstOuvert());
    EXPECT_EQ(Historique.last(), QStringLiteral("Arrêt du contrôleur de prix : bouton de la fenêtre"));
    Controleur->BasculeControleur();
    ASSERT_TRUE(Controleur->EstActif());
    Controleur->Quitte(QStringLiteral("signal SIGTERM"));
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_EQ(Historique.last(), QStringLiteral("Arrêt du programme : signal SIGTERM"));
    Controleur->Quitte(QStringLiteral("fermeture de la fenêtre"));
    EXPECT_EQ(Historique.last(), QStringLiteral("Arrêt du programme : signal SIGTERM"));
    EXPECT_EQ(TSondeControleur::Borne(*Controleur), nullptr);
    EXPECT_EQ(Journal.Detruits, 2);
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
}

// A stop that fails is told as a stop, not as a start.
TEST_F(ControleurBorne, ArretImpossible)
{
    ASSERT_TRUE(Initialise());
    auto *panne = new TMagasinEnPanne(std::move(TSondeDM::Magasin(Dm)));
    TSondeDM::Magasin(Dm).reset(panne);
    Demarre();
    panne->FermetureEnPanne = true;
    Controleur->BasculeControleur();
    EXPECT_EQ(Boites.Avertissements,
              QStringList{QStringLiteral("Une exception est survenue lors de l'arrêt du contrôleur de prix -> disk I/O error")});
}

// A start that fails shows the start message with the real reason and
// leaves the controller stopped.
TEST_F(ControleurBorne, DemarrageImpossibleAvecLaRaison)
{
    struct Cas {
        const char *Nom;
        std::function<void()> Prepare;
        QString Raison;
    };
    const QString base = Dossier + QStringLiteral("/QUILLON_FICHIERS.db");
    const Cas cas[] = {
        {"absente", [&] { QFile::remove(base); }, QStringLiteral("introuvable")},
        {"corrompue", [&] { EcritFichier(base, QByteArray(2048, 'x')); }, QStringLiteral("file is not a database")},
        {"sans table",
         [&] {
             QFile::remove(base);
             TBaseEcriture(base).Execute("DROP TABLE ARTICLE;");
         },
         QStringLiteral("no such table: ARTICLE")},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        ASSERT_TRUE(Initialise());
        c.Prepare();
        Boites.Avertissements.clear();
        Controleur->BasculeControleur();
        EXPECT_FALSE(Controleur->EstActif());
        ASSERT_EQ(Boites.Avertissements.size(), 1);
        const QString &message = Boites.Avertissements[0];
        EXPECT_TRUE(message.startsWith(QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> ")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.Raison)) << message.toStdString();
    }
}

// One scan from end to end: the real SCANTECH driver, the SQLite article
// table, the frame back over loopback from the listening port in 7-bit text.
TEST_F(ControleurBorne, ScanCompletSurLaBoucleLocale)
{
    ScantechReel = true;
    EcritFichier(Programme + QStringLiteral("/Quillon_Borne.ini"), "[BORNE PRIX]\r\nTYPE DE BORNE=1\r\n");
    ASSERT_TRUE(Initialise());
    Demarre();
    // What the window is told to show.
    TChampsVisu Champs;
    QObject::connect(Controleur.get(), &TControleurBorne::ChampsVisuModifies, [&](const TChampsVisu &Recus) { Champs = Recus; });
    EnvoieDeLaBorne("F1414260000013\r");
    const QNetworkDatagram reponse = RecuParLaBorne();
    ASSERT_TRUE(reponse.isValid());
    // clang-format off
    EXPECT_EQ(reponse.data(), QByteArray("\x1B" "B0\x1B%\x1B.1" "CAFE MOULU 2EUR" "\x03\r\x1B" "B1\x1B.8" "3.45\x03"));
    // clang-format on
    EXPECT_EQ(reponse.senderPort(), Controleur->PortEcouteActif());
    EXPECT_EQ(AdressesDesBornes(), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(Champs.CodeProduit, QStringLiteral("1414260000013"));
    EXPECT_EQ(Champs.LibelleProduit, QStringLiteral("CAFÉ MOULU 2€"));
    EXPECT_EQ(Champs.PrixProduit, QStringLiteral("3.45"));

    EnvoieDeLaBorne("F0000");
    // clang-format off
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("\x1B" "B0\x1B%\x1B.1" "0000" "\x03\r\x1B" "B0\x1B.8" "CODE NON TROUVE\x03"));
    // clang-format on
    // The unknown code is counted beside the base, written at the stop at
    // the latest; the one found is not.
    Controleur->ArreterControleur();
    const std::vector<TCodeInconnu> inconnus = LitCodesInconnus(CheminCodesInconnus(Dossier + QStringLiteral("/QUILLON_FICHIERS.db")));
    ASSERT_EQ(inconnus.size(), 1u);
    EXPECT_EQ(inconnus[0].Code, QStringLiteral("0000"));
    EXPECT_EQ(inconnus[0].Nombre, 1);
}

TEST_F(ControleurBorne, OctetsRecusUnCaractereParOctet)
{
    ASSERT_TRUE(Initialise({QStringLiteral("-D001"), QStringLiteral("-T")}));
    Demarre();
    EnvoieDeLaBorne("A\xE9");
    ASSERT_TRUE(Attend([&] { return !Journal.Trames.isEmpty(); }));
    EXPECT_EQ(Journal.Trames[0], QString(QLatin1Char('A')) + QChar(0xE9));
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("INCONNU A?"));
    EXPECT_TRUE(Historique.contains(QStringLiteral("Trame recu -> A") + QChar(0xE9)));
    EXPECT_TRUE(Historique.contains(QStringLiteral("Emission trame à la borne de prix -> INCONNU A") + QChar(0xE9)));

    // Every byte value reaches the driver as the character of that code.
    QByteArray tous;
    for (int i = 255; i >= 0; --i)
        tous.append(static_cast<char>(i));
    EnvoieDeLaBorne(tous);
    ASSERT_TRUE(Attend([&] { return Journal.Trames.size() == 2; }));
    ASSERT_EQ(Journal.Trames[1].size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Journal.Trames[1][i].unicode(), 255 - i);
    EXPECT_EQ(RecuParLaBorne().data().size(), 8 + 256);
    // The history shows them escaped: no byte of the network acts on it.
    for (const QString &ligne : Historique)
        for (const QChar c : ligne)
            EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) << ligne.toStdString();
    EXPECT_TRUE(Historique.contains(QStringLiteral("Trame recu -> ") + TexteLisible(Journal.Trames[1])));
}

// "-A" with a database locked by another program: no warning box, one
// history line a minute, a retry planned until the start succeeds. A click on
// the button meanwhile is an ordinary start, told in a warning.
TEST_F(ControleurBorne, DemarrageAutomatiqueReessaieUneBaseVerrouillee)
{
    Dm.AttenteVerrouMs = 0; // each locked attempt gives up at once
    ASSERT_TRUE(Initialise({QStringLiteral("-D001"), QStringLiteral("-A")}));
    TBaseEcriture verrou(Dossier + QStringLiteral("/QUILLON_FICHIERS.db"));
    verrou.Execute("BEGIN EXCLUSIVE");
    const QString ligne = QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> La base des articles \"%1\" "
                                         "est verrouillée par un autre programme : database is locked (nouvel essai toutes les 5 secondes)")
                              .arg(Dossier + QStringLiteral("/QUILLON_FICHIERS.db"));

    Controleur->DemarrageAutomatique();
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_TRUE(Controleur->ReessaiEnCours());
    Temps.Avance(30s); // the retry timer tries every 5 seconds
    Controleur->DemarrageAutomatique();
    EXPECT_EQ(Historique, QStringList{ligne});
    Temps.Avance(31s);
    Controleur->DemarrageAutomatique();
    EXPECT_EQ(Historique, (QStringList{ligne, ligne}));
    EXPECT_TRUE(Boites.Avertissements.isEmpty());

    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->ReessaiEnCours());
    ASSERT_EQ(Boites.Avertissements.size(), 1);
    EXPECT_TRUE(Boites.Avertissements[0].contains(QStringLiteral("est verrouillée par un autre programme"))) << Boites.Avertissements[0].toStdString();

    Controleur->DemarrageAutomatique();
    EXPECT_TRUE(Controleur->ReessaiEnCours());
    verrou.Execute("ROLLBACK");
    Temps.Avance(std::chrono::milliseconds(TControleurBorne::DelaiReessaiMs) - 1ms);
    EXPECT_FALSE(Controleur->EstActif()) << "the retry waits its 5 seconds";
    Temps.Avance(1ms);
    EXPECT_TRUE(Controleur->EstActif());
    EXPECT_FALSE(Controleur->ReessaiEnCours());
    EXPECT_TRUE(Historique.last().startsWith(QStringLiteral("Activation UDP OK Port ecoute = ")));
}

// "-A" with its port held by another program: one history line naming the
// holder, a retry every 5 seconds, and the start once the port is free.
TEST_F(ControleurBorne, DemarrageAutomatiqueReessaieUnPortPris)
{
    const quint16 port = PortLibre();
    PortsEcoute[BorneGEMPSY] = port;
    ASSERT_TRUE(Initialise({QStringLiteral("-D001"), QStringLiteral("-A")}));
    auto squatteur = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(squatteur->bind(QHostAddress::LocalHost, port));

    Controleur->DemarrageAutomatique();
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_TRUE(Controleur->ReessaiEnCours());
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    ASSERT_EQ(Historique.size(), 1);
    EXPECT_TRUE(Historique[0].startsWith(QStringLiteral("Une exception est survenue lors du démarrage du contrôleur de prix -> Le programme ")))
        << Historique[0].toStdString();
    EXPECT_TRUE(Historique[0].endsWith(QStringLiteral("tient déjà le port UDP %1 : il doit être arrêté pour que le contrôleur écoute "
                                                      "(nouvel essai toutes les 5 secondes)")
                                           .arg(port)))
        << Historique[0].toStdString();
    Temps.Avance(std::chrono::milliseconds(TControleurBorne::DelaiReessaiMs));
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_EQ(Historique.size(), 1) << "one line a minute";

    squatteur.reset();
    Temps.Avance(std::chrono::milliseconds(TControleurBorne::DelaiReessaiMs));
    EXPECT_TRUE(Controleur->EstActif());
    EXPECT_EQ(Controleur->PortEcouteActif(), port);
    EXPECT_FALSE(Controleur->ReessaiEnCours());
}

// Datagrams longer than 8192 bytes are dropped; the next one is handled.
TEST_F(ControleurBorne, DatagrammesTropLongs)
{
    ASSERT_TRUE(Initialise());
    Demarre();
    EnvoieDeLaBorne(QByteArray(8193, '1'));
    EnvoieDeLaBorne(QByteArray(60000, '2'));
    EnvoieDeLaBorne(QByteArray(8192, '3'));
    // Read in order: the longer ones were dropped before the last one came.
    ASSERT_TRUE(Attend([&] { return !Journal.Trames.isEmpty(); }));
    ASSERT_EQ(Journal.Trames.size(), 1);
    EXPECT_EQ(Journal.Trames[0], QString(8192, QLatin1Char('3')));
}

// A database error that the driver does not catch gives that scan no answer
// and one history line with the reason, at most once a minute for the same
// reason; the next scan is answered.
TEST_F(ControleurBorne, ErreurDeBasePendantUnScan)
{
    ASSERT_TRUE(Initialise());
    auto *panne = new TMagasinEnPanne(std::move(TSondeDM::Magasin(Dm)));
    TSondeDM::Magasin(Dm).reset(panne);
    Demarre();
    const QString ligne = QStringLiteral("Une exception est survenue lors de la recherche de l'article -> database disk image is malformed");
    // Handled at once, as the kiosk service does with a kiosk at rest; what
    // would be answered is sent before this returns.
    const auto scanne = [&] { TSondeControleur::ReceptionTrame(*Controleur, "12345", QStringLiteral("127.0.0.1")); };

    panne->Pannes = 3;
    for (int i = 0; i < 3; ++i)
        scanne();
    EXPECT_EQ(Journal.Trames.size(), 3);
    EXPECT_EQ(Historique.mid(1), QStringList{ligne});

    Temps.Avance(59s);
    panne->Pannes = 1;
    scanne();
    EXPECT_EQ(Historique.mid(1), QStringList{ligne}) << "the same reason within a minute";

    Temps.Avance(2s);
    panne->Pannes = 1;
    scanne();
    EXPECT_EQ(Journal.Trames.size(), 5);
    EXPECT_EQ(Historique.mid(1), (QStringList{ligne, ligne}));
    EXPECT_FALSE(Borne.hasPendingDatagrams());

    EnvoieDeLaBorne("12345");
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("OK VIS"));
    EXPECT_TRUE(Boites.Avertissements.isEmpty());
    EXPECT_EQ(Historique.size(), 3);
}

// Each answer goes to the sender of the datagram being handled.
TEST_F(ControleurBorne, RepondALExpediteurDuDernierDatagramme)
{
    ASSERT_TRUE(Initialise());
    Demarre();
    QUdpSocket autre;
    ASSERT_TRUE(autre.bind(QHostAddress(QStringLiteral("127.0.0.2")), Borne.localPort()));
    ASSERT_EQ(autre.writeDatagram("12345", QHostAddress::LocalHost, Controleur->PortEcouteActif()), 5);
    ASSERT_TRUE(Attend([&] { return autre.hasPendingDatagrams(); }));
    EXPECT_EQ(autre.receiveDatagram().data(), QByteArray("OK VIS"));
    EXPECT_FALSE(Borne.hasPendingDatagrams());

    EnvoieDeLaBorne("1414260000013");
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("OK CAF? MOULU 2?"));
    EXPECT_FALSE(autre.hasPendingDatagrams());
    EXPECT_EQ(AdressesDesBornes(), (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}));
}

// A kiosk on IPv6 (::1) is recorded as such and answered there, from the
// listening port.
TEST_F(ControleurBorne, ReponseABorneIPv6)
{
    ScantechReel = true;
    EcritFichier(Programme + QStringLiteral("/Quillon_Borne.ini"), "[BORNE PRIX]\r\nTYPE DE BORNE=1\r\n");
    QUdpSocket borne6;
    if (!borne6.bind(QHostAddress::LocalHostIPv6, Borne.localPort()))
        GTEST_SKIP() << "pas d'IPv6 sur cette machine";
    ASSERT_TRUE(Initialise());
    Demarre();
    ASSERT_EQ(borne6.writeDatagram("F1414260000013\r", QHostAddress::LocalHostIPv6, Controleur->PortEcouteActif()), 15);
    ASSERT_TRUE(Attend([&] { return borne6.hasPendingDatagrams(); })) << Historique.join(QLatin1Char('\n')).toStdString();
    const QNetworkDatagram reponse = borne6.receiveDatagram();
    // clang-format off
    EXPECT_EQ(reponse.data(), QByteArray("\x1B" "B0\x1B%\x1B.1" "CAFE MOULU 2EUR" "\x03\r\x1B" "B1\x1B.8" "3.45\x03"));
    // clang-format on
    EXPECT_EQ(reponse.senderPort(), Controleur->PortEcouteActif());
    EXPECT_EQ(AdressesDesBornes(), QStringList{QStringLiteral("::1")});
    EXPECT_FALSE(Borne.hasPendingDatagrams()) << "the IPv4 kiosk gets nothing";
}

// An answer that cannot be sent fails without raising: the history tells
// why, and the next kiosk is answered.
TEST_F(ControleurBorne, EnvoiImpossibleDitDansLHistorique)
{
    ASSERT_TRUE(Initialise());
    Demarre();
    TSondeControleur::ReceptionTrame(*Controleur, "12345", QStringLiteral("pas une adresse"));
    ASSERT_EQ(Historique.size(), 2);
    EXPECT_EQ(Historique[1], QStringLiteral("Une exception lors emission trame à la borne de prix -> Adresse de la borne invalide : \"pas une adresse\""));
    EnvoieDeLaBorne("12345");
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("OK VIS"));
}

// A factory without a driver for a valid kiosk type: the controller still
// listens; every datagram is received and ignored, nothing is sent.
TEST_F(ControleurBorne, TypeDeBorneSansPilote)
{
    TControleurBorne controleur(Dm, ModelesAvec([](std::uint8_t) { return nullptr; }));
    QStringList historique;
    QObject::connect(&controleur.Historique(), &THistorique::LigneAjoutee,
                     [&](const QString &Ligne) { historique << Ligne.section(QLatin1Char('\t'), 1); });
    ASSERT_TRUE(controleur.InitialisationOK({QStringLiteral("-D001"), QStringLiteral("-T")}, Programme));
    controleur.BasculeControleur();
    ASSERT_TRUE(controleur.EstActif());
    EXPECT_EQ(TSondeControleur::Borne(controleur), nullptr);
    EXPECT_EQ(historique.value(1), QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(controleur.PortEcouteActif()));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Borne.writeDatagram(QByteArray(), QHostAddress::LocalHost, controleur.PortEcouteActif()), 0);
        ASSERT_EQ(Borne.writeDatagram("1414260000013", QHostAddress::LocalHost, controleur.PortEcouteActif()), 13);
    }
    // The last datagram handled, and whatever it would send sent: received
    // and ignored, nothing tried to send.
    ASSERT_TRUE(Attend([&] { return historique.size() == 5; })) << historique.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(historique.mid(2), QStringList(3, QStringLiteral("Trame recu -> 1414260000013")));
    EXPECT_FALSE(Borne.hasPendingDatagrams());
}

// Each start binds anew: after a change of kiosk type the controller listens
// on the new driver's port; a type without driver keeps the last port.
TEST_F(ControleurBorne, NouveauPortApresChangementDeType)
{
    const quint16 portGempsy = PortLibre();
    const quint16 portScantech = PortLibre({portGempsy});
    PortsEcoute[BorneGEMPSY] = portGempsy;
    PortsEcoute[BorneSCANTECH] = portScantech;
    ASSERT_TRUE(Initialise());

    Demarre();
    EXPECT_EQ(Controleur->PortEcouteActif(), portGempsy);
    Controleur->BasculeControleur();
    Controleur->Appliquer(BorneSCANTECH, RechercheEAN);
    Demarre();
    EXPECT_EQ(Controleur->PortEcouteActif(), portScantech);
    EXPECT_EQ(Historique.last(), QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(portScantech));
    EnvoieDeLaBorne("12345");
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("OK VIS"));

    // A kiosk type outside 0 to 2 is refused, by "Appliquer" and by a start
    // alike; the last port is not reused.
    Controleur->BasculeControleur();
    EXPECT_THROW(Controleur->Appliquer(7, RechercheEAN), EErreur);
    EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneSCANTECH);
    Controleur->Configuration().TypeDeBorne = 7;
    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->EstActif());
}

// A reload (SIGHUP) takes the settings, the preferences and a new base folder
// named by QUILLON.INI, and restarts a running controller on the new kiosk
// type's port; a stopped one stays stopped unless "-A" was given.
TEST_F(ControleurBorne, RechargementDesParametres)
{
    const quint16 portGempsy = PortLibre();
    const quint16 portWindowsCE = PortLibre({portGempsy});
    PortsEcoute[BorneGEMPSY] = portGempsy;
    PortsEcoute[BorneWINDOWSCE] = portWindowsCE;
    ASSERT_TRUE(Initialise());
    Demarre();

    const QString autreBase = FDossier.filePath(QStringLiteral("autre base"));
    ASSERT_TRUE(QDir().mkpath(autreBase + QStringLiteral("/$001")));
    {
        TBaseEcriture base(autreBase + QStringLiteral("/$001/QUILLON_FICHIERS.db"));
        base.Execute("INSERT INTO ARTICLE VALUES ('12345', 'I2', 'VIS INOX', 0.7, NULL, NULL, NULL);");
    }
    EcritFichier(autreBase + QStringLiteral("/Quillon_Borne.ini"), "[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nTYPE RECHERCHE=1\r\n");
    EcritFichier(Programme + QStringLiteral("/QUILLON.INI"), "[COMMUN]\r\nCHEMIN_SERVEUR=" + autreBase.toUtf8() + "\r\n");
    int rechargements = 0;
    QObject::connect(Controleur.get(), &TControleurBorne::ParametresRecharges, [&] { ++rechargements; });

    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_EQ(rechargements, 1);
    EXPECT_TRUE(Controleur->EstActif());
    EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneWINDOWSCE);
    EXPECT_EQ(Controleur->Configuration().TypeDeRecherche, 1);
    EXPECT_EQ(Controleur->PortEcouteActif(), portWindowsCE);
    // The reload's line says what changed.
    EXPECT_EQ(Historique.mid(Historique.size() - 3),
              QStringList({QStringLiteral("Rechargement des paramètres"), QStringLiteral("Activation UDP OK Port ecoute = ") + QString::number(portWindowsCE),
                           QStringLiteral("Paramètres rechargés : modèle GEMPSY -> Windows CE, recherche 0 -> 1, port d'écoute %1 -> %2, base %3 -> %4, "
                                          "articles 2 -> 1")
                               .arg(QString::number(portGempsy), QString::number(portWindowsCE),
                                    QDir::toNativeSeparators(Programme + QStringLiteral("/$001/QUILLON_FICHIERS.db")),
                                    QDir::toNativeSeparators(autreBase + QStringLiteral("/$001/QUILLON_FICHIERS.db")))}));
    TErreursSignalees signalees;
    const std::optional<TFicheArticle> article = Dm
                                                     .RechercheArticle(Controleur->Configuration().TypeDeRecherche, Controleur->Configuration().Preferences,
                                                                       QStringLiteral("I2"), Controleur->Historique(), signalees)
                                                     .Article;
    ASSERT_TRUE(article.has_value());
    EXPECT_EQ(article->Libelle, QStringLiteral("VIS INOX"));

    // Stopped by the operator: the reload leaves it stopped.
    Controleur->BasculeControleur();
    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_TRUE(Boites.Avertissements.isEmpty()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ControleurBorne, RechargementImpossibleDitDansLHistorique)
{
    PortsEcoute[BorneGEMPSY] = PortLibre();
    ASSERT_TRUE(Initialise({QStringLiteral("-D001"), QStringLiteral("-A")}));
    Demarre();
    ASSERT_TRUE(QDir(Dossier).removeRecursively());

    // Refused: the controller goes on as it was, its base gone with the folder.
    EXPECT_FALSE(Controleur->RechargeParametres());
    EXPECT_TRUE(Controleur->EstActif());
    ASSERT_FALSE(Historique.isEmpty());
    EXPECT_TRUE(Historique.last().startsWith(QStringLiteral("Une exception est survenue lors du rechargement des paramètres -> ")))
        << Historique.last().toStdString();
    EXPECT_TRUE(Historique.last().contains(QStringLiteral("$001"))) << Historique.last().toStdString();

    // Once the folder is back, the next reload is taken.
    ASSERT_TRUE(QDir().mkpath(Dossier));
    {
        TBaseEcriture base(Dossier + QStringLiteral("/QUILLON_FICHIERS.db"));
    }
    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_TRUE(Controleur->EstActif());
    EXPECT_TRUE(Historique.value(Historique.size() - 2).startsWith(QStringLiteral("Activation UDP OK"))) << Historique.join(QLatin1Char('\n')).toStdString();
}

// Empty datagrams: the GEMPSY kiosk is shown its invitation on every second
// one from the start, on the third after a scan, then on every second again.
// Other kiosk types never are.
TEST_F(ControleurBorne, InvitationsSurLesDatagrammesVides)
{
    const auto invitationsApres = [&](std::uint8_t type, const std::vector<const char *> &datagrammes) {
        Controleur->Appliquer(type, RechercheEAN);
        Demarre();
        std::vector<int> rangs;
        int vides = 0;
        for (const char *d : datagrammes) {
            const int avant = Journal.Invitations;
            TSondeControleur::ReceptionTrame(*Controleur, QByteArray(d), QStringLiteral("127.0.0.1"));
            vides = *d ? 0 : vides + 1;
            if (Journal.Invitations != avant)
                rangs.push_back(vides);
        }
        Controleur->BasculeControleur();
        return rangs;
    };
    ASSERT_TRUE(Initialise());
    std::vector<const char *> sequence(6, "");
    sequence.push_back("12345");
    sequence.insert(sequence.end(), 11, "");
    EXPECT_EQ(invitationsApres(BorneGEMPSY, sequence), (std::vector<int>{2, 4, 6, 3, 5, 7, 9, 11}));
    EXPECT_EQ(invitationsApres(BorneSCANTECH, sequence), std::vector<int>{});
    EXPECT_EQ(invitationsApres(BorneWINDOWSCE, sequence), std::vector<int>{});
}

// While one kiosk's answer is paced, the others are answered at once; what
// that kiosk sends meanwhile waits and is handled in order afterwards.
TEST_F(ControleurBorne, ChaqueBorneASonRythme)
{
    ASSERT_TRUE(Initialise());
    Demarre();
    QUdpSocket autre;
    ASSERT_TRUE(autre.bind(QHostAddress(QStringLiteral("127.0.0.2")), Borne.localPort()));
    EnvoieDeLaBorne("LENT");
    EnvoieDeLaBorne("12345");
    EnvoieDeLaBorne("1414260000013");
    ASSERT_EQ(RecuParLaBorne().data(), QByteArray("A"));
    ASSERT_EQ(autre.writeDatagram("12345", QHostAddress::LocalHost, Controleur->PortEcouteActif()), 5);
    ASSERT_TRUE(Attend([&] { return autre.hasPendingDatagrams(); }));
    EXPECT_EQ(autre.receiveDatagram().data(), QByteArray("OK VIS"));
    EXPECT_TRUE(TSondeControleur::ReponseEnCours(*Controleur, QStringLiteral("127.0.0.1"))) << "the other kiosk waited for the paced answer";
    Temps.Avance(299ms);
    EXPECT_FALSE(Borne.hasPendingDatagrams());
    EXPECT_EQ(Journal.Trames, (QStringList{QStringLiteral("LENT"), QStringLiteral("12345")}));

    Temps.Avance(1ms);
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("B"));
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("OK VIS"));
    EXPECT_EQ(RecuParLaBorne().data(), QByteArray("OK CAF? MOULU 2?"));
    EXPECT_EQ(Journal.Trames, (QStringList{QStringLiteral("LENT"), QStringLiteral("12345"), QStringLiteral("12345"), QStringLiteral("1414260000013")}));
    // The driver's history line keeps its place between the two frames.
    EXPECT_TRUE(Historique.contains(QStringLiteral("entre A et B")));

    const std::vector<TResumeBorne> bornes = Controleur->Bornes();
    ASSERT_EQ(bornes.size(), 2u);
    EXPECT_EQ(bornes[0].Adresse, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(bornes[0].DernierCode, QStringLiteral("1414260000013"));
    EXPECT_EQ(bornes[0].Reponses, 3);
    EXPECT_EQ(bornes[1].Adresse, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(bornes[1].Reponses, 1);
}

// A stop in the middle of a paced answer: nothing more leaves, the history
// lines its driver wrote are kept.
TEST_F(ControleurBorne, ArretPendantUneReponseRythmee)
{
    ASSERT_TRUE(Initialise());
    Demarre();
    EnvoieDeLaBorne("LENT");
    EnvoieDeLaBorne("12345");
    ASSERT_EQ(RecuParLaBorne().data(), QByteArray("A"));
    Controleur->BasculeControleur();
    EXPECT_FALSE(Controleur->EstActif());
    Temps.Avance(1s);
    EXPECT_EQ(Temps.MinuteriesArmees(), 0);
    LaisseTraiter(20);
    EXPECT_FALSE(Borne.hasPendingDatagrams());
    EXPECT_EQ(Journal.Trames, QStringList{QStringLiteral("LENT")});
    EXPECT_TRUE(Historique.contains(QStringLiteral("entre A et B")));
    EXPECT_FALSE(TSondeControleur::ReponseEnCours(*Controleur, QStringLiteral("127.0.0.1")));
}

// The delay of "SILENCE BORNE MINUTES" reaches the watch of the kiosks, and
// the line names the last code the kiosk scanned.
TEST_F(ControleurBorne, BorneSilencieuseSelonLesParametres)
{
    EcritFichier(Programme + QStringLiteral("/Quillon_Borne.ini"), "[BORNE PRIX]\r\nSILENCE BORNE MINUTES=2\r\n");
    ASSERT_TRUE(Initialise());
    Demarre();
    TSondeControleur::ReceptionTrame(*Controleur, "12345", QStringLiteral("127.0.0.1"));
    TSondeControleur::ReceptionTrame(*Controleur, QByteArray(), QStringLiteral("127.0.0.1"));
    Temps.Avance(2min - 1ms);
    EXPECT_EQ(TSondeControleur::Service(*Controleur).NombreSilencieuses(), 0);
    Temps.Avance(1ms);
    EXPECT_EQ(Historique.last(), QStringLiteral("La borne 127.0.0.1 ne donne plus signe de vie depuis 2 min (dernier code : 12345)"));
    EXPECT_EQ(TSondeControleur::Service(*Controleur).NombreSilencieuses(), 1);
    ASSERT_EQ(Controleur->Bornes().size(), 1u);
    EXPECT_TRUE(Controleur->Bornes()[0].Silencieuse);
}

} // namespace
