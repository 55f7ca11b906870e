#include "Attente.h"
#include "Minuterie.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr std::int64_t Ms = Minuterie::NsParMs;

// The system's timers: the action never runs before its instant (a fraction
// of a millisecond included), arming again replaces the instant, a stopped
// timer does not fire, an instant already past fires at once.
TEST(Minuterie, JamaisAvantSonInstantEtRearmable)
{
    ISourceTemps &temps = Minuterie::Systeme();
    std::vector<std::int64_t> appels;
    const std::unique_ptr<IMinuterie> minuterie = temps.CreeMinuterie([&] { appels.push_back(temps.MaintenantNs()); });
    EXPECT_FALSE(minuterie->EstArmee());

    const std::int64_t depart = temps.MaintenantNs();
    minuterie->Arme(depart + 5 * Ms);
    minuterie->Arme(depart + 30 * Ms + Ms / 3);
    EXPECT_TRUE(minuterie->EstArmee());
    ASSERT_TRUE(Attend([&] { return !appels.empty(); }));
    EXPECT_GE(appels[0], depart + 30 * Ms + Ms / 3);
    EXPECT_FALSE(minuterie->EstArmee());

    minuterie->Arme(temps.MaintenantNs() + 10 * Ms);
    minuterie->Arrete();
    // Timers fire in the order of their instants: once a witness due after
    // the stopped one's instant has fired, the stopped one would have too.
    bool temoin = false;
    const std::unique_ptr<IMinuterie> apres = temps.CreeMinuterie([&] { temoin = true; });
    apres->Arme(temps.MaintenantNs() + 15 * Ms);
    ASSERT_TRUE(Attend([&] { return temoin; }));
    EXPECT_EQ(appels.size(), 1u);

    minuterie->Arme(temps.MaintenantNs() - 1000 * Ms);
    ASSERT_TRUE(Attend([&] { return appels.size() == 2; }));
}
} // namespace
