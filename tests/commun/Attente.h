#pragma once

// Waits that keep the event loop turning: a condition, or a number of signals.
// The delays are generous upper limits for a loaded machine, never the measure
// of a test.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// True once `Condition` holds; false when `Millisecondes` passed first. The
// condition is checked again after each batch of events the loop handles,
// and every few milliseconds for what changes without an event (a file, a
// process), so that a wait lasts as long as what it waits for.
template <typename F>
bool Attend(F Condition, int Millisecondes = 5000)
{
    if (QCoreApplication::instance() == nullptr)
        return QTest::qWaitFor(Condition, Millisecondes);
    const QDeadlineTimer limite(Millisecondes);
    QTimer reveil;
    reveil.start(5);
    while (!Condition()) {
        if (limite.hasExpired())
            return Condition();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// True once `Espion` has recorded at least `Nombre` signals.
inline bool AttendSignaux(QSignalSpy &Espion, int Nombre = 1, int Millisecondes = 5000)
{
    return Attend([&] { return Espion.count() >= Nombre; }, Millisecondes);
}

// True once the event loop has handled every event posted before the call
// (queued calls, deferred deletions): what a test checks did not happen then
// did not happen in the meantime either, without waiting a fixed time.
inline bool AttendEvenementsEnAttente(int Millisecondes = 5000)
{
    const auto traites = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [traites] { *traites = true; }, Qt::QueuedConnection);
    return Attend([&] { return *traites; }, Millisecondes);
}
