/*
 * Runs a slide's automatic actions on timers. schedule makes one AutoRunTask per autoRun action
 * and keys it by a fresh UUID. Each task gets its wait from the WaitSource and its run from
 * Execute. When the run finishes, the task either waits the interval again or emits ended, and the
 * coordinator then drops it. Deleting a task, as cancelAll does, deletes its pending wait and
 * cancels its run. Stored seconds are turned into clamped int milliseconds first.
 */
#include "actions/auto_run_coordinator.h"

#include "web/live_web_view_registry.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace kestova {

namespace {

// Timers take whole milliseconds in an int: a stored 1e300 s must wait as
// long as a timer can, not wrap into an immediate run.
int clampedMilliseconds(double seconds)
{
    // Infinity also reaches the clamp; the int conversion truncates, so 0.0004 s becomes 0 ms.
    const double milliseconds = seconds * 1000;
    if (milliseconds >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(milliseconds);
}

} // namespace

int autoRunDelayMilliseconds(double seconds)
{
    // NaN and negative delays become 0; 2.5 s gives 2500.
    return clampedMilliseconds(std::isnan(seconds) || seconds < 0 ? 0 : seconds);
}

int autoRunIntervalMilliseconds(double seconds)
{
    // NaN falls back to the 0.25 s floor; 0.1 s gives 250, 1e300 s gives the int maximum.
    return clampedMilliseconds(std::isnan(seconds) ? 0.25 : std::max(seconds, 0.25));
}

AutoRunTask::AutoRunTask(SlideAction action, Slide slide, Execute execute, WaitSource waits,
                         QObject *parent)
    : QObject(parent), m_action(std::move(action)), m_slide(std::move(slide)),
      m_execute(std::move(execute)), m_waits(std::move(waits))
{}

AutoRunTask::~AutoRunTask()
{
    // Cancelled: no further run starts, and the one under way loses only its
    // transfer.
    delete m_wait;
    if (m_run)
        m_run->cancel();
}

void AutoRunTask::start()
{
    wait(autoRunDelayMilliseconds(m_action.autoRunDelaySeconds));
}

void AutoRunTask::wait(int milliseconds)
{
    m_wait = m_waits(milliseconds, this);
    connect(m_wait, &AutoRunWait::elapsed, this, [this] {
        // deleteLater because this runs inside the wait's own signal.
        m_wait->deleteLater();
        m_wait = nullptr;
        runOnce();
    });
}

void AutoRunTask::runOnce()
{
    // Counted when the run starts, so ranOnce compares the runs begun so far.
    ++m_runsDone;
    m_run = m_execute(m_action, m_slide);
    connect(m_run, &ActionRun::finished, this, &AutoRunTask::ranOnce);
}

void AutoRunTask::ranOnce()
{
    m_run = nullptr;
    const qint64 maxRuns = m_action.repeatMaxRuns;
    // A limit of 0 means no limit; with a limit of 3 the third finished run ends the task.
    if (!m_action.repeats || (maxRuns != 0 && m_runsDone >= maxRuns))
        return emit ended();
    // Measured from the end of the run, so a slow run stretches the period.
    wait(autoRunIntervalMilliseconds(m_action.repeatIntervalSeconds));
}

AutoRunWait *AutoRunCoordinator::timerWait(int milliseconds, QObject *owner)
{
    auto *wait = new AutoRunWait(milliseconds, owner);
    auto *timer = new QTimer(wait);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, wait, &AutoRunWait::elapsed);
    timer->start(milliseconds);
    return wait;
}

AutoRunCoordinator::AutoRunCoordinator(LiveWebViewRegistry *registry, Execute execute,
                                       WaitSource waits, ActionRunner::CookieSource cookies,
                                       QObject *parent)
    : QObject(parent), m_runner(std::move(cookies)), m_execute(std::move(execute)),
      m_waits(std::move(waits))
{
    if (!m_execute) {
        // The runner is a member, so capturing this is enough; the registry is held weakly.
        m_execute = [this, registry = QPointer(registry)](const SlideAction &action,
                                                          const Slide &slide) {
            if (registry)
                return m_runner.run(action, slide, registry);
            // Parented to the runner so that it is freed with it.
            auto *nothing = new ActionRun(&m_runner);
            nothing->finish();
            return nothing;
        };
    }
}

AutoRunCoordinator::~AutoRunCoordinator()
{
    cancelAll();
}

void AutoRunCoordinator::schedule(const std::optional<Slide> &slide, bool active)
{
    // Clearing comes first, so an inactive call or an absent slide just cancels everything.
    cancelAll();
    if (!active || !slide)
        return;
    for (const SlideAction &action : slide->actions) {
        if (!action.autoRun)
            continue;
        // A fresh key per task lets each ended signal remove only its own entry, and the removal
        // finds nothing if that entry is already gone.
        const QUuid key = QUuid::createUuid();
        auto *task = new AutoRunTask(action, *slide, m_execute, m_waits, this);
        m_tasks.insert(key, task);
        connect(task, &AutoRunTask::ended, this, [this, key] {
            // deleteLater because ended is emitted from inside the task.
            if (AutoRunTask *ended = m_tasks.take(key))
                ended->deleteLater();
        });
        task->start();
    }
}

void AutoRunCoordinator::cancelAll()
{
    // The hash is emptied before any task is deleted.
    qDeleteAll(std::exchange(m_tasks, {}));
}

} // namespace kestova
