#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One warning of one kind about one sender, written to the history at most
// once a minute: the first occurrence is written as it is, the repeats within
// the minute are only counted, and the first occurrence after the minute is
// written with that count, so that a flood cannot fill the history.
class TSignalementLimite
{
public:
    static constexpr qint64 Secondes = 60;

    // The line to write for this occurrence at `Maintenant`, or nothing when
    // it is only counted.
    std::optional<QString> Signale(const QString &Texte, const QDateTime &Maintenant)
    {
        if (FDernier.isValid() && FDernier.secsTo(Maintenant) < Secondes) {
            ++FTus;
            return std::nullopt;
        }
        QString ligne = Texte;
        if (FTus > 0)
            ligne += QStringLiteral(" (%1 fois de plus depuis le dernier message)").arg(FTus);
        FDernier = Maintenant;
        FTus = 0;
        return ligne;
    }

    // Nothing counted and the last line over a minute old: the state can go
    // without changing what would be written.
    bool Oubliable(const QDateTime &Maintenant) const
    {
        return FTus == 0 && (!FDernier.isValid() || FDernier.secsTo(Maintenant) >= Secondes);
    }

private:
    QDateTime FDernier; // when the last line was written
    int FTus = 0;       // occurrences since then, not written
};
