// A reload (SIGHUP), "--controle" and "Appliquer" never darken the shop: new
// settings are checked whole before anything running is touched, refused
// ones leave the controller answering on those in force, a locked base is
// waited for while the old settings serve.
#include "ControleurBorne.h"
#include "FichierIni.h"
#include "GestionnaireFactice.h"
#include "HorlogeManuelle.h"
#include "LigneDeCommande.h"
#include "ModelesEssai.h"
#include "OutilsTarivue.h"
#include "Ports.h"
#include "ServeurUDP.h"
#include "ServiceSysteme.h"
#include "UDataModule.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A driver with settings of its own in the settings file, as the real ones:
// "PORT ECOUTE ESSAI<type>" and "PORT EMISSION ESSAI<type>". It answers
// "<type> OK <label>" or "<type> INCONNU <code>", so that the kiosk sees
// which driver and which base answered.
class TBorneReglee final : public TBorne
{
public:
    explicit TBorneReglee(std::uint8_t Type)
        : FType(QString::number(Type)) {}

    // As the real drivers: a value that is not a number is told, not read
    // as the default.
    bool InitialisationOK(const QString &FichierParametres, QStringList &Historique) override
    {
        try {
            const TFichierIni ini(FichierParametres);
            PortEcoute = ini.LitEntierStrict(QStringLiteral("BORNE PRIX"), ClePortEcoute(), 0);
            PortEmission = ini.LitEntierStrict(QStringLiteral("BORNE PRIX"), ClePortEmission(), 0);
            return true;
        } catch (const std::exception &e) {
            Historique << QStringLiteral("Une exception est survenue lors de l'initialisation de la borne ESSAI -> ") + MessageDe(e);
            return false;
        }
    }
    QString ClePortEcoute() const override { return QStringLiteral("PORT ECOUTE ESSAI") + FType; }
    QString ClePortEmission() const override { return QStringLiteral("PORT EMISSION ESSAI") + FType; }
    QString CodeProduit(const QString &TrameRecu, const IContexteRecherche &) const override { return TrameRecu; }

protected:
    void AfficheArticle(const TFicheArticle &Article, TProgrammeReponse &Reponse) override
    {
        Reponse.AjouteTrame(FType + QStringLiteral(" OK ") + Article.Libelle);
    }
    void AfficheArticleInconnu(const QString &Code, TProgrammeReponse &Reponse) override
    {
        Reponse.AjouteTrame(FType + QStringLiteral(" INCONNU ") + Code);
    }

private:
    QString FType;
};

std::unique_ptr<TBorne> CreeBorneReglee(std::uint8_t Type)
{
    return Type <= BorneWINDOWSCE ? std::make_unique<TBorneReglee>(Type) : nullptr;
}

// The models with these drivers, whose keys the settings file may hold.
TModelesBornes ModelesReglees()
{
    return ModelesAvec(CreeBorneReglee, [](std::uint8_t Type) {
        return QStringList{QStringLiteral("PORT ECOUTE ESSAI%1").arg(Type), QStringLiteral("PORT EMISSION ESSAI%1").arg(Type)};
    });
}

const QString LigneRefus = QStringLiteral("Une exception est survenue lors du rechargement des paramètres -> ");

