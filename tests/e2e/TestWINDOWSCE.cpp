// The real controller with a Windows CE kiosk on ports of its own: every scan
// answered by the clear screen, the 400 ms pause, the element commands and the
// closing line; the simulator decodes the commands.

#include "ApercuBorne.h"
#include "Installation.h"
#include "Ports.h"
#include "RenduEcran.h"
#include "windowsce/__BORNE_WINDOWSCE.h"

#include <QDate>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{
const QHostAddress Controleur(QStringLiteral("127.0.0.1"));

QString Jour(int DecalageJours)
{
    return QDate::currentDate().addDays(DecalageJours).toString(QStringLiteral("yyyy-MM-dd"));
}

std::vector<QByteArray> Octets(const std::vector<TTrameRecue> &Trames)
{
    std::vector<QByteArray> octets;
    for (const TTrameRecue &t : Trames)
        octets.push_back(t.Octets);
    return octets;
}

class WindowsCEE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The kiosk on another loopback address, on a port of the system's
        // choosing, which becomes the controller's sending port.
        ASSERT_NO_THROW(FBorne.Ouvre(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        FPortEmission = FBorne.PortLocal();
        ASSERT_NE(FPortEcoute, 0);
        FInstallation.EcritParametresBorne(
            2, {{QStringLiteral("PORT ECOUTE WINDOWSCE"), QString::number(FPortEcoute)}, {QStringLiteral("PORT EMISSION WINDOWSCE"), QString::number(FPortEmission)}, {QStringLiteral("PRIX PROMO TEXTE WINDOWSCE"), QStringLiteral("Promo")}, {QStringLiteral("PRIX PROMO COULEUR WINDOWSCE"), QStringLiteral("255")}, {QStringLiteral("INCONNU TEXTE WINDOWSCE"), QStringLiteral("Article inconnu; voir caisse")}, {QStringLiteral("INCONNU ALIGNEMENT WINDOWSCE"), QStringLiteral("0")}, {QStringLiteral("COPYRIGHT TEXTE WINDOWSCE"), QStringLiteral("Quillon")}, {QStringLiteral("COPYRIGHT TAILLE POLICE WINDOWSCE"), QStringLiteral("0")}, {QStringLiteral("INVITE TEXTE WINDOWSCE"), QStringLiteral("Présentez l'article")}, {QStringLiteral("INVITE POLICE WINDOWSCE"), QStringLiteral("1")}});
        FInstallation.EcritPreferences();
        FInstallation.CreeBase({
            {QStringLiteral("1417620422003"), {}, QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}},
            {QStringLiteral("1486381333934"), {}, QStringLiteral("SURLIGNEUR"), 0.5, {}, {}, {}},
            {QStringLiteral("1449820129482"), {}, QStringLiteral("CAFE MOULU 250G"), 3.15, Jour(-1), Jour(1) + QStringLiteral(" 23:59:59"), 2.5},
        });
    }

    // The controller, listening on the port reserved for it.
    void Demarre()
    {
        ASSERT_EQ(FTarivue.Demarre(), FPortEcoute) << FTarivue.ErreurStandard().toStdString();
        FReserve.Libere();
    }

    std::vector<TTrameRecue> Scan(TBorneSimulee &Borne, const QByteArray &Datagramme, int Nombre)
    {
        Borne.RemetChrono();
        Borne.Envoie(Datagramme, Controleur, FPortEcoute);
        return Borne.Recoit(10000, Nombre);
    }

    TPortReserve FReserve;
    const quint16 FPortEcoute = FReserve.Port();
    quint16 FPortEmission = 0;
    TBorneSimulee FBorne;
    TInstallation FInstallation;
    TTarivue FTarivue{FInstallation};
};

