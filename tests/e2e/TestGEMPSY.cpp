// The real controller with a GEMPSY kiosk: the answer to a scan byte for
// byte, the pauses the kiosk needs measured on arrival, the idle invitation
// on the kiosk's empty pings, and the simulator's drawing of the screen.

#include "ApercuBorne.h"
#include "Installation.h"
#include "Ports.h"
#include "RenduEcran.h"
#include "gempsy/__BORNE_GEMPSY.h"

#include <QDate>
#include <QHostAddress>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{
const QHostAddress Controleur(QStringLiteral("127.0.0.1"));

QByteArray Petite(char Rangee, const QByteArray &Texte)
{
    // clang-format off
    return QByteArray("\x1B" "1") + Rangee + "08D" + Texte;
    // clang-format on
}

const QByteArray Effacement = "\x1F";
const QByteArray Copyright = Petite('>', "ZEPHIR LAB 2008");

QString Jour(int DecalageJours)
{
    return QDate::currentDate().addDays(DecalageJours).toString(QStringLiteral("yyyy-MM-dd"));
}

class GempsyE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The kiosk on another loopback address, on a port of the system's
        // choosing, which becomes the controller's sending port.
        ASSERT_NO_THROW(FBorne.Ouvre(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        FPortEmission = FBorne.PortLocal();
        ASSERT_NE(FPortEcoute, 0);
        FInstallation.EcritParametresBorne(0, {{QStringLiteral("PORT ECOUTE GEMPSY"), QString::number(FPortEcoute)}, {QStringLiteral("PORT EMISSION GEMPSY"), QString::number(FPortEmission)}});
        FInstallation.EcritPreferences();
        FInstallation.CreeBase({
            {QStringLiteral("1417620422003"), QStringLiteral("101"), QStringLiteral("PATE A TARTINER NOISETTES 400G"), 2.49, {}, {}, {}},
            {QStringLiteral("1449820129482"), {}, QStringLiteral("CAFÉ MOULU 250G"), 3.15, Jour(-1), Jour(1), 0.5},
        });
        // The controller, listening on the port reserved for it.
        ASSERT_EQ(FTarivue.Demarre(), FPortEcoute) << FTarivue.ErreurStandard().toStdString();
        FReserve.Libere();
    }

    // A datagram from the kiosk and the frames that answer it; a ping that
    // must bring nothing is given a short wait.
    std::vector<TTrameRecue> Envoie(const QByteArray &Datagramme, int Nombre, int AttenteMs = 10000)
    {
        FBorne.RemetChrono();
        FBorne.Envoie(Datagramme, Controleur, FPortEcoute);
        return FBorne.Recoit(AttenteMs, Nombre);
    }

    bool SansReponse(const QByteArray &Datagramme) { return Envoie(Datagramme, 1, 300).empty(); }

    static std::vector<QByteArray> Octets(const std::vector<TTrameRecue> &Trames)
    {
        std::vector<QByteArray> octets;
        for (const TTrameRecue &t : Trames)
            octets.push_back(t.Octets);
        return octets;
    }

    // The kiosk's pauses, seen from the kiosk: at least 400 ms between the
    // clear screen and the next frame, at least 40 ms between two lines (a
    // loaded machine may take longer, never shorter). Arrival times are whole
    // milliseconds, so a gap may read one millisecond short.
    static void VerifiePauses(const std::vector<TTrameRecue> &Trames)
    {
        ASSERT_GE(Trames.size(), 2u);
        ASSERT_EQ(Trames[0].Octets, Effacement);
        EXPECT_GE(Trames[1].Ms - Trames[0].Ms, 400 - 1);
        for (std::size_t i = 2; i < Trames.size(); ++i)
            EXPECT_GE(Trames[i].Ms - Trames[i - 1].Ms, 40 - 1) << "ligne " << i;
    }

    TPortReserve FReserve;
    const quint16 FPortEcoute = FReserve.Port();
    quint16 FPortEmission = 0;
    TInstallation FInstallation;
    TTarivue FTarivue{FInstallation};
    TBorneSimulee FBorne;
};
} // namespace

TEST_F(GempsyE2E, ScanDUnArticleAvecSesPauses)
{
    const std::vector<TTrameRecue> trames = Envoie("1417620422003\tX", 6);
    EXPECT_EQ(Octets(trames), (std::vector<QByteArray>{Effacement, Petite('0', "PATE A TARTINER NOIS"), Petite('2', "ETTES 400G"),
                                                       // clang-format off
                                                       Petite('4', "____________________"), "\x1B" "2605?" "2.49Eur", Petite('9', "____________________")}));
    // clang-format on
    VerifiePauses(trames);
    // The maker line ends the answer, 40 ms after the last line.
    const std::vector<TTrameRecue> fin = FBorne.Recoit(5000, 1);
    ASSERT_EQ(fin.size(), 1u);
    EXPECT_EQ(fin[0].Octets, Copyright);
    EXPECT_GE(fin[0].Ms - trames.back().Ms, 40 - 1);
    EXPECT_TRUE(FBorne.Recoit(300).empty());
}