class Rechargement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDossier.isValid());
        ASSERT_NE(FPort.Port(), 0);
        ASSERT_NE(FAutrePort.Port(), 0);
        Programme = FDossier.filePath(QStringLiteral("programme"));
        AutreBase = FDossier.filePath(QStringLiteral("autre base"));
        for (const QString &base : {Programme, AutreBase}) {
            ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/$001")));
            TBaseEcriture(base + QStringLiteral("/$001/QUILLON_FICHIERS.db"))
                .Execute(QStringLiteral("INSERT INTO ARTICLE VALUES ('12345', 'I2', '%1', 0.5, NULL, NULL, NULL);")
                             .arg(base == Programme ? QStringLiteral("VIS") : QStringLiteral("VIS INOX")));
        }
        ASSERT_TRUE(Borne.bind(QHostAddress::LocalHost, 0));
        Controleur = std::make_unique<TControleurBorne>(Dm, ModelesReglees(), Temps);
        QObject::connect(&Controleur->Historique(), &THistorique::LigneAjoutee,
                         [this](const QString &Ligne) { Historique << Ligne.section(QLatin1Char('\t'), 1); });
        Parametres(Programme, BorneGEMPSY, FPort.Port());
        ASSERT_TRUE(Controleur->InitialisationOK({QStringLiteral("-D001"), QStringLiteral("-A")}, Programme));
        Controleur->DemarrageAutomatique();
        ASSERT_TRUE(Controleur->EstActif()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
        FPort.Libere();
    }

    void TearDown() override { Controleur.reset(); }

    // The kiosk settings of a suite base folder: the type and the listening
    // port of its driver, which answers this test's kiosk.
    void Parametres(const QString &Base, int Type, int Port, const QByteArray &Autres = {})
    {
        Ecrit(Base + QStringLiteral("/Quillon_Borne.ini"),
              QStringLiteral("[BORNE PRIX]\r\nTYPE DE BORNE=%1\r\nPORT ECOUTE ESSAI%1=%2\r\nPORT EMISSION ESSAI%1=%3\r\n")
                      .arg(Type)
                      .arg(Port)
                      .arg(Borne.localPort())
                      .toUtf8()
                  + Autres);
    }

    static void Ecrit(const QString &Chemin, const QByteArray &Octets)
    {
        QFile f(Chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Chemin.toStdString();
        f.write(Octets);
    }

    // The file's bytes, empty when it cannot be read.
    static QByteArray Lit(const QString &Chemin)
    {
        QFile f(Chemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void Remplace(const QString &Fichier, const std::function<void()> &Mise)
    {
        QFile::remove(Fichier);
        Mise();
    }

    // A scan of the kiosk at the controller's port: the answer, empty when
    // none came.
    QByteArray Scan(const QByteArray &Code = "12345")
    {
        while (Borne.hasPendingDatagrams())
            Borne.receiveDatagram();
        if (Borne.writeDatagram(Code, QHostAddress::LocalHost, Controleur->PortEcouteActif()) != Code.size())
            return {};
        if (!Attend([this] { return Borne.hasPendingDatagrams(); }))
            return {};
        return Borne.receiveDatagram().data();
    }

    QTemporaryDir FDossier;
    TPortReserve FPort;
    TPortReserve FAutrePort;
    QString Programme;
    QString AutreBase;
    // The retry of a locked base moves with it, without waiting.
    THorlogeManuelle Temps{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    TDM Dm;
    TBoitesFactices Boites;
    QUdpSocket Borne; // the kiosk
    std::unique_ptr<TControleurBorne> Controleur;
    QStringList Historique; // texts of the history lines, without their time stamp
};
} // namespace

// Each refused setting leaves the controller serving on the settings in
// force, the history saying which file or key and why; "--controle" refuses
// the same with the same reason. Once the files are right, the reload is
// taken.
TEST_F(Rechargement, ParametresRefusesLeControleurContinue)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    const QString quillon = Programme + QStringLiteral("/QUILLON.INI");
    const QString preferences = Programme + QStringLiteral("/$001/PREFERENCES.INI");
    // The listening port another program holds.
    QUdpSocket squatteur;
    ASSERT_TRUE(squatteur.bind(QHostAddress::Any, FAutrePort.Port()));
    struct Cas {
        const char *Nom;
        std::function<void()> Prepare;
        QStringList Raison;
        // "--controle" binds no port: the running controller holds its own.
        bool VuParLeControle = true;
    };
    // Hand edits a little wrong, each of which would otherwise silently run
    // the default: kiosk type 0 on its port, or a radical that never matches.
    const auto retouche = [&](const QByteArray &Lignes) {
        Ecrit(ini, "[BORNE PRIX]\r\nPORT ECOUTE ESSAI2=" + QByteArray::number(FPort.Port()) + "\r\nPORT EMISSION ESSAI2=" + QByteArray::number(Borne.localPort()) + "\r\n" + Lignes);
    };
    const QString pasUnNombre = QStringLiteral("ce n'est pas un nombre entier");
    const Cas cas[] = {
        {"type de borne en toutes lettres",
         [&] { retouche("TYPE DE BORNE=SCANTECH\r\n"); },
         {QStringLiteral("\"TYPE DE BORNE\" vaut \"SCANTECH\" dans \"%1\", ligne 4 : ").arg(ini) + pasUnNombre}},
        {"type de borne suivi d'un commentaire",
         [&] { retouche("TYPE DE BORNE=1 ; SCANTECH\r\n"); },
         {QStringLiteral("\"TYPE DE BORNE\" vaut \"1 ; SCANTECH\" dans \"%1\", ligne 4 : ").arg(ini) + pasUnNombre}},
        {"port du pilote avec une lettre O",
         [&] {
             Ecrit(ini, "[BORNE PRIX]\r\nTYPE DE BORNE=2\r\nPORT ECOUTE ESSAI2=12O4\r\nPORT EMISSION ESSAI2=" + QByteArray::number(Borne.localPort()) + "\r\n");
         },
         {QStringLiteral("\"PORT ECOUTE ESSAI2\" vaut \"12O4\" dans \"%1\", ligne 3 : ").arg(ini) + pasUnNombre}},
        {"radical de poids avec une lettre",
         [&] {
             Parametres(Programme, BorneWINDOWSCE, FPort.Port());
             Ecrit(preferences, "[COMMUN]\r\nRADICAL_CODE_POIDS02=2B\r\n");
         },
         {QStringLiteral("\"RADICAL_CODE_POIDS02\" vaut \"2B\" dans \"%1\", ligne 2 : un radical s'écrit avec deux chiffres").arg(preferences)}},
        {"norme EAN ni 0 ni 1",
         [&] {
             Parametres(Programme, BorneWINDOWSCE, FPort.Port());
             Ecrit(preferences, "[COMMUN]\r\nNORME_EAN13=2\r\n");
         },
         {QStringLiteral("\"NORME_EAN13\" vaut \"2\" dans \"%1\", ligne 2 : il faut 0 (non) ou 1 (oui)").arg(preferences)}},
        // "--controle" checks the figures' address as the start does.
        {"métriques sur l'adresse d'une autre machine",
         [&] { Parametres(Programme, BorneWINDOWSCE, FPort.Port(), "METRIQUES=192.0.2.1:9120\r\n"); },
         {QStringLiteral("Impossible de servir les métriques sur 192.0.2.1:9120 : l'adresse 192.0.2.1 n'est pas une adresse de cette machine")}},
        {"tube à la place des paramètres de borne",
         [&] { Remplace(ini, [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0); }); },
         {ini, QStringLiteral("c'est un tube (FIFO)")}},
        // A link whose target is gone is no missing file: the defaults
        // would move the shop to another model and port.
        {"lien vers des paramètres de borne absents",
         [&] { Remplace(ini, [&] { ASSERT_TRUE(QFile::link(Programme + QStringLiteral("/ailleurs.ini"), ini)); }); },
         {ini, QStringLiteral("c'est un lien vers \"%1/ailleurs.ini\", qui n'existe pas").arg(Programme)}},
        {"périphérique à la place des préférences",
         [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), preferences)); },
         {preferences, QStringLiteral("c'est un périphérique")}},
        {"type de borne hors limites", [&] { Parametres(Programme, 9, FPort.Port()); }, {QStringLiteral("\"TYPE DE BORNE\" vaut 9"), ini}},
        {"mode de recherche hors limites",
         [&] { Parametres(Programme, BorneWINDOWSCE, FPort.Port(), "TYPE RECHERCHE=7\r\n"); },
         {QStringLiteral("\"TYPE RECHERCHE\" vaut 7")}},
        {"port du pilote hors limites", [&] { Parametres(Programme, BorneWINDOWSCE, 70000); }, {QStringLiteral("PORT ECOUTE ESSAI2"), QStringLiteral("70000")}},
        {"port pris par un autre programme",
         [&] { Parametres(Programme, BorneWINDOWSCE, FAutrePort.Port()); },
         {QStringLiteral("tient déjà le port UDP %1").arg(FAutrePort.Port())},
         false},
        {"silence de borne hors limites",
         [&] { Parametres(Programme, BorneWINDOWSCE, FPort.Port(), "SILENCE BORNE MINUTES=-5\r\n"); },
         {QStringLiteral("\"SILENCE BORNE MINUTES\" vaut -5"), ini}},
        {"dossier à la place des paramètres de borne",
         [&] { Remplace(ini, [&] { QDir().mkdir(ini); }); },
         {ini, QStringLiteral("existe mais ne peut pas être lu")}},
        {"dossier à la place de QUILLON.INI", [&] { QDir().mkdir(quillon); }, {QStringLiteral("QUILLON.INI"), QStringLiteral("existe mais ne peut pas être lu")}},
        {"dossier à la place des préférences", [&] { QDir().mkdir(preferences); }, {QStringLiteral("PREFERENCES.INI")}},
        {"nouvelle base endommagée",
         [&] {
             Ecrit(quillon, "[COMMUN]\r\nCHEMIN_SERVEUR=" + AutreBase.toUtf8() + "\r\n");
             Parametres(AutreBase, BorneWINDOWSCE, FAutrePort.Port());
             Ecrit(AutreBase + QStringLiteral("/$001/QUILLON_FICHIERS.db"), QByteArray(4096, 'x'));
         },
         {QStringLiteral("file is not a database")}},
    };
    const quint16 port = Controleur->PortEcouteActif();
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        c.Prepare();
        // Nothing running is touched by the check.
        const std::optional<QString> refus = Controleur->ControleRechargement();
        EXPECT_EQ(ControleParametres({QStringLiteral("-D001")}, Programme, ModelesReglees()), c.VuParLeControle ? 1 : 0);
        // A start on them is refused too, saying why.
        {
            TDM dm;
            TControleurBorne autre(dm, ModelesReglees(), Temps);
            // A port held is waited for: the history says why.
            QStringList lignes;
            QObject::connect(&autre.Historique(), &THistorique::LigneAjoutee, [&](const QString &Ligne) { lignes << Ligne; });
            QString raison;
            try {
                if (autre.InitialisationOK({QStringLiteral("-D001"), QStringLiteral("-A")}, Programme))
                    autre.DemarrageAutomatique();
                raison = (Boites.Avertissements + lignes).join(QLatin1Char('\n'));
            } catch (const std::exception &e) {
                raison = MessageDe(e);
            }
            EXPECT_FALSE(autre.EstActif());
            for (const QString &r : c.Raison)
                EXPECT_TRUE(raison.contains(r)) << raison.toStdString() << "\nattendu : " << r.toStdString();
            Boites.Avertissements.clear();
        }
        Historique.clear();

        EXPECT_FALSE(Controleur->RechargeParametres());
        EXPECT_TRUE(Controleur->EstActif());
        EXPECT_EQ(Controleur->PortEcouteActif(), port);
        EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneGEMPSY);
        EXPECT_FALSE(Controleur->ReessaiEnCours());
        EXPECT_EQ(Scan(), QByteArray("0 OK VIS"));
        ASSERT_EQ(Historique.size(), 2) << Historique.join(QLatin1Char('\n')).toStdString();
        const QString &ligne = Historique[1];
        EXPECT_TRUE(ligne.startsWith(LigneRefus)) << ligne.toStdString();
        EXPECT_TRUE(ligne.endsWith(QStringLiteral(" (les paramètres en service sont gardés)"))) << ligne.toStdString();
        for (const QString &raison : c.Raison)
            EXPECT_TRUE(ligne.contains(raison)) << ligne.toStdString() << "\nattendu : " << raison.toStdString();
        ASSERT_EQ(refus.has_value(), c.VuParLeControle);
        if (refus) {
            EXPECT_TRUE(ligne.contains(*refus)) << refus->toStdString();
        }

        // Put right again.
        for (const QString &chemin : {ini, quillon, preferences})
            QDir(chemin).removeRecursively();
        for (const QString &chemin : {ini, quillon, preferences})
            QFile::remove(chemin);
        Parametres(Programme, BorneGEMPSY, FPort.Port());
    }
    EXPECT_TRUE(Boites.Avertissements.isEmpty()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();

    // The settings right, the reload is taken: another driver on another
    // port, and "--controle" agrees beforehand.
    squatteur.close();
    Parametres(Programme, BorneWINDOWSCE, FAutrePort.Port());
    EXPECT_EQ(Controleur->ControleRechargement(), std::nullopt);
    EXPECT_EQ(ControleParametres({QStringLiteral("-D001")}, Programme, ModelesReglees()), 0);
    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_EQ(Controleur->PortEcouteActif(), FAutrePort.Port());
    EXPECT_EQ(Scan(), QByteArray("2 OK VIS"));
}

