#include "DateHeure.h"

#include <cmath>

namespace
{
const qint64 JourZero = QDate(1899, 12, 30).toJulianDay();
constexpr double MsParJour = 86400000.0;

std::function<QDateTime()> &HorlogeCourante()
{
    static std::function<QDateTime()> horloge;
    return horloge;
}
} // namespace

namespace DateHeure
{
TDateTime DepuisQDateTime(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    const double jours = static_cast<double>(local.date().toJulianDay() - JourZero);
    const double fraction = local.time().msecsSinceStartOfDay() / MsParJour;
    // Before 30 December 1899 the day counts down but the time of day still
    // counts up: -1.25 is 29 December 1899 at 06:00.
    return jours < 0 ? jours - fraction : jours + fraction;
}

QDateTime VersQDateTime(TDateTime valeur)
{
    const double jours = std::trunc(valeur);
    const double fraction = std::fabs(valeur - jours);
    qint64 ms = std::llround(fraction * MsParJour);
    qint64 jour = static_cast<qint64>(jours);
    if (ms >= 86400000) {
        ms -= 86400000;
        jour += valeur < 0 ? -1 : 1;
    }
    return QDateTime(QDate::fromJulianDay(JourZero + jour), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

std::optional<TDateTime> DepuisIso(QStringView texte)
{
    // Wall-clock date and time as written, without going through a time zone,
    // so that a local time skipped by a clock change still reads.
    const QString t = texte.trimmed().toString();
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    const double jour = static_cast<double>(date.toJulianDay() - JourZero);
    if (t.size() == 10)
        return jour;
    if (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T'))
        return std::nullopt;
    const QString partieHeure = t.mid(11);
    QTime heure = QTime::fromString(partieHeure, QStringLiteral("HH:mm:ss"));
    if (!heure.isValid())
        heure = QTime::fromString(partieHeure, QStringLiteral("HH:mm"));
    if (!heure.isValid())
        return std::nullopt;
    const double fraction = heure.msecsSinceStartOfDay() / MsParJour;
    return jour < 0 ? jour - fraction : jour + fraction;
}

QString VersIso(TDateTime valeur)
{
    const QDateTime moment = VersQDateTime(valeur);
    if (moment.time().msecsSinceStartOfDay() == 0)
        return moment.date().toString(QStringLiteral("yyyy-MM-dd"));
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace DateHeure

namespace Horloge
{
QDateTime Maintenant()
{
    const auto &horloge = HorlogeCourante();
    return horloge ? horloge() : QDateTime::currentDateTime();
}

TDateTime MaintenantDT()
{
    return DateHeure::DepuisQDateTime(Maintenant());
}

void Remplace(std::function<QDateTime()> horloge)
{
    HorlogeCourante() = std::move(horloge);
}
} // namespace Horloge
