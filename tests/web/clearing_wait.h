#pragma once

#include "support/wait.h"
#include "web/profile_store_maintenance.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestova::test {

// Waits until the clearing ends: success where it says it cleared. A failure
// tells whether it ended saying it did not, or whether the wait for its end
// was not met, and how long it waited. (The clearing deletes itself once it
// ended.)
inline ::testing::AssertionResult clearingCleared(ProfileSessionClearing *clearing)
{
    QSignalSpy finished(clearing, &ProfileSessionClearing::finished);
    const WaitOutcome outcome =
        waitUntil([&] { return !finished.isEmpty(); }, expectedWaitMs, "the clearing's end");
    if (!outcome.met)
        return ::testing::AssertionFailure()
               << "the clearing did not end: " << unmetWaitText(outcome.waitedMs);
    if (!finished.first().first().toBool())
        return ::testing::AssertionFailure()
               << "the clearing ended after " << secondsText(outcome.waitedMs)
               << ", saying it did not clear";
    return ::testing::AssertionSuccess();
}

} // namespace kestova::test
