#pragma once

// Waits that keep the event loop turning: a condition, or a number of signals.
// The delays are generous upper limits for a loaded machine, never the measure
// of a test.

#include <QSignalSpy>
#include <QTest>

// True once `Condition` holds; false when `Millisecondes` passed first.
template <typename F>
bool Attend(F Condition, int Millisecondes = 5000)
{
    return QTest::qWaitFor(Condition, Millisecondes);
}

// True once `Espion` has recorded at least `Nombre` signals.
inline bool AttendSignaux(QSignalSpy &Espion, int Nombre = 1, int Millisecondes = 5000)
{
    return QTest::qWaitFor([&] { return Espion.count() >= Nombre; }, Millisecondes);
}