TEST_F(WindowsCEE2E, ChaqueScanRecoitSesCommandesApresLaPause)
{
    ASSERT_NO_FATAL_FAILURE(Demarre());
    TBorneSimulee &borne = FBorne;

    const QByteArray copyright = "6;0;10;0;16777215;1;Quillon";
    const struct {
        const char *Cas;
        QByteArray Datagramme;
        std::vector<QByteArray> Affichage; // after "1", before the closing line
    } cas[] = {
        {"article", "1417620422003\t", {"2;0;36;0;16777215;1;PATE A TARTINER 400G", "3;0;36;0;16777215;1;2.49"}},
        {"mot apres TAB ignore", "1417620422003\t999\tX", {"2;0;36;0;16777215;1;PATE A TARTINER 400G", "3;0;36;0;16777215;1;2.49"}},
        {"12 chiffres completes", "148638133393\t", {"2;0;36;0;16777215;1;SURLIGNEUR", "3;0;36;0;16777215;1;.50"}},
        {"promotion en cours", "1449820129482", {"2;0;36;0;16777215;1;CAFE MOULU 250G", "4;0;36;255;16777215;1;Promo 2.50"}},
        {"code inconnu", "1234567890128\t", {"5;0;36;0;16777215;0;Article inconnu; voir caisse"}},
        {"un caractere", "A", {"7;1;36;0;16777215;1;Presentez l'article"}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.Cas);
        const int nombre = static_cast<int>(c.Affichage.size()) + 2;
        const std::vector<TTrameRecue> trames = Scan(borne, c.Datagramme, nombre);
        std::vector<QByteArray> attendues = {"1"};
        attendues.insert(attendues.end(), c.Affichage.begin(), c.Affichage.end());
        attendues.push_back(copyright);
        ASSERT_EQ(Octets(trames), attendues);
        // The kiosk is given 400 ms to clear its screen before the first command.
        EXPECT_GE(trames[1].Ms - trames[0].Ms, 390) << trames[0].Ms << " puis " << trames[1].Ms;
        EXPECT_EQ(trames[1].PortEmetteur, FPortEcoute);
    }
    EXPECT_TRUE(borne.Recoit(300).empty());
    EXPECT_EQ(FTarivue.Arrete(), 0) << FTarivue.ErreurStandard().toStdString();
}

// An empty datagram is an idle ping: a Windows CE kiosk gets no invitation.
TEST_F(WindowsCEE2E, AttenteSansInvitation)
{
    ASSERT_NO_FATAL_FAILURE(Demarre());
    TBorneSimulee &borne = FBorne;
    for (int n = 0; n < 4; ++n)
        borne.Envoie(QByteArray(), Controleur, FPortEcoute);
    EXPECT_TRUE(borne.Recoit(800).empty());
    EXPECT_EQ(Octets(Scan(borne, "1417620422003", 4)).back(), QByteArray("6;0;10;0;16777215;1;Quillon"));
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

TEST_F(WindowsCEE2E, SimulateurNommeLesChampsEtRendLEcran)
{
    ASSERT_NO_FATAL_FAILURE(Demarre());
    QProcess simulateur;
    simulateur.start(QStringLiteral(QUILLON_BIN_DIR "/tarivue-simulateur"),
                     {QStringLiteral("--modele"), QStringLiteral("windowsce"), QStringLiteral("--vers"),
                      QStringLiteral("127.0.0.1:%1").arg(FPortEcoute), QStringLiteral("--depuis"),
                      QStringLiteral("127.0.0.3:%1").arg(FPortEmission), QStringLiteral("--code"),
                      QStringLiteral("1449820129482"), QStringLiteral("--attente"), QStringLiteral("3000")});
    ASSERT_TRUE(simulateur.waitForFinished(30000));
    const QString sortie = QString::fromUtf8(simulateur.readAllStandardOutput());
    const std::string trace = sortie.toStdString();
    EXPECT_EQ(simulateur.exitCode(), 0) << trace;
    EXPECT_TRUE(sortie.contains(QStringLiteral("  Effacement de l'écran\n"))) << trace;
    EXPECT_TRUE(sortie.contains(QStringLiteral("  Commande 4 (Prix promo) : police 0 (Arial), taille 36, couleur 255 (#FF0000), "
                                               "fond 16777215 (#FFFFFF), alignement 1 (Centre), texte \"Promo 2.50\"\n")))
        << trace;
    EXPECT_TRUE(sortie.endsWith(QStringLiteral("Écran de la borne :\n  [Libellé] CAFE MOULU 250G\n  [Prix promo] Promo 2.50\n"
                                               "  [Copyright] Quillon\n4 trame(s) reçue(s) en 3000 ms d'attente.\n")))
        << trace;
    // The times printed show the pause between the clear screen and the label.
    const QRegularExpression heure(QStringLiteral("\\[ *(\\d+) ms\\]"));
    std::vector<int> heures;
    for (auto it = heure.globalMatch(sortie); it.hasNext();)
        heures.push_back(it.next().captured(1).toInt());
    ASSERT_EQ(heures.size(), 4u) << trace;
    EXPECT_GE(heures[1] - heures[0], 390) << trace;
    EXPECT_EQ(FTarivue.Arrete(), 0);
}
} // namespace

