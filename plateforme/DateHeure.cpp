#include "DateHeure.h"

#include <algorithm>
#include <cmath>
#include <ctime>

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
    // so that a local time skipped by a clock change still reads. Read by hand:
    // every scan of a promotion reads two of them.
    const QStringView t = texte.trimmed();
    std::size_t position = 0;
    const auto nombre = [&](int chiffres) -> int {
        if (position + static_cast<std::size_t>(chiffres) > static_cast<std::size_t>(t.size()))
            return -1;
        int valeur = 0;
        for (int i = 0; i < chiffres; ++i, ++position) {
            const char16_t c = t[position].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            valeur = valeur * 10 + (c - u'0');
        }
        return valeur;
    };
    const auto separateur = [&](char16_t attendu) {
        if (position >= static_cast<std::size_t>(t.size()) || t[position].unicode() != attendu)
            return false;
        ++position;
        return true;
    };

    const int annee = nombre(4);
    const int mois = separateur(u'-') ? nombre(2) : -1;
    const int jourMois = separateur(u'-') ? nombre(2) : -1;
    const QDate date(annee, mois, jourMois);
    if (annee < 0 || mois < 0 || jourMois < 0 || !date.isValid())
        return std::nullopt;
    const double jour = static_cast<double>(date.toJulianDay() - JourZero);
    if (position == static_cast<std::size_t>(t.size()))
        return jour;
    if (!separateur(u' ') && !separateur(u'T'))
        return std::nullopt;
    const int heures = nombre(2);
    const int minutes = separateur(u':') ? nombre(2) : -1;
    int secondes = 0;
    int millisecondes = 0;
    if (position < static_cast<std::size_t>(t.size())) {
        secondes = separateur(u':') ? nombre(2) : -1;
        if (position < static_cast<std::size_t>(t.size())) {
            if (!separateur(u'.'))
                return std::nullopt;
            // Fractions of a second: milliseconds kept, further digits ignored.
            int chiffres = 0;
            // ASCII digits only, as everywhere else in the value: an Arabic-Indic
            // or full-width digit is no part of a date.
            while (position < static_cast<std::size_t>(t.size()) && t[position].unicode() >= u'0' && t[position].unicode() <= u'9') {
                if (chiffres < 3)
                    millisecondes = millisecondes * 10 + (t[position].unicode() - u'0');
                ++chiffres;
                ++position;
            }
            if (chiffres == 0 || position != static_cast<std::size_t>(t.size()))
                return std::nullopt;
            for (; chiffres < 3; ++chiffres)
                millisecondes *= 10;
        }
    }
    if (!QTime::isValid(heures, minutes, secondes, millisecondes))
        return std::nullopt;
    const double fraction = (((heures * 60 + minutes) * 60 + secondes) * 1000 + millisecondes) / MsParJour;
    return jour < 0 ? jour - fraction : jour + fraction;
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
    if (HorlogeCourante())
        return DateHeure::DepuisQDateTime(Maintenant());
    // The system clock read directly: QDateTime's local time asks the system
    // to reload its time zone at every call, and every scan reads the clock.
    timespec maintenant{};
    clock_gettime(CLOCK_REALTIME, &maintenant);
    tm local{};
    localtime_r(&maintenant.tv_sec, &local);
    const double jours = static_cast<double>(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).toJulianDay() - JourZero);
    const double ms = ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + std::min(local.tm_sec, 59)) * 1000.0 + maintenant.tv_nsec / 1000000;
    return jours + ms / MsParJour;
}

void Remplace(std::function<QDateTime()> horloge)
{
    HorlogeCourante() = std::move(horloge);
}
} // namespace Horloge