TEST_F(GempsyE2E, PromotionEtArticleInconnu)
{
    const std::vector<TTrameRecue> promo = Envoie("1449820129482", 6);
    // clang-format off
    EXPECT_EQ(Octets(promo), (std::vector<QByteArray>{Effacement, Petite('0', "CAFE MOULU 250G"), "\x20" "1508D" "********************",
                                                      "\x20" "2605?" "Promo:.50Eur", "\x20" "1:08D" "********************", Copyright}));
    // clang-format on
    VerifiePauses(promo);

    const std::vector<TTrameRecue> inconnu = Envoie("1234567890128", 4);
    EXPECT_EQ(Octets(inconnu), (std::vector<QByteArray>{Effacement, Petite('6', "*  ARTICLE INCONNU *"), Petite('8', "********************"), Copyright}));
    VerifiePauses(inconnu);
}

TEST_F(GempsyE2E, InvitationToutesLesDeuxAttentes)
{
    const std::vector<QByteArray> invitation{Effacement, Petite('6', "***BORNE  DE PRIX***"), Petite('8', "****CODE  BARRE*****"), Copyright};
    EXPECT_TRUE(SansReponse(QByteArray())) << "the first empty ping is only counted";
    const std::vector<TTrameRecue> trames = Envoie(QByteArray(), 4);
    EXPECT_EQ(Octets(trames), invitation);
    VerifiePauses(trames);

    // After a scan the third ping brings it, then every second one.
    ASSERT_EQ(Envoie("1", 4).size(), 4u);
    EXPECT_TRUE(SansReponse(QByteArray()));
    EXPECT_TRUE(SansReponse(QByteArray()));
    EXPECT_EQ(Octets(Envoie(QByteArray(), 4)), invitation);
    EXPECT_TRUE(SansReponse(QByteArray()));
    EXPECT_EQ(Octets(Envoie(QByteArray(), 4)), invitation);

    EXPECT_EQ(FTarivue.Arrete(), 0) << FTarivue.ErreurStandard().toStdString();
}

TEST_F(GempsyE2E, LeSimulateurDessineLEcranDeLaBorne)
{
    QProcess simulateur;
    simulateur.setProcessChannelMode(QProcess::MergedChannels);
    simulateur.start(QStringLiteral(QUILLON_BIN_DIR "/tarivue-simulateur"),
                     {QStringLiteral("--modele"), QStringLiteral("gempsy"), QStringLiteral("--code"), QStringLiteral("1417620422003"),
                      QStringLiteral("--vers"), QStringLiteral("127.0.0.1:%1").arg(FPortEcoute), QStringLiteral("--depuis"),
                      QStringLiteral("127.0.0.3:%1").arg(FPortEmission), QStringLiteral("--attente"), QStringLiteral("1500")});
    ASSERT_TRUE(simulateur.waitForFinished(20000));
    const QString sortie = QString::fromUtf8(simulateur.readAll());
    EXPECT_EQ(simulateur.exitCode(), 0) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Effacement de l'écran"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Ligne normal, police 8x12, rangée 7, colonne 1 : \"2.49Eur\""))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("|PATE A TARTINER NOIS|  1\n"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("|ZEPHIR LAB 2008     | 15\n"))) << sortie.toStdString();
}

// The picture the simulator saves of what the kiosk shows is the one the
// settings dialog draws for the same settings and article.
TEST(GempsyE2EImage, LeSimulateurEnregistreLEcranQueMontreLeParametrage)
{
    TPortReserve reserveEcoute;
    TPortReserve reserveEmission;
    const quint16 ecoute = reserveEcoute.Port();
    const quint16 emission = reserveEmission.Port();
    ASSERT_NE(ecoute, 0);
    ASSERT_NE(emission, 0);
    TInstallation installation;
    installation.EcritParametresBorne(0, {{QStringLiteral("PORT ECOUTE GEMPSY"), QString::number(ecoute)}, {QStringLiteral("PORT EMISSION GEMPSY"), QString::number(emission)}, {QStringLiteral("LIBELLE POLICE GEMPSY"), QStringLiteral("1")}, {QStringLiteral("PRIX TYPE TEXT GEMPSY"), QStringLiteral("2")}, {QStringLiteral("COPYRIGHT POSITION VERTICAL GEMPSY"), QStringLiteral("16")}});
    installation.EcritPreferences();
    const ApercuBorne::TArticleExemple article = ApercuBorne::ArticleExemple(ApercuBorne::TSituation::Article);
    installation.CreeBase({{QStringLiteral("1470000000017"), {}, article.Libelle, article.PVTTC, {}, {}, {}}});
    TTarivue tarivue(installation);
    ASSERT_EQ(tarivue.Demarre(), ecoute) << tarivue.ErreurStandard().toStdString();

    reserveEcoute.Libere();
    reserveEmission.Libere(); // the simulated kiosk binds it
    QString sortie;
    const QImage image = ImageSimulateur(QStringLiteral("gempsy"), QStringLiteral("1470000000017"), ecoute, emission, sortie);
    ASSERT_FALSE(image.isNull()) << sortie.toStdString();

    TBorneGEMPSY parametrage;
    parametrage.Libelle.Police = 1;
    parametrage.Prix.TypeTexte = 2;
    parametrage.Copyright.PositionV = 16; // half of it below the screen's edge
    const QImage attendue = RenduEcran::ImageDesTrames(*CreeDecodeurGEMPSY(),
                                                       ApercuBorne::Trames(parametrage, ApercuBorne::TSituation::Article));
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), attendue.convertToFormat(QImage::Format_RGB32)) << sortie.toStdString();
    EXPECT_EQ(tarivue.Arrete(), 0);
}