// The settings file deleted while the controller runs: a reload refuses the
// defaults it would give (another model, another port) and keeps serving;
// put back, it is taken again.
TEST_F(Rechargement, ParametresEffacesLeControleurContinue)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    Parametres(Programme, BorneWINDOWSCE, FPort.Port());
    ASSERT_TRUE(Controleur->RechargeParametres());
    const quint16 port = Controleur->PortEcouteActif();
    ASSERT_TRUE(QFile::remove(ini));
    Historique.clear();
    EXPECT_TRUE(Controleur->ControleRechargement().value_or(QString()).contains(QStringLiteral("a disparu depuis sa dernière lecture")));
    EXPECT_FALSE(Controleur->RechargeParametres());
    ASSERT_EQ(Historique.size(), 2) << Historique.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Historique[1].contains(QStringLiteral("Le fichier \"%1\" a disparu depuis sa dernière lecture : remettez-le").arg(ini)))
        << Historique[1].toStdString();
    EXPECT_TRUE(Historique[1].endsWith(QStringLiteral(" (les paramètres en service sont gardés)"))) << Historique[1].toStdString();
    EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneWINDOWSCE);
    EXPECT_EQ(Controleur->PortEcouteActif(), port);
    EXPECT_EQ(Scan(), QByteArray("2 OK VIS"));
    // A second reload refuses it as well: the settings in force came from a file.
    EXPECT_FALSE(Controleur->RechargeParametres());

    Parametres(Programme, BorneWINDOWSCE, FPort.Port());
    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_EQ(Scan(), QByteArray("2 OK VIS"));
}

