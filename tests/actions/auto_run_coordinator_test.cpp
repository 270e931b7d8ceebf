/*
 * Tests the coordinator that turns a slide's automatic actions into timed runs. It covers how
 * delay seconds become timer milliseconds, which actions get scheduled, repeats that wait for each
 * run to end, and cancellation by rescheduling, cancelAll or destruction. The harness injects its
 * own wait and execute factories, so a wait elapses only when a test emits elapsed() and a run
 * ends only when a test calls finish(). Lists of QPointer let the tests see which waits and runs
 * are still alive once deferred deletes are flushed. The last test uses the default factories with
 * real timers, a local HTTP server and a live-view registry.
 */
#include "actions/auto_run_coordinator.h"
#include "support/wait.h"

#include "support/local_http_server.h"
#include "web/live_web_view_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace kestova;
using namespace Qt::StringLiterals;

namespace {

// Builds a page-script action with automatic running on and a fresh id, so each call gives a
// distinct action. The delay is passed through unchanged, including negative or NaN values that
// the coordinator has to clamp.
SlideAction autoAction(double delay = 0)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.kindCase = SlideActionKindCase::pageScript;
    action.autoRun = true;
    action.autoRunDelaySeconds = delay;
    return action;
}

// Wraps the actions in a new web slide; the layout matters for the default execute path in the
// last test.
Slide slideWith(QList<SlideAction> actions)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.actions = std::move(actions);
    return slide;
}

// Waits the test lets elapse, and runs the test finishes.
class AutoRunHarness : public ::testing::Test
{
protected:
    // The coordinator calls this factory for every delay or interval. Each wait is parented to the
    // owner it is given, so when the coordinator deletes a wait its QPointer in waits goes null.
    AutoRunCoordinator::WaitSource waitSource()
    {
        return [this](int milliseconds, QObject *owner) {
            auto *wait = new AutoRunWait(milliseconds, owner);
            waits.append(wait);
            return wait;
        };
    }

    // Runs are parented to runParent, not the coordinator, so a cancelled run lives until the test
    // finishes it. The canceller records the action id in cancelled, which is how tests see that
    // cancelling reached a running action.
    AutoRunCoordinator::Execute executeSource()
    {
        return [this](const SlideAction &action, const Slide &) {
            auto *run = new ActionRun(&runParent);
            const QUuid id = action.id;
            run->setCanceller([this, id] { cancelled.append(id); });
            runs.append(run);
            executed.append(id);
            return run;
        };
    }

    // Drops waits whose QPointer is null, which are waits already deleted. The result is only
    // current after deferred deletes have been flushed.
    QList<AutoRunWait *> pendingWaits() const
    {
        QList<AutoRunWait *> pending;
        for (const QPointer<AutoRunWait> &wait : waits) {
            if (wait)
                pending.append(wait);
        }
        return pending;
    }

