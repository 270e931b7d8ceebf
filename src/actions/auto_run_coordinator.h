#pragma once

#include "actions/action_runner.h"
#include "model/deck.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestova {

class LiveWebViewRegistry;

// One wait of an automatic run. It reports `elapsed` once, unless it is
// deleted first.
class AutoRunWait : public QObject
{
    Q_OBJECT

public:
    AutoRunWait(int milliseconds, QObject *parent) : QObject(parent), m_milliseconds(milliseconds)
    {}

    int milliseconds() const { return m_milliseconds; }

signals:
    void elapsed();

private:
    int m_milliseconds;
};

// Converts stored seconds into timer milliseconds: a delay that is not a
// number or negative is none, an interval is at least a quarter second, and
// neither may overflow into a short timer.
int autoRunDelayMilliseconds(double seconds);
int autoRunIntervalMilliseconds(double seconds);

// One automatic action of a slide: waits its delay, runs, and repeats as the
// action says. Cancelling deletes it; a run already under way goes on, but
// its HTTP transfer is aborted.
class AutoRunTask : public QObject
{
    Q_OBJECT

public:
    using Execute = std::function<ActionRun *(const SlideAction &, const Slide &)>;
    using WaitSource = std::function<AutoRunWait *(int milliseconds, QObject *owner)>;

    AutoRunTask(SlideAction action, Slide slide, Execute execute, WaitSource waits,
                QObject *parent);
    ~AutoRunTask() override;

    void start();
    qint64 runsDone() const { return m_runsDone; }

signals:
    // After the last run, when nothing is left to do.
    void ended();

private:
    void wait(int milliseconds);
    void runOnce();
    void ranOnce();

    const SlideAction m_action;
    const Slide m_slide;
    Execute m_execute;
    WaitSource m_waits;
    QPointer<AutoRunWait> m_wait;
    QPointer<ActionRun> m_run;
    qint64 m_runsDone = 0;
};

// Keeps the pending automatic runs of one deck window and owns the window's
// action runner, which the presenter panel shares.
class AutoRunCoordinator : public QObject
{
    Q_OBJECT

public:
    using Execute = AutoRunTask::Execute;
    using WaitSource = AutoRunTask::WaitSource;

    // Waits on precise single-shot timers.
    static AutoRunWait *timerWait(int milliseconds, QObject *owner);

    // Without `execute`, runs go through runner() against `registry`, held
    // weakly: once it is gone a run does nothing and records nothing.
    explicit AutoRunCoordinator(LiveWebViewRegistry *registry, Execute execute = {},
                                WaitSource waits = &AutoRunCoordinator::timerWait,
                                ActionRunner::CookieSource cookies = {}, QObject *parent = nullptr);
    ~AutoRunCoordinator() override;

    ActionRunner &runner() { return m_runner; }

    // Replaces every pending run by those of the slide's automatic actions,
    // started at once while `active`.
    void schedule(const std::optional<Slide> &slide, bool active);
    // Cancels every pending run.
    void cancelAll();

    qsizetype pendingTaskCount() const { return m_tasks.size(); }

private:
    ActionRunner m_runner;
    Execute m_execute;
    WaitSource m_waits;
    QHash<QUuid, AutoRunTask *> m_tasks;
};

} // namespace kestova
