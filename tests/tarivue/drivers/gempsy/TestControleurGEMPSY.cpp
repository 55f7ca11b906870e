// The GEMPSY driver inside the real controller: scans looked up in a real
// article database, frames sent over loopback UDP, the idle schedule of the
// kiosk's empty pings. The controller's clock is one the test moves: each
// answer is played by moving it from one due frame to the next, and those
// steps are the pauses the kiosk was given.

#include "SondeControleur.h"
#include "CodePage.h"
#include "ControleurBorne.h"
#include "HorlogeManuelle.h"
#include "Modeles.h"
#include "OutilArticles.h"
#include "UDataModule.h"
#include "gempsy/__BORNE_GEMPSY.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <chrono>

namespace
{
class ControleurGEMPSY : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dossier.isValid());
        ASSERT_TRUE(Kiosque.bind(QHostAddress::LocalHost, 0));
        const QString dossierFichiers = Dossier.filePath(QStringLiteral("$T"));
        ASSERT_TRUE(QDir().mkpath(dossierFichiers));
        const QString base = QDir(dossierFichiers).filePath(QString::fromLatin1(TDM::FichierBase));
        CreeBase(base);
        EcritArticles(base, {TLigneArticle{QStringLiteral("1400000000011"), QString(), QStringLiteral("Café moulu"), 3.5, {}, {}, {}}});

        // The controller listens on a port free at this moment (0, a port the
        // system would choose, is refused as a setting) and answers the
        // kiosk's socket.
        quint16 ecoute = 0;
        {
            QUdpSocket libre;
            ASSERT_TRUE(libre.bind(QHostAddress::LocalHost, 0));
            ecoute = libre.localPort();
        }
        QFile ini(Dossier.filePath(QStringLiteral("Quillon_Borne.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[BORNE PRIX]\r\nTYPE DE BORNE=0\r\nPORT ECOUTE GEMPSY=" + QByteArray::number(ecoute) + "\r\nPORT EMISSION GEMPSY="
                  + QByteArray::number(Kiosque.localPort()) + "\r\n");
        ini.close();

        Controleur = std::make_unique<TControleurBorne>(DataModule, ModelesBornes(), Horloge);
        QObject::connect(Controleur.get(), &TControleurBorne::ChampsVisuModifies, [this](const TChampsVisu &Recus) { Champs = Recus; });
        ASSERT_TRUE(Controleur->InitialisationOK({QStringLiteral("-DT")}, Dossier.path()));
        Controleur->DemarrerControleur();
        ASSERT_TRUE(Controleur->EstActif());
        ASSERT_NE(dynamic_cast<TBorneGEMPSY *>(TSondeControleur::Borne(*Controleur)), nullptr);
    }

    void TearDown() override
    {
        Controleur.reset();
    }

    // One datagram from the kiosk, its answer played to the end; the frames
    // it was answered with, as the kiosk received them (sending on loopback
    // is synchronous), the steps of the clock noted in Pauses.
    QList<QByteArray> Recoit(const QByteArray &Trame)
    {
        const QString kiosque = QStringLiteral("127.0.0.1");
        TSondeControleur::ReceptionTrame(*Controleur, Trame, kiosque);
        QList<QByteArray> trames;
        const auto releve = [&] {
            while (Kiosque.hasPendingDatagrams())
                trames << Kiosque.receiveDatagram().data();
        };
        releve();
        while (TSondeControleur::ReponseEnCours(*Controleur, kiosque)) {
            const std::optional<std::int64_t> echeance = Horloge.ProchaineEcheanceNs();
            if (!echeance)
                break;
            const std::int64_t pas = *echeance - Horloge.MaintenantNs();
            Pauses.push_back(static_cast<int>(pas / Minuterie::NsParMs));
            Horloge.Avance(std::chrono::nanoseconds(pas));
            releve();
        }
        return trames;
    }

    QTemporaryDir Dossier;
    THorlogeManuelle Horloge;
    TDM DataModule;
    QUdpSocket Kiosque;
    std::unique_ptr<TControleurBorne> Controleur;
    std::vector<int> Pauses;
    TChampsVisu Champs; // as the window was told last
};
} // namespace

TEST_F(ControleurGEMPSY, ScanServiAvecLArticleDeLaBase)
{
    const QList<QByteArray> trames = Recoit("1400000000011\tX");
    ASSERT_EQ(trames.size(), 6);
    EXPECT_EQ(trames[0], QByteArray("\x1F"));
    // clang-format off
    EXPECT_EQ(trames[1], QByteArray("\x1B" "1008D" "Cafe moulu")) << "accented letters leave without their accents";
    EXPECT_EQ(trames[2], QByteArray("\x1B" "1408D" "____________________"));
    EXPECT_EQ(trames[3], QByteArray("\x1B" "2605?" "3.50Eur"));
    EXPECT_EQ(trames[4], QByteArray("\x1B" "1908D" "____________________"));
    EXPECT_EQ(trames[5], QByteArray("\x1B" "1>08D" "ZEPHIR LAB 2008"));
    // clang-format on
    EXPECT_EQ(Pauses, (std::vector<int>{400, 40, 40, 40, 40, 40}));
    EXPECT_EQ(Champs.CodeProduit, QStringLiteral("1400000000011"));
    EXPECT_EQ(Champs.PrixProduit, QStringLiteral("3.50Eur"));
}

TEST_F(ControleurGEMPSY, InvitationTousLesDeuxPingsVides)
{
    // From the start: the 2nd and 4th pings. After a scan: the 3rd, then every second.
    std::vector<int> invitations;
    for (int ping = 1; ping <= 4; ++ping)
        if (!Recoit(QByteArray()).isEmpty())
            invitations.push_back(ping);
    EXPECT_EQ(invitations, (std::vector<int>{2, 4}));

    Recoit("1");
    invitations.clear();
    for (int ping = 1; ping <= 11; ++ping) {
        Pauses.clear();
        const QList<QByteArray> trames = Recoit(QByteArray());
        if (trames.isEmpty())
            continue;
        invitations.push_back(ping);
        // clang-format off
        EXPECT_EQ(trames, (QList<QByteArray>{"\x1F", "\x1B" "1608D" "***BORNE  DE PRIX***", "\x1B" "1808D" "****CODE  BARRE*****",
                                             "\x1B" "1>08D" "ZEPHIR LAB 2008"}));
        // clang-format on
        EXPECT_EQ(Pauses, (std::vector<int>{400, 40, 40, 40}));
    }
    EXPECT_EQ(invitations, (std::vector<int>{3, 5, 7, 9, 11}));
}

TEST_F(ControleurGEMPSY, ErreurDeBaseAbandonneeEtScanSuivantServi)
{
    DataModule.Magasin()->Ferme();
    const QList<QByteArray> trames = Recoit("1400000000011");
    EXPECT_EQ(trames, QList<QByteArray>{"\x1F"}) << "the clear screen went before the lookup failed";
    DataModule.Magasin()->Ouvre();
    EXPECT_EQ(Recoit("1400000000011").size(), 6);
}