    // Lets the only pending wait elapse.
    void elapse(int expectedMilliseconds)
    {
        // Emitting elapsed by hand stands in for the timer firing. Flushing DeferredDelete then
        // removes the spent wait, so the next pendingWaits call lists only what the coordinator
        // started in response.
        const auto pending = pendingWaits();
        ASSERT_EQ(pending.size(), 1);
        EXPECT_EQ(pending.first()->milliseconds(), expectedMilliseconds);
        emit pending.first()->elapsed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Ends the newest run as the real action would. processEvents delivers the coordinator's
    // reaction, and the deferred-delete flush clears spent objects, so a following interval wait
    // is the only one pending.
    void finishLastRun()
    {
        ASSERT_FALSE(runs.isEmpty());
        ASSERT_TRUE(runs.last());
        runs.last()->finish();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order. The coordinator goes first, while the lists its
    // factories write to still exist, and runParent, which owns every run, goes last.
    QObject runParent;
    QList<QPointer<AutoRunWait>> waits;
    QList<QPointer<ActionRun>> runs;
    QList<QUuid> executed;
    QList<QUuid> cancelled;
    LiveWebViewRegistry registry;
    // Must be declared after the lists, because the factories capture this and write to waits,
    // runs, executed and cancelled.
    AutoRunCoordinator coordinator{&registry, executeSource(), waitSource()};
};

} // namespace

// Each row traces one input. 0.1 s gives a 100 ms delay but an interval raised to the 250 ms
// floor, and 2.5 s gives 2500 ms for both. Negative values, NaN and minus infinity give a 0 ms
// delay and the 250 ms interval. Values past int range, 1e300 and infinity, saturate at INT_MAX
// rather than overflowing.
TEST(AutoRunTiming, DelaysAndIntervalsInTimerMilliseconds)
{
    struct Case
    {
        double seconds;
        int delay;
        int interval;
    };
    const Case cases[] = {
        {0, 0, 250},
        {-3, 0, 250},
        {std::nan(""), 0, 250},
        {0.1, 100, 250},
        {2.5, 2500, 2500},
        {1e300, INT_MAX, INT_MAX},
        {INFINITY, INT_MAX, INT_MAX},
        {-INFINITY, 0, 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(autoRunDelayMilliseconds(c.seconds), c.delay);
        EXPECT_EQ(autoRunIntervalMilliseconds(c.seconds), c.interval);
    }
}

TEST_F(AutoRunHarness, SchedulesOnlyAutomaticActionsWhileActive)
{
    SlideAction manual = autoAction();
    manual.autoRun = false;
    const Slide slide = slideWith({autoAction(1), manual, autoAction(2), autoAction(-1),
                                   autoAction(std::nan("")), autoAction(1e300)});

    // Neither an inactive schedule nor an active one without a slide creates any wait.
    coordinator.schedule(slide, false);
    coordinator.schedule(std::nullopt, true);
    EXPECT_TRUE(waits.isEmpty());

    coordinator.schedule(slide, true);
    // Six actions minus the manual one leave five tasks. The delays follow slide order: 1 s and 2
    // s, then -1 and NaN clamped to 0, then 1e300 saturated to INT_MAX.
    EXPECT_EQ(coordinator.pendingTaskCount(), 5);
    QList<int> delays;
    for (AutoRunWait *wait : pendingWaits())
        delays.append(wait->milliseconds());
    EXPECT_EQ(delays, (QList<int>{1000, 2000, 0, 0, INT_MAX}));
    // Only waits exist so far; no action runs until its wait elapses.
    EXPECT_TRUE(executed.isEmpty());

    // A later schedule replaces them all, and inactive starts nothing.
    coordinator.schedule(slide, false);
    EXPECT_TRUE(pendingWaits().isEmpty());
    EXPECT_EQ(coordinator.pendingTaskCount(), 0);
    EXPECT_TRUE(executed.isEmpty());
}

TEST_F(AutoRunHarness, RepeatsUpToMaxRunsFromTheEndOfEachRun)
{
    // maxRuns of 1 and 3 bound the runs. 0 is treated as unlimited, so six runs are checked and a
    // seventh interval wait must still be pending.
    for (const qint64 maxRuns : {1, 3, 0}) {
        SCOPED_TRACE(maxRuns);
        SlideAction action = autoAction(0.5);
        action.repeats = true;
        // 0.1 s is below the 250 ms floor, so every interval wait is expected at 250 ms.
        action.repeatIntervalSeconds = 0.1;
        action.repeatMaxRuns = maxRuns;
        // Only executed is cleared between cases. finishLastRun works on the newest run, and
        // pendingWaits sees only live waits, so the previous case leaves nothing behind once
        // cancelAll has run.
        executed.clear();
        coordinator.schedule(slideWith({action}), true);

        elapse(500);
        const int runsToCheck = maxRuns == 0 ? 6 : int(maxRuns);
        for (int run = 1; run <= runsToCheck; ++run) {
            ASSERT_EQ(executed.size(), run);
            // The interval starts only when the run has ended.
            EXPECT_TRUE(pendingWaits().isEmpty());
            finishLastRun();
            if (run < runsToCheck)
                elapse(250);
        }
        if (maxRuns == 0) {
            EXPECT_EQ(pendingWaits().size(), 1);
            EXPECT_EQ(coordinator.pendingTaskCount(), 1);
        } else {
            EXPECT_TRUE(pendingWaits().isEmpty());
            EXPECT_EQ(coordinator.pendingTaskCount(), 0);
        }
        // Removes the unlimited case's pending wait before the next iteration reuses the same
        // coordinator.
        coordinator.cancelAll();
    }
}

TEST_F(AutoRunHarness, CancellingStopsWaitsAndFurtherRuns)
{
    SlideAction repeating = autoAction(1);
    repeating.repeats = true;
    const Slide slide = slideWith({repeating});

    // During the delay: the run never starts.
    coordinator.schedule(slide, true);
    // Rescheduling with an empty slide deletes the pending delay before it can elapse.
    coordinator.schedule(slideWith({}), true);
    EXPECT_TRUE(pendingWaits().isEmpty());
    EXPECT_TRUE(executed.isEmpty());

    // During a run: its transfer is aborted, the run ends, no repeat follows.
    coordinator.schedule(slide, true);
    elapse(1000);
    ASSERT_EQ(executed.size(), 1);
    // Clearing the slide while the run is active calls that run's canceller once. The run object
    // still exists until it is finished.
    coordinator.schedule(std::nullopt, true);
    EXPECT_EQ(cancelled, QList<QUuid>{repeating.id});
    // Finishing the cancelled run must not start a repeat interval.
    finishLastRun();
    EXPECT_TRUE(pendingWaits().isEmpty());
    EXPECT_EQ(executed.size(), 1);

    // The window closing.
    coordinator.schedule(slide, true);
    ASSERT_EQ(pendingWaits().size(), 1);
    coordinator.cancelAll();
    EXPECT_TRUE(pendingWaits().isEmpty());
    EXPECT_EQ(coordinator.pendingTaskCount(), 0);
}

TEST_F(AutoRunHarness, ReleasingTheCoordinatorCancelsItsTasks)
{
    auto owned = std::make_unique<AutoRunCoordinator>(&registry, executeSource(), waitSource());
    owned->schedule(slideWith({autoAction(), autoAction()}), true);
    EXPECT_EQ(pendingWaits().size(), 2);
    // Destroying the coordinator removes both waits at once, with no event flush before the check.
    owned.reset();
    EXPECT_TRUE(pendingWaits().isEmpty());
}

// Uses the default execute and wait factories. With its registry already destroyed, the
// coordinator still drains its task, but the runner never records the action as having run.
TEST(AutoRunCoordinator, DefaultExecuteRunsThroughTheRunnerWhileTheRegistryLives)
{
    test::LocalHttpServer server;
    server.setRoute("/hang", test::LocalHttpServer::Response{.neverAnswer = true});
    SlideAction script = autoAction();
    SlideAction request = autoAction();
    request.kindCase = SlideActionKindCase::apiRequest;
    request.request.urlString = server.url(u"/hang"_s).toString();

    // A released registry: the run does nothing and records nothing.
    auto gone = std::make_unique<LiveWebViewRegistry>();
    AutoRunCoordinator orphan(gone.get());
    gone.reset();
    orphan.schedule(slideWith({script}), true);
    KESTOVA_WAIT_EQ(orphan.pendingTaskCount(), 0, test::expectedWaitMs);
    EXPECT_EQ(orphan.runner().state(script.id).kind, ActionRunner::RunState::Kind::idle);

    // Real timers and a real transfer, cancelled by the next slide.
    LiveWebViewRegistry registry;
    AutoRunCoordinator coordinator(&registry);
    QSignalSpy received(&server, &test::LocalHttpServer::requestReceived);
    coordinator.schedule(slideWith({script, request}), true);
    // The script action needs a live browser view for its slide. None is registered, so the runner
    // records this failure.
    KESTOVA_WAIT_EQ(coordinator.runner().state(script.id),
                    ActionRunner::RunState::failure(u"No live browser view for this slide"_s),
                    test::expectedWaitMs);
    // The request's route never answers, so the request stays running until the next schedule
    // cancels the transfer. The runner then reports the network layer's cancel text.
    ASSERT_TRUE(received.wait(test::expectedWaitMs));
    EXPECT_EQ(coordinator.runner().state(request.id).kind, ActionRunner::RunState::Kind::running);
    coordinator.schedule(std::nullopt, true);
    KESTOVA_WAIT_EQ(coordinator.runner().state(request.id),
                    ActionRunner::RunState::failure(u"Operation canceled"_s), test::expectedWaitMs);
}