// The picture the simulator saves of what the kiosk shows is the one the
// settings dialog draws for the same settings and article.
TEST(WindowsCEE2EImage, LeSimulateurEnregistreLEcranQueMontreLeParametrage)
{
    TPortReserve reserveEcoute;
    TPortReserve reserveEmission;
    const quint16 ecoute = reserveEcoute.Port();
    const quint16 emission = reserveEmission.Port();
    ASSERT_NE(ecoute, 0);
    ASSERT_NE(emission, 0);
    TInstallation installation;
    installation.EcritParametresBorne(2, {{QStringLiteral("PORT ECOUTE WINDOWSCE"), QString::number(ecoute)}, {QStringLiteral("PORT EMISSION WINDOWSCE"), QString::number(emission)}, {QStringLiteral("LIBELLE COULEUR FOND WINDOWSCE"), QStringLiteral("8388608")}, {QStringLiteral("LIBELLE COULEUR WINDOWSCE"), QStringLiteral("16777215")}, {QStringLiteral("PRIX TAILLE POLICE WINDOWSCE"), QStringLiteral("13")}, {QStringLiteral("PRIX ALIGNEMENT WINDOWSCE"), QStringLiteral("2")}, {QStringLiteral("COPYRIGHT TEXTE WINDOWSCE"), QStringLiteral("Quillon")}});
    installation.EcritPreferences();
    const ApercuBorne::TArticleExemple article = ApercuBorne::ArticleExemple(ApercuBorne::TSituation::Article);
    installation.CreeBase({{QStringLiteral("1470000000017"), {}, article.Libelle, article.PVTTC, {}, {}, {}}});
    TTarivue tarivue(installation);
    ASSERT_EQ(tarivue.Demarre(), ecoute) << tarivue.ErreurStandard().toStdString();

    reserveEcoute.Libere();
    reserveEmission.Libere(); // the simulated kiosk binds it
    QString sortie;
    const QImage image = ImageSimulateur(QStringLiteral("windowsce"), QStringLiteral("1470000000017"), ecoute, emission, sortie);
    ASSERT_FALSE(image.isNull()) << sortie.toStdString();

    TBorneWINDOWSCE parametrage;
    parametrage.LibelleCouleurFond = 8388608;
    parametrage.LibelleCouleur = 16777215;
    parametrage.PrixTaille = 13;
    parametrage.PrixAlignement = 2;
    parametrage.CopyrightTexte = QStringLiteral("Quillon");
    const QImage attendue = RenduEcran::ImageDesTrames(*CreeDecodeurWINDOWSCE(),
                                                       ApercuBorne::Trames(parametrage, ApercuBorne::TSituation::Article));
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), attendue.convertToFormat(QImage::Format_RGB32)) << sortie.toStdString();
    EXPECT_EQ(tarivue.Arrete(), 0);
}
