#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace kestova::test {

// Runs the event loop as the application does, handling each event as soon as
// it is posted, until `done` holds or `timeoutMs` pass; checks it every
// millisecond and tells whether it held. QTest::qWaitFor sleeps 10 ms after
// each single pass of the loop, and the web engine runs its browser work on
// this thread one task per pass, so a page would take ten times as long to
// load and draw as it does in the application.
template <typename Predicate> bool runUntil(Predicate &&done, int timeoutMs)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the wait below at least every millisecond.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Objects deleted later go as they would between two turns of the
        // application's own loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace kestova::test