// Hand edits that change nothing the controller reads: a key no one reads (a
// typo) is a warning at the start and at the reload, naming the nearest
// known key, and makes "--controle" fail, so that the unit's reload never
// signals the controller; a file written by a UTF-8 editor is read as UTF-8.
TEST_F(Rechargement, RetouchesSansEffetSignalees)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    const QString preferences = Programme + QStringLiteral("/$001/PREFERENCES.INI");
    struct Cas {
        const char *Nom;
        QByteArray Lignes;
        QString Avertissement; // empty: none
        QByteArray Preferences = "[COMMUN]\r\nRADICAL_CODE_PRIX01=21\r\n";
    };
    const Cas cas[] = {
        {"clé mal orthographiée", "TYPE DE BORNES=1\r\n",
         QStringLiteral("Avertissement : clé inconnue \"TYPE DE BORNES\" dans la section [BORNE PRIX] de \"%1\", ligne 5 : elle est sans effet ; "
                        "la clé connue la plus proche est \"TYPE DE BORNE\"")
             .arg(ini)},
        {"clé d'un autre pilote mal orthographiée", "PORT ECOUTE WINDOWCE=1234\r\n",
         QStringLiteral("la clé connue la plus proche est \"PORT ECOUTE WINDOWSCE\"")},
        {"clé répétée", "TYPE DE BORNE=1\r\n",
         QStringLiteral("Avertissement : clé répétée \"TYPE DE BORNE\" dans la section [BORNE PRIX] de \"%1\", ligne 5 : elle est sans effet, "
                        "seule celle de la ligne 2 compte")
             .arg(ini)},
        {"section mal orthographiée", "[BORNES PRIX]\r\nTYPE DE BORNE=1\r\n",
         QStringLiteral("Avertissement : section inconnue [BORNES PRIX] dans \"%1\", ligne 5 : ses clés sont sans effet ; "
                        "la section des bornes s'écrit [BORNE PRIX]")
             .arg(ini)},
        {"commentaires accentués en UTF-8", "; Borne pr\xC3\xA8s de l'entr\xC3\xA9\x65, r\xC3\xA9gl\xC3\xA9\x65 \xC3\xA0 la main\r\n", QString()},
        {"commentaires accentués en Windows-1252", "; Borne pr\xE8s de l'entr\xE9\x65\r\n", QString()},
        // PREFERENCES.INI is shared with the suite's other programs: only a
        // near miss of a key Tarivue reads is told, or one of them written
        // twice or outside [COMMUN]; read as missing, a radical never matches.
        {"radical mal orthographié", "",
         QStringLiteral("Avertissement : clé inconnue \"RADICAL_CODE_PRIX1\" dans la section [COMMUN] de \"%1\", ligne 2 : elle est sans effet ; "
                        "la clé connue la plus proche est \"RADICAL_CODE_PRIX01\"")
             .arg(preferences),
         "[COMMUN]\r\nRADICAL_CODE_PRIX1=21\r\n"},
        {"radical répété", "",
         QStringLiteral("Avertissement : clé répétée \"radical_code_prix01\" dans la section [COMMUN] de \"%1\", ligne 3 : elle est sans effet, "
                        "seule celle de la ligne 2 compte")
             .arg(preferences),
         "[COMMUN]\r\nRADICAL_CODE_PRIX01=21\r\nradical_code_prix01=22\r\n"},
        {"préférences sous une section mal orthographiée", "",
         QStringLiteral("Avertissement : clé \"RADICAL_CODE_PRIX01\" hors de la section [COMMUN] dans \"%1\", ligne 2 : elle est sans effet ; "
                        "les préférences vont sous la ligne [COMMUN]")
             .arg(preferences),
         "[COMUN]\r\nRADICAL_CODE_PRIX01=21\r\n"},
        {"préférences avant toute section", "", QStringLiteral("clé \"NORME_EAN8\" hors de la section [COMMUN] dans \"%1\", ligne 1").arg(preferences),
         "NORME_EAN8=0\r\n[COMMUN]\r\nRADICAL_CODE_PRIX01=21\r\n"},
        {"clés d'autres programmes", "", QString(), "[COMMUN]\r\nRADICAL_CODE_PRIX01=21\r\nCHEMIN_EXPORT=/srv/caisse\r\n[CAISSE]\r\nNORME_EAN13=0\r\n"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        Parametres(Programme, BorneWINDOWSCE, FPort.Port(), c.Lignes);
        Ecrit(preferences, c.Preferences);
        QString resume;
        QStringList avertissements;
        EXPECT_EQ(Controleur->ControleRechargement(&resume, &avertissements), std::nullopt);
        EXPECT_EQ(ControleParametres({QStringLiteral("-D001")}, Programme, ModelesReglees()), c.Avertissement.isEmpty() ? 0 : 1);
        EXPECT_EQ(avertissements.size(), c.Avertissement.isEmpty() ? 0 : 1);
        if (!c.Avertissement.isEmpty()) {
            EXPECT_TRUE(avertissements.value(0).contains(c.Avertissement)) << avertissements.value(0).toStdString();
        }
        EXPECT_TRUE(resume.contains(QStringLiteral("modèle Windows CE, recherche 0, port d'écoute %1").arg(FPort.Port()))) << resume.toStdString();

        // A start takes them, and warns.
        {
            TDM dm;
            TControleurBorne autre(dm, ModelesReglees(), Temps);
            QStringList lignes;
            QObject::connect(&autre.Historique(), &THistorique::LigneAjoutee,
                             [&](const QString &Ligne) { lignes << Ligne.section(QLatin1Char('\t'), 1); });
            ASSERT_TRUE(autre.InitialisationOK({QStringLiteral("-D001")}, Programme));
            EXPECT_EQ(autre.Configuration().TypeDeBorne, BorneWINDOWSCE);
            EXPECT_EQ(autre.Configuration().AvertissementsParametres.size() + autre.Configuration().Preferences.Avertissements.size(), c.Avertissement.isEmpty() ? 0 : 1);
        }

        // A reload (a SIGHUP sent by hand) takes them too, and warns.
        Historique.clear();
        EXPECT_TRUE(Controleur->RechargeParametres());
        EXPECT_TRUE(Controleur->EstActif());
        EXPECT_EQ(Scan(), QByteArray("2 OK VIS"));
        const QStringList avertis = Historique.filter(QStringLiteral("Avertissement : "));
        EXPECT_EQ(avertis.size(), c.Avertissement.isEmpty() ? 0 : 1) << Historique.join(QLatin1Char('\n')).toStdString();
        if (!c.Avertissement.isEmpty()) {
            EXPECT_TRUE(avertis.value(0).contains(c.Avertissement)) << avertis.value(0).toStdString();
        }
        EXPECT_TRUE(Historique.last().startsWith(QStringLiteral("Paramètres rechargés : "))) << Historique.last().toStdString();
    }
    EXPECT_TRUE(Boites.Avertissements.isEmpty()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
}

// On the same port, a reload keeps the socket: a scan sent just before it is
// answered after it, by the new driver.
TEST_F(Rechargement, MemePortAucunScanPerdu)
{
    Parametres(Programme, BorneSCANTECH, FPort.Port());
    ASSERT_EQ(Borne.writeDatagram("12345", QHostAddress::LocalHost, Controleur->PortEcouteActif()), 5);
    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_EQ(Controleur->PortEcouteActif(), FPort.Port());
    ASSERT_TRUE(Attend([this] { return Borne.hasPendingDatagrams(); }));
    EXPECT_EQ(Borne.receiveDatagram().data(), QByteArray("1 OK VIS"));
}

// A base locked by another program during a reload: the old settings keep
// serving, the reload is tried again meanwhile (without any warning box) and
// taken once the lock goes, the service manager told the new port.
// "--controle" does not refuse it.
TEST_F(Rechargement, BaseVerrouilleeLeControleurContinuePuisBascule)
{
    TGestionnaireFactice gestionnaire(QFile::encodeName(FDossier.filePath(QStringLiteral("notify"))));
    ASSERT_TRUE(gestionnaire.Lie);
    TServiceSysteme service(*Controleur);
    const QString base = AutreBase + QStringLiteral("/$001/QUILLON_FICHIERS.db");
    Ecrit(Programme + QStringLiteral("/QUILLON.INI"), "[COMMUN]\r\nCHEMIN_SERVEUR=" + AutreBase.toUtf8() + "\r\n");
    Parametres(AutreBase, BorneWINDOWSCE, FAutrePort.Port());
    TBaseEcriture verrou(base);
    verrou.Execute("PRAGMA journal_mode = DELETE");
    verrou.Execute("BEGIN EXCLUSIVE");

    service.RechargeParametres();
    EXPECT_EQ(gestionnaire.Recoit(), QByteArray("RELOADING=1\nSTATUS=Rechargement des param\xC3\xA8tres"));
    EXPECT_EQ(gestionnaire.Recoit(), "READY=1\nSTATUS=Activation UDP OK Port ecoute = " + QByteArray::number(FPort.Port()));
    EXPECT_TRUE(Controleur->ReessaiEnCours());
    EXPECT_EQ(Controleur->PortEcouteActif(), FPort.Port());
    EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneGEMPSY);
    EXPECT_EQ(Scan(), QByteArray("0 OK VIS"));
    ASSERT_FALSE(Historique.isEmpty());
    EXPECT_TRUE(Historique.last().startsWith(LigneRefus)) << Historique.last().toStdString();
    EXPECT_TRUE(Historique.last().contains(QStringLiteral("est verrouillée par un autre programme"))) << Historique.last().toStdString();
    EXPECT_TRUE(Historique.last().contains(QStringLiteral("nouvel essai toutes les 5 secondes"))) << Historique.last().toStdString();
    EXPECT_EQ(Controleur->ControleRechargement(), std::nullopt);

    // A retry that finds the base still locked changes nothing either.
    const auto lignes = Historique.size();
    Temps.Avance(std::chrono::milliseconds(TControleurBorne::DelaiReessaiMs));
    EXPECT_TRUE(Controleur->ReessaiEnCours());
    EXPECT_EQ(Historique.size(), lignes); // once a minute at most
    EXPECT_EQ(Scan(), QByteArray("0 OK VIS"));

    verrou.Execute("ROLLBACK");
    Temps.Avance(std::chrono::milliseconds(TControleurBorne::DelaiReessaiMs - 1));
    EXPECT_EQ(Controleur->PortEcouteActif(), FPort.Port()) << "the retry waits its 5 seconds";
    Temps.Avance(std::chrono::milliseconds(1));
    EXPECT_EQ(Controleur->PortEcouteActif(), FAutrePort.Port());
    EXPECT_FALSE(Controleur->ReessaiEnCours());
    EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneWINDOWSCE);
    EXPECT_EQ(gestionnaire.Recoit(), "READY=1\nSTATUS=Activation UDP OK Port ecoute = " + QByteArray::number(FAutrePort.Port()));
    EXPECT_EQ(Scan(), QByteArray("2 OK VIS INOX"));
    EXPECT_TRUE(Boites.Avertissements.isEmpty()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
}

