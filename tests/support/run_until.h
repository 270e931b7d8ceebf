#pragma once

#include "support/wait_limits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <source_location>
#include <string>

namespace kestova::test {

// How a wait ended.
struct WaitOutcome
{
    bool met = false;
    qint64 waitedMs = 0;
};

// Runs the event loop as the application does, handling each event as soon as
// it is posted, until `done` holds or `timeoutMs` pass (no longer than the
// running test's time for waits allows); checks it every millisecond.
// QTest::qWaitFor sleeps 10 ms after each single pass of the loop, and the
// web engine runs its browser work on this thread one task per pass, so a
// page would take ten times as long to load and draw as it does in the
// application. `what` names the wait should the test outlive its limit.
template <typename Predicate>
WaitOutcome waitUntil(Predicate &&done, int timeoutMs, std::string what = {},
                      const std::source_location &where = std::source_location::current())
{
    if (done())
        return {true, 0};
    const WaitUnderWay underWay(where, std::move(what));
    QElapsedTimer waited;
    waited.start();
    const QDeadlineTimer deadline(waitLimitMs(timeoutMs));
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
            return {true, waited.elapsed()};
        if (deadline.hasExpired()) {
            underWay.unmet();
            return {false, waited.elapsed()};
        }
    }
}

// As waitUntil; tells whether `done` held.
template <typename Predicate>
bool runUntil(Predicate &&done, int timeoutMs,
              const std::source_location &where = std::source_location::current())
{
    return waitUntil(std::forward<Predicate>(done), timeoutMs, {}, where).met;
}

} // namespace kestova::test
