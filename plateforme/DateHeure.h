#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Date-time values as both programs hold them: days since 30 December 1899 in
// local time as a 64-bit float, the time of day as the fraction.
using TDateTime = double;

namespace DateHeure
{
TDateTime DepuisQDateTime(const QDateTime &moment);
QDateTime VersQDateTime(TDateTime valeur);

// Local ISO 8601 text, "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (or with a "T"
// between date and time, seconds optional). Nothing when the text is not such
// a date.
std::optional<TDateTime> DepuisIso(QStringView texte);
} // namespace DateHeure

// The clock every date-dependent rule reads (promotions, history lines);
// tests fix it to an instant.
namespace Horloge
{
QDateTime Maintenant();
TDateTime MaintenantDT();

// Replaces the system clock; an empty function restores it.
void Remplace(std::function<QDateTime()> horloge);
} // namespace Horloge
