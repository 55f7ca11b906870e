#pragma once

#include "Minuterie.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// Warnings told at most once a minute for each reason, on the program's
// steady clock (ISourceTemps::MaintenantNs): a wall clock set back or forward
// neither mutes a line nor lets one through early; it only stamps the lines.
// Signale writes the first occurrence as it is, only counts the repeats within
// the minute, and writes the first occurrence after the minute with that
// count; Autorise tells only whether the occurrence is to be told.
class TSignalementLimite
{
public:
    static constexpr std::int64_t IntervalleNs = 60 * 1000 * Minuterie::NsParMs;

    // The line to write for this occurrence of `Raison`, or nothing when it
    // is only counted.
    std::optional<QString> Signale(const QString &Raison, const QString &Texte, std::int64_t MaintenantNs)
    {
        const auto trouve = FRaisons.find(Raison);
        if (trouve != FRaisons.end() && MaintenantNs - trouve->DernierNs < IntervalleNs) {
            ++trouve->Tus;
            return std::nullopt;
        }
        QString ligne = Texte;
        if (trouve != FRaisons.end() && trouve->Tus > 0)
            ligne += QStringLiteral(" (%1 fois de plus depuis le dernier message)").arg(trouve->Tus);
        FRaisons.insert(Raison, {MaintenantNs, 0});
        return ligne;
    }

    // Whether this occurrence of `Raison` is told (nothing counted).
    bool Autorise(const QString &Raison, std::int64_t MaintenantNs)
    {
        const auto trouve = FRaisons.constFind(Raison);
        if (trouve != FRaisons.cend() && MaintenantNs - trouve->DernierNs < IntervalleNs)
            return false;
        FRaisons.insert(Raison, {MaintenantNs, 0});
        return true;
    }

    // The next occurrence of `Raison` is told at once.
    void Oublie(const QString &Raison) { FRaisons.remove(Raison); }

    // Forgets the reasons with nothing counted whose last line is over a
    // minute old: what would be written does not change, the table stays
    // small.
    void Elague(std::int64_t MaintenantNs)
    {
        FRaisons.removeIf([MaintenantNs](const auto &Raison) { return Raison.value().Tus == 0 && MaintenantNs - Raison.value().DernierNs >= IntervalleNs; });
    }

    qsizetype Taille() const { return FRaisons.size(); }
    bool Contient(const QString &Raison) const { return FRaisons.contains(Raison); }

private:
    struct TEtat {
        std::int64_t DernierNs; // when the last line was written
        int Tus;                // occurrences since then, not written
    };
    QHash<QString, TEtat> FRaisons;
};
