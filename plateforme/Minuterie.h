#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A steady clock in nanoseconds and the single-shot timers that follow it.
// The kiosk service paces its answers and watches its kiosks with them; the
// program uses the system's (steady clock, precise Qt timers), tests a manual
// clock whose timers fire as the test moves it, so that a pause of 400 ms or
// a silence of 10 minutes passes without waiting.
class IMinuterie
{
public:
    virtual ~IMinuterie() = default;
    // Calls the action once, from the event loop, at `EcheanceNs` (the
    // source's clock) or later, never sooner; arming again replaces the
    // previous instant.
    virtual void Arme(std::int64_t EcheanceNs) = 0;
    virtual void Arrete() = 0;
    virtual bool EstArmee() const = 0;
};

class ISourceTemps
{
public:
    virtual ~ISourceTemps() = default;
    virtual std::int64_t MaintenantNs() const = 0;
    // A stopped timer that calls `Action` when it is due. The timer must not
    // outlive the source.
    virtual std::unique_ptr<IMinuterie> CreeMinuterie(std::function<void()> Action) = 0;
};

namespace Minuterie
{
constexpr std::int64_t NsParMs = 1000000;

// The steady clock and precise single-shot QTimers, one for the process.
ISourceTemps &Systeme();
} // namespace Minuterie
