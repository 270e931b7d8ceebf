#pragma once

#include "actions/action_runner.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestova::test {

inline SlideAction requestAction(const QString &method, const QUrl &url)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = QStringLiteral("Request");
    action.request.method = method;
    action.request.urlString = url.toString();
    return action;
}

// Runs the action and waits for the state it ends in.
inline ActionRunner::RunState runToEnd(ActionRunner &runner, const SlideAction &action,
                                       const Slide &slide, LiveWebViewRegistry *registry)
{
    ActionRun *run = runner.run(action, slide, registry);
    QSignalSpy finished(run, &ActionRun::finished);
    EXPECT_TRUE(finished.wait(ActionRunner::requestTimeoutMilliseconds));
    return runner.state(action.id);
}

} // namespace kestova::test
