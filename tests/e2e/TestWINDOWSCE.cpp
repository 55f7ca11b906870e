// The real controller with a Windows CE kiosk on ports of its own: every scan
// answered by the clear screen, the 400 ms pause, the element commands and the
// closing line; the simulator decodes the commands.

#include "Installation.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{
class WindowsCEE2E : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FBanc.Demarre()); }

    TBancEssai FBanc{TOptionsBanc()
                         .Modele(TModeleE2E::WINDOWSCE)
                         .Cles({{QStringLiteral("PRIX PROMO TEXTE WINDOWSCE"), QStringLiteral("Promo")},
                                {QStringLiteral("PRIX PROMO COULEUR WINDOWSCE"), QStringLiteral("255")},
                                {QStringLiteral("INCONNU TEXTE WINDOWSCE"), QStringLiteral("Article inconnu; voir caisse")},
                                {QStringLiteral("INCONNU ALIGNEMENT WINDOWSCE"), QStringLiteral("0")},
                                {QStringLiteral("COPYRIGHT TEXTE WINDOWSCE"), QStringLiteral("Quillon")},
                                {QStringLiteral("COPYRIGHT TAILLE POLICE WINDOWSCE"), QStringLiteral("0")},
                                {QStringLiteral("INVITE TEXTE WINDOWSCE"), QStringLiteral("Présentez l'article")},
                                {QStringLiteral("INVITE POLICE WINDOWSCE"), QStringLiteral("1")}})
                         .Articles({
                             {QStringLiteral("1417620422003"), {}, QStringLiteral("PATE A TARTINER 400G"), 2.49, {}, {}, {}},
                             {QStringLiteral("1486381333934"), {}, QStringLiteral("SURLIGNEUR"), 0.5, {}, {}, {}},
                             {QStringLiteral("1449820129482"), {}, QStringLiteral("CAFE MOULU 250G"), 3.15, JourIso(-1), JourIso(1) + QStringLiteral(" 23:59:59"), 2.5},
                         })};
    TTarivue &FTarivue = FBanc.Tarivue;
};

TEST_F(WindowsCEE2E, ChaqueScanRecoitSesCommandesApresLaPause)
{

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
        const std::vector<TTrameRecue> trames = FBanc.Envoie(c.Datagramme, nombre);
        std::vector<QByteArray> attendues = {"1"};
        attendues.insert(attendues.end(), c.Affichage.begin(), c.Affichage.end());
        attendues.push_back(copyright);
        ASSERT_EQ(Octets(trames), attendues);
        // The kiosk is given 400 ms to clear its screen before the first command.
        EXPECT_GE(trames[1].Ms - trames[0].Ms, 390) << trames[0].Ms << " puis " << trames[1].Ms;
        EXPECT_EQ(trames[1].PortEmetteur, FBanc.PortEcoute());
    }
    EXPECT_TRUE(FBanc.Borne.Recoit(300).empty());
    EXPECT_EQ(FTarivue.Arrete(), 0) << FTarivue.ErreurStandard().toStdString();
}

// An empty datagram is an idle ping: a Windows CE kiosk gets no invitation.
TEST_F(WindowsCEE2E, AttenteSansInvitation)
{
    for (int n = 0; n < 4; ++n)
        FBanc.Borne.Envoie(QByteArray(), AdresseControleur(), FBanc.PortEcoute());
    EXPECT_TRUE(FBanc.Borne.Recoit(800).empty());
    EXPECT_EQ(Octets(FBanc.Envoie("1417620422003", 4)).back(), QByteArray("6;0;10;0;16777215;1;Quillon"));
    EXPECT_EQ(FTarivue.Arrete(), 0);
}

TEST_F(WindowsCEE2E, SimulateurNommeLesChampsEtRendLEcran)
{
    QProcess simulateur;
    simulateur.start(QStringLiteral(QUILLON_BIN_DIR "/tarivue-simulateur"),
                     {QStringLiteral("--modele"), QStringLiteral("windowsce"), QStringLiteral("--vers"),
                      QStringLiteral("127.0.0.1:%1").arg(FBanc.PortEcoute()), QStringLiteral("--depuis"),
                      QStringLiteral("127.0.0.3:%1").arg(FBanc.PortEmission()), QStringLiteral("--code"),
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
