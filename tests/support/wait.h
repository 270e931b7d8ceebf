#pragma once

#include "support/run_until.h"

#include <gtest/gtest.h>

#include <source_location>
#include <string>

// The limit of a wait for what a test expects to happen is
// `kestova::test::expectedWaitMs` (support/wait_limits.h): far above the time
// it takes on a machine however busy, so that only a fault reaches it, and
// within what is left of the test's own limit. (Checks that something does not
// happen wait a short while of their own.)

namespace kestova::test {

// Waits as waitUntil: a failure naming the wait as `what`, and how long it
// waited, unless `done` came to hold.
template <typename Predicate>
::testing::AssertionResult
waitFor(Predicate &&done, int timeoutMs, const std::string &what,
        const std::source_location &where = std::source_location::current())
{
    const WaitOutcome outcome = waitUntil(std::forward<Predicate>(done), timeoutMs, what, where);
    if (outcome.met)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ' ' << unmetWaitText(outcome.waitedMs);
}

} // namespace kestova::test

// Waits until `actual` equals `expected`, then asserts the value last read, so
// that a time-out fails the test with both values, naming the wait and how
// long it waited. `actual` is read once a turn: a second read could see
// something else (a file being rewritten). (QTest's QTRY macros only log
// outside a QTest run.)
#define KESTOVA_WAIT_EQ(actual, expected, timeout)                                                 \
    do {                                                                                           \
        auto kestovaLastRead = (actual);                                                           \
        const ::kestova::test::WaitOutcome kestovaWait = ::kestova::test::waitUntil(               \
            [&] {                                                                                  \
                kestovaLastRead = (actual);                                                        \
                return kestovaLastRead == (expected);                                              \
            },                                                                                     \
            timeout, "KESTOVA_WAIT_EQ(" #actual ", " #expected ")");                               \
        ASSERT_EQ(kestovaLastRead, expected)                                                       \
            << "KESTOVA_WAIT_EQ(" #actual ", " #expected ") "                                      \
            << ::kestova::test::unmetWaitText(kestovaWait.waitedMs);                               \
    } while (false)
// Waits until `condition` holds; a time-out fails the test, naming the wait
// and how long it waited. A message may follow (`<< …`).
#define KESTOVA_WAIT_TRUE(condition, timeout)                                                      \
    GTEST_ASSERT_(::kestova::test::waitFor([&] { return bool(condition); }, timeout,               \
                                           "KESTOVA_WAIT_TRUE(" #condition ")"),                   \
                  GTEST_FATAL_FAILURE_)
