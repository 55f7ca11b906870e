#include "SondeProgrammeReponse.h"
#include "ProgrammeReponse.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr std::int64_t Ms = 1000000;
using E = TProgrammeReponse::TEtape;

// What was played, each step with the instant (ms) it was played at.
struct TJoue {
    std::int64_t A;
    QString Texte;
    bool operator==(const TJoue &) const = default;
};

// Plays the schedule as a timer would, every due instant plus `Retard` ms.
std::vector<TJoue> JoueTout(TProgrammeReponse &Programme, std::int64_t Depart, std::int64_t Retard = 0)
{
    std::vector<TJoue> joue;
    std::int64_t maintenant = Depart * Ms;
    for (int garde = 0; garde < 1000; ++garde) {
        const std::int64_t echeance =
            Programme.Joue(maintenant, [&](const E &Etape) { joue.push_back({maintenant / Ms, Etape.Texte}); });
        if (echeance < 0)
            break;
        maintenant = echeance + Retard * Ms;
    }
    return joue;
}

// A GEMPSY answer: clear screen, pause, two lines with their pauses.
TProgrammeReponse ReponseGEMPSY()
{
    TProgrammeReponse p;
    p.AjouteTrame(QStringLiteral("efface"));
    p.AjoutePause(400);
    p.AjouteTrame(QStringLiteral("ligne 1"));
    p.AjoutePause(40);
    p.AjouteLigne(QStringLiteral("erreur"));
    p.AjouteTrame(QStringLiteral("ligne 2"));
    p.AjoutePause(40);
    return p;
}

TEST(ProgrammeReponse, TramesDansLOrdreChacuneApresSaPause)
{
    TProgrammeReponse p = ReponseGEMPSY();
    EXPECT_EQ(JoueTout(p, 1000), (std::vector<TJoue>{{1000, QStringLiteral("efface")}, {1400, QStringLiteral("ligne 1")}, {1440, QStringLiteral("erreur")}, {1440, QStringLiteral("ligne 2")}}));
    EXPECT_TRUE(TSondeProgrammeReponse::Termine(p));
}

// A late timer delays what follows: every pause still counts from when the
// frame before it actually left.
TEST(ProgrammeReponse, UnMinuteurEnRetardNeRaccourcitPasLaPauseSuivante)
{
    TProgrammeReponse p = ReponseGEMPSY();
    const std::vector<TJoue> joue = JoueTout(p, 0, 7);
    ASSERT_EQ(joue.size(), 4u);
    EXPECT_EQ(joue[1].A - joue[0].A, 407);
    EXPECT_EQ(joue[3].A - joue[1].A, 47);
}

TEST(ProgrammeReponse, RienAvantSonHeureEtLaDernierePauseTientLaReponseOuverte)
{
    TProgrammeReponse p = ReponseGEMPSY();
    std::vector<QString> joue;
    const auto action = [&](const E &Etape) { joue.push_back(Etape.Texte); };
    EXPECT_EQ(p.Joue(0, action), 400 * Ms);
    EXPECT_EQ(p.Joue(399 * Ms, action), 400 * Ms) << "early call";
    EXPECT_EQ(joue.size(), 1u);
    EXPECT_EQ(p.Joue(400 * Ms, action), 440 * Ms);
    EXPECT_EQ(p.Joue(440 * Ms, action), 480 * Ms);
    EXPECT_EQ(joue.size(), 4u);
    // Every frame is out, but the kiosk still draws the last line.
    EXPECT_FALSE(TSondeProgrammeReponse::Termine(p));
    EXPECT_EQ(p.Joue(479 * Ms, action), 480 * Ms);
    EXPECT_EQ(p.Joue(480 * Ms, action), -1);
    EXPECT_TRUE(TSondeProgrammeReponse::Termine(p));
}

// A frame slow to leave (a busy machine) pushes the pause after it back:
// the pause counts from when the frame has left, not from the timer.
TEST(ProgrammeReponse, LaPauseCommenceQuandLaTrameEstPartie)
{
    TProgrammeReponse p = ReponseGEMPSY();
    std::int64_t horloge = 0;
    const auto lente = [&](const E &) { horloge += 25 * Ms; };
    EXPECT_EQ(p.Joue(0, lente, [&] { return horloge; }), 425 * Ms);
}

TEST(ProgrammeReponse, PausesConsecutivesAdditionneesEtPausesNullesIgnorees)
{
    TProgrammeReponse p;
    p.AjoutePause(0);
    p.AjoutePause(-5);
    EXPECT_TRUE(TSondeProgrammeReponse::Termine(p));
    p.AjouteTrame(QStringLiteral("a"));
    p.AjoutePause(400);
    p.AjoutePause(40);
    p.AjouteTrame(QStringLiteral("b"));
    EXPECT_EQ(JoueTout(p, 0), (std::vector<TJoue>{{0, QStringLiteral("a")}, {440, QStringLiteral("b")}}));
    EXPECT_TRUE(TSondeProgrammeReponse::Termine(p));
}

TEST(ProgrammeReponse, AbandonGardeLesSeulesLignesDHistoriqueRestantes)
{
    TProgrammeReponse p = ReponseGEMPSY();
    p.Joue(0, [](const E &) {});
    EXPECT_EQ(p.Abandonne(), QStringList{QStringLiteral("erreur")});
    EXPECT_TRUE(TSondeProgrammeReponse::Termine(p));
    EXPECT_EQ(p.Joue(1000 * Ms, [](const E &) { ADD_FAILURE() << "nothing is left to play"; }), -1);
}
} // namespace
