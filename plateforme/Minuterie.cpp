#include "Minuterie.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace
{
std::int64_t HorlogeStable()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TMinuterieQt final : public IMinuterie
{
public:
    explicit TMinuterieQt(std::function<void()> Action)
        : FAction(std::move(Action))
    {
        FTimer.setSingleShot(true);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Declenche(); });
    }

    void Arme(std::int64_t EcheanceNs) override
    {
        FEcheance = EcheanceNs;
        Relance();
    }
    void Arrete() override { FTimer.stop(); }
    bool EstArmee() const override { return FTimer.isActive(); }

private:
    // Whole milliseconds, rounded up; a timer that still fires a little
    // early waits again for the rest, so the action never runs before its
    // instant.
    void Relance()
    {
        const std::int64_t reste = FEcheance - HorlogeStable();
        const std::int64_t ms = std::clamp<std::int64_t>((reste + Minuterie::NsParMs - 1) / Minuterie::NsParMs, 0, 0x7FFFFFFF);
        FTimer.start(static_cast<int>(ms));
    }
    void Declenche()
    {
        if (HorlogeStable() < FEcheance) {
            Relance();
            return;
        }
        FAction();
    }

    std::function<void()> FAction;
    std::int64_t FEcheance = 0;
    QTimer FTimer;
};

class TSourceTempsSysteme final : public ISourceTemps
{
public:
    std::int64_t MaintenantNs() const override { return HorlogeStable(); }
    std::unique_ptr<IMinuterie> CreeMinuterie(std::function<void()> Action) override
    {
        return std::make_unique<TMinuterieQt>(std::move(Action));
    }
};
} // namespace

namespace Minuterie
{
ISourceTemps &Systeme()
{
    static TSourceTempsSysteme systeme;
    return systeme;
}
} // namespace Minuterie
