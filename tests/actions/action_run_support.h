/*
 * Helpers shared by the ActionRunner tests: a gtest printer for run states, builders for request
 * actions, page-script actions and web slides, and runToEnd, which starts one run and waits for
 * its end. runToEnd listens to stateChanged only for the given action's id, waits for the run's
 * finished signal and then reads the final state back from the runner.
 */
#pragma once

#include "actions/action_runner.h"
#include "support/print_text.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

namespace kestova {

inline void PrintTo(const ActionRunner::RunState &state, std::ostream *out)
{
    // The kind's integer value picks the name, so this order must follow the order of Kind's
    // enumerators.
    static constexpr const char *kinds[] = {"success", "failure", "idle", "running"};
    *out << kinds[int(state.kind)] << ' ';
    ::PrintTo(state.text, out);
}

} // namespace kestova

namespace kestova::test {

constexpr auto longWait = expectedWaitMs;

// Each call makes a fresh id, so two built actions never share the runner's state for an id.
inline SlideAction requestAction(const QString &method, const QUrl &url)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = QStringLiteral("Request");
    action.request.method = method;
    action.request.urlString = url.toString();
    return action;
}

inline SlideAction scriptAction(const QString &script)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.kindCase = SlideActionKindCase::pageScript;
    action.script = script;
    return action;
}

inline Slide slideWith(std::optional<QUuid> profile = std::nullopt)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.browserProfileId = profile;
    return slide;
}

// Runs the action and waits for the state it ends in. Every run reports
// running first, also one that fails at once.
inline ActionRunner::RunState runToEnd(ActionRunner &runner, const SlideAction &action,
                                       const Slide &slide, LiveWebViewRegistry *registry)
{
    QList<ActionRunner::RunState> states;
    // The runner is the connection's context and the lambda captures locals by reference, so it is
    // disconnected before this function returns.
    QObject::connect(&runner, &ActionRunner::stateChanged, &runner, [&](const QUuid &id) {
        if (id == action.id)
            states.append(runner.state(id));
    });
    ActionRun *run = runner.run(action, slide, registry);
    QSignalSpy finished(run, &ActionRun::finished);
    // The wait runs past the runner's own transfer timeout, so a run that times out still finishes
    // inside it.
    EXPECT_TRUE(finished.wait(ActionRunner::transferTimeoutMilliseconds + expectedWaitMs));
    QObject::disconnect(&runner, &ActionRunner::stateChanged, &runner, nullptr);
    // Two states means one running state and then the end state, with nothing in between.
    EXPECT_EQ(states.size(), 2);
    EXPECT_EQ(states.value(0).kind, ActionRunner::RunState::Kind::running);
    return runner.state(action.id);
}

} // namespace kestova::test
