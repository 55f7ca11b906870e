#pragma once

// A steady clock that moves only when the test moves it, with the timers
// that follow it: Avance fires, in the order of their instants, every timer
// due within the step (a timer armed again inside the step fires again if
// its new instant is within it too). Given a date, it also drives the clock
// of the date-dependent rules (history lines, once-a-minute warnings) from
// that date, for its life.

#include "DateHeure.h"
#include "Minuterie.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

class THorlogeManuelle final : public ISourceTemps
{
public:
    THorlogeManuelle() = default;
    explicit THorlogeManuelle(const QDateTime &Date)
        : FDate(Date)
    {
        Horloge::Remplace([this] { return FDate.addMSecs((FMaintenant - Debut) / Minuterie::NsParMs); });
    }
    ~THorlogeManuelle() override
    {
        if (FDate.isValid())
            Horloge::Remplace({});
    }
    THorlogeManuelle(const THorlogeManuelle &) = delete;
    THorlogeManuelle &operator=(const THorlogeManuelle &) = delete;

    std::int64_t MaintenantNs() const override { return FMaintenant; }

    std::unique_ptr<IMinuterie> CreeMinuterie(std::function<void()> Action) override
    {
        return std::make_unique<TMinuterieManuelle>(*this, std::move(Action));
    }

    void Avance(std::chrono::nanoseconds Duree)
    {
        const std::int64_t fin = FMaintenant + Duree.count();
        for (;;) {
            TMinuterieManuelle *prochaine = nullptr;
            for (TMinuterieManuelle *m : FMinuteries)
                if (m->FArmee && m->FEcheance <= fin && (prochaine == nullptr || m->FEcheance < prochaine->FEcheance))
                    prochaine = m;
            if (prochaine == nullptr)
                break;
            FMaintenant = std::max(FMaintenant, prochaine->FEcheance);
            prochaine->FArmee = false;
            prochaine->FAction();
        }
        FMaintenant = fin;
    }

    // The instant of the first timer armed, none when none is.
    std::optional<std::int64_t> ProchaineEcheanceNs() const
    {
        std::optional<std::int64_t> prochaine;
        for (const TMinuterieManuelle *m : FMinuteries)
            if (m->FArmee && (!prochaine || m->FEcheance < *prochaine))
                prochaine = m->FEcheance;
        return prochaine;
    }

    // Timers armed now.
    int MinuteriesArmees() const
    {
        return static_cast<int>(std::count_if(FMinuteries.begin(), FMinuteries.end(), [](const TMinuterieManuelle *m) { return m->FArmee; }));
    }

private:
    class TMinuterieManuelle final : public IMinuterie
    {
    public:
        TMinuterieManuelle(THorlogeManuelle &Horloge, std::function<void()> Action)
            : FHorloge(Horloge), FAction(std::move(Action))
        {
            FHorloge.FMinuteries.push_back(this);
        }
        ~TMinuterieManuelle() override { std::erase(FHorloge.FMinuteries, this); }
        void Arme(std::int64_t EcheanceNs) override
        {
            FEcheance = EcheanceNs;
            FArmee = true;
        }
        void Arrete() override { FArmee = false; }
        bool EstArmee() const override { return FArmee; }

        THorlogeManuelle &FHorloge;
        std::function<void()> FAction;
        std::int64_t FEcheance = 0;
        bool FArmee = false;
    };

    // Not zero, so that instants a little before the start stay positive.
    static constexpr std::int64_t Debut = 1000 * Minuterie::NsParMs;
    std::int64_t FMaintenant = Debut;
    QDateTime FDate;
    std::vector<TMinuterieManuelle *> FMinuteries;
};