// "Appliquer" checks the choices with the chosen type's driver settings
// before saving: refused, the choices in force and the file stay, and the
// running controller is untouched; taken, the search mode counts at once and
// the kiosk type at the next start.
TEST_F(Rechargement, AppliquerRefuseGardeLesChoixEnService)
{
    const QString ini = Programme + QStringLiteral("/Quillon_Borne.ini");
    struct Cas {
        const char *Nom;
        std::function<void()> Prepare;
        QString Raison;
    };
    const Cas cas[] = {
        {"port du type choisi hors limites",
         [&] { Parametres(Programme, BorneGEMPSY, FPort.Port(), "PORT ECOUTE ESSAI2=0\r\n"); },
         QStringLiteral("PORT ECOUTE ESSAI2")},
        {"dossier à la place des paramètres de borne", [&] { Remplace(ini, [&] { QDir().mkdir(ini); }); }, QStringLiteral("existe mais ne peut pas être lu")},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.Nom);
        c.Prepare();
        const QByteArray avant = Lit(ini);
        try {
            Controleur->Appliquer(BorneWINDOWSCE, RechercheEANPuisCodeInterne);
            ADD_FAILURE() << "choix pris";
        } catch (const EErreur &e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Les choix ne sont pas appliqués, ceux en service sont gardés -> "))) << e.Message.toStdString();
            EXPECT_TRUE(e.Message.contains(c.Raison)) << e.Message.toStdString();
        }
        EXPECT_EQ(Controleur->Configuration().TypeDeBorne, BorneGEMPSY);
        EXPECT_EQ(Controleur->Configuration().TypeDeRecherche, RechercheEAN);
        EXPECT_EQ(Lit(ini), avant);
        EXPECT_EQ(Scan(), QByteArray("0 OK VIS"));
        QDir(ini).removeRecursively();
    }

    Parametres(Programme, BorneGEMPSY, FPort.Port(), "PORT ECOUTE ESSAI2=4000\r\nPORT EMISSION ESSAI2=4001\r\n");
    Controleur->Appliquer(BorneWINDOWSCE, RechercheCodeInterne);
    EXPECT_EQ(Controleur->Configuration().TypeDeRecherche, RechercheCodeInterne);
    EXPECT_EQ(TFichierIni(ini).LitEntier(QStringLiteral("BORNE PRIX"), QStringLiteral("TYPE DE BORNE"), -1), BorneWINDOWSCE);
    EXPECT_EQ(Scan("I2"), QByteArray("0 OK VIS"));
}

