#include "DateHeure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace
{
QDateTime Local(int annee, int mois, int jour, int h = 0, int m = 0, int s = 0)
{
    return QDateTime(QDate(annee, mois, jour), QTime(h, m, s));
}

TEST(DateHeure, JoursDepuisLe30Decembre1899)
{
    struct Cas {
        QDateTime Moment;
        TDateTime Valeur;
    };
    const Cas cas[] = {
        {Local(1899, 12, 30), 0.0},
        {Local(1900, 1, 1), 2.0},
        {Local(2024, 3, 1), 45352.0},
        {Local(2024, 3, 1, 12), 45352.5},
        {Local(2024, 3, 1, 18), 45352.75},
        {Local(1899, 12, 29, 6), -1.25}, // the day counts down, the time of day up
    };
    for (const Cas &c : cas) {
        EXPECT_DOUBLE_EQ(DateHeure::DepuisQDateTime(c.Moment), c.Valeur) << c.Moment.toString().toStdString();
        EXPECT_EQ(DateHeure::VersQDateTime(c.Valeur), c.Moment) << c.Valeur;
    }
}

TEST(DateHeure, VersQDateTimeArrondiALaMilliseconde)
{
    // Just under midnight rounds to the next day rather than to 24:00.
    EXPECT_EQ(DateHeure::VersQDateTime(45352.0 - 1e-10), Local(2024, 3, 1));
    EXPECT_EQ(DateHeure::VersQDateTime(45352.0 + 1.0 / 86400.0), Local(2024, 3, 1, 0, 0, 1));
}

TEST(DateHeure, HeureLocaleEtNonUTC)
{
    const QByteArray ancien = qgetenv("TZ");
    qputenv("TZ", "XXX-2"); // two hours east of UTC, no summer time
    tzset();
    const QDateTime utc(QDate(2024, 7, 1), QTime(10, 0), Qt::UTC);
    const TDateTime valeur = DateHeure::DepuisQDateTime(utc);
    if (ancien.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", ancien);
    tzset();
    EXPECT_DOUBLE_EQ(valeur, 45474.5); // 12:00 local
}

TEST(DateHeure, DepuisIso)
{
    struct Cas {
        const char *Texte;
        std::optional<TDateTime> Valeur;
    };
    const Cas cas[] = {
        {"2024-03-01", 45352.0},
        {" 2024-03-01 ", 45352.0},
        {"2024-03-01 12:00:00", 45352.5},
        {"2024-03-01T06:00", 45352.25},
        {"2024-03-01 23:59:59", 45352.0 + 86399.0 / 86400.0},
        {"", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"01/03/2024", std::nullopt},
        {"2024-03-01X12:00", std::nullopt},
        {"2024-03-01 25:00", std::nullopt},
        {"2024-03-01 12:00:00.250", 45352.5 + 250.0 / 86400000.0},
        {"2024-03-01 12:00:00.", std::nullopt},
        {"2024-03-01 12", std::nullopt},
        {"2024-3-01", std::nullopt},
        {"2024-03-01 12:00:00 +01:00", std::nullopt},
        {"demain", std::nullopt},
        // Digits of other scripts are no ASCII digits, in the fraction too
        // (Arabic-Indic two and five, full-width one).
        {"2024-03-01 12:00:00.\xD9\xA2\xD9\xA5", std::nullopt},
        {"2024-03-01 12:00:00.2\xEF\xBC\x91", std::nullopt},
        {"\xEF\xBC\x92"
         "024-03-01",
         std::nullopt},
    };
    for (const Cas &c : cas) {
        const auto valeur = DateHeure::DepuisIso(QString::fromUtf8(c.Texte));
        ASSERT_EQ(valeur.has_value(), c.Valeur.has_value()) << c.Texte;
        if (valeur) {
            EXPECT_DOUBLE_EQ(*valeur, *c.Valeur) << c.Texte;
        }
    }
}

TEST(Horloge, RemplaceePuisRestauree)
{
    const QDateTime fixe = Local(2024, 3, 1, 12);
    Horloge::Remplace([fixe] { return fixe; });
    EXPECT_EQ(Horloge::Maintenant(), fixe);
    EXPECT_DOUBLE_EQ(Horloge::MaintenantDT(), 45352.5);
    Horloge::Remplace({});
    EXPECT_LE(qAbs(Horloge::Maintenant().secsTo(QDateTime::currentDateTime())), 60);
    // The system clock, read without Qt, gives the same local date and time.
    EXPECT_NEAR(Horloge::MaintenantDT(), DateHeure::DepuisQDateTime(QDateTime::currentDateTime()), 2.0 / 86400.0);
}
} // namespace