// Socket activation: the controller serves on the socket the service manager
// holds (tarivue@.socket) and never lets it go, so that between two runs no
// other program can take the port. A settings port that is not the socket's
// is refused at the start, at a reload (the controller serving on) and by
// "--controle", saying how to change either.
TEST_F(Rechargement, PriseDuGestionnaireGardeeEntreDeuxDemarrages)
{
    Controleur->ArreterControleur();
    const int prise = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(prise, 0);
    const int non = 0;
    ::setsockopt(prise, IPPROTO_IPV6, IPV6_V6ONLY, &non, sizeof non);
    sockaddr_in6 adresse{};
    adresse.sin6_family = AF_INET6;
    adresse.sin6_addr = in6addr_any;
    ASSERT_EQ(::bind(prise, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse), 0);
    socklen_t taille = sizeof adresse;
    ASSERT_EQ(::getsockname(prise, reinterpret_cast<sockaddr *>(&adresse), &taille), 0);
    const quint16 port = ntohs(adresse.sin6_port);
    TServeurUDP::ImposePrise(prise, QStringLiteral("tarivue@001.socket"));
    struct TLeve {
        int Prise;
        ~TLeve()
        {
            TServeurUDP::LevePrise();
            ::close(Prise);
        }
    } leve{prise};
    const QString raison = QStringLiteral("Le port d'écoute des paramètres (%1) n'est pas celui que systemd tient pour le contrôleur "
                                          "(tarivue@001.socket, port UDP %2) : remettez le port %2 dans les paramètres, ou donnez le port %1 "
                                          "à la prise avec \"systemctl edit tarivue@001.socket\" (lignes \"[Socket]\", \"ListenDatagram=\" "
                                          "puis \"ListenDatagram=%1\") suivi de \"systemctl restart tarivue@001.socket\"")
                               .arg(FPort.Port())
                               .arg(port);

    // The settings' own port: refused, nothing bound there.
    Controleur->DemarrageAutomatique();
    EXPECT_FALSE(Controleur->EstActif());
    EXPECT_TRUE(Boites.Avertissements.join(QLatin1Char('\n')).contains(raison)) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Controleur->ControleRechargement(), std::optional<QString>(raison));
    EXPECT_FALSE(PortUdpOccupe(FPort.Port()));
    Boites.Avertissements.clear();

    // The socket's port: served, and held between a stop and a start.
    Parametres(Programme, BorneGEMPSY, port);
    EXPECT_EQ(Controleur->ControleRechargement(), std::nullopt);
    for (int tour = 0; tour < 2; ++tour) {
        Controleur->DemarrageAutomatique();
        ASSERT_TRUE(Controleur->EstActif()) << Boites.Avertissements.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Controleur->PortEcouteActif(), port);
        EXPECT_EQ(Scan(), QByteArray("0 OK VIS"));
        Controleur->ArreterControleur();
        EXPECT_TRUE(PortUdpOccupe(port)) << "tour " << tour;
    }
    // A scan sent while the controller is stopped waits in the socket.
    ASSERT_EQ(Borne.writeDatagram("12345", QHostAddress::LocalHost, port), 5);
    Controleur->DemarrageAutomatique();
    ASSERT_TRUE(Attend([this] { return Borne.hasPendingDatagrams(); }));
    EXPECT_EQ(Borne.receiveDatagram().data(), QByteArray("0 OK VIS"));

    // A reload to another port: refused, the controller serving on.
    Parametres(Programme, BorneSCANTECH, FPort.Port());
    Historique.clear();
    EXPECT_FALSE(Controleur->RechargeParametres());
    EXPECT_EQ(Historique.filter(LigneRefus + raison + QStringLiteral(" (les paramètres en service sont gardés)")).size(), 1)
        << Historique.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Controleur->PortEcouteActif(), port);
    EXPECT_EQ(Scan(), QByteArray("0 OK VIS"));
    // Another model on the socket's port: taken.
    Parametres(Programme, BorneSCANTECH, port);
    EXPECT_TRUE(Controleur->RechargeParametres());
    EXPECT_EQ(Scan(), QByteArray("1 OK VIS"));
    Controleur->ArreterControleur();
}
