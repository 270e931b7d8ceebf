#pragma once

#include "support/run_until.h"

#include <gtest/gtest.h>

namespace kestova::test {

// The limit of a wait for what a test expects to happen: far above the time
// it takes on a machine however busy, so that only a fault reaches it. The
// suite's own time-out is the real bound. (Checks that something does not
// happen wait a short while of their own.)
inline constexpr int expectedWaitMs = 300'000;

} // namespace kestova::test

// Waits until `actual` equals `expected`, then asserts the value last read, so
// that a time-out fails the test with both values. `actual` is read once a
// turn: a second read could see something else (a file being rewritten).
// (QTest's QTRY macros only log outside a QTest run.)
#define KESTOVA_WAIT_EQ(actual, expected, timeout)                                                 \
    do {                                                                                           \
        auto kestovaLastRead = (actual);                                                           \
        (void)::kestova::test::runUntil(                                                           \
            [&] {                                                                                  \
                kestovaLastRead = (actual);                                                        \
                return kestovaLastRead == (expected);                                              \
            },                                                                                     \
            timeout);                                                                              \
        ASSERT_EQ(kestovaLastRead, expected);                                                      \
    } while (false)
#define KESTOVA_WAIT_TRUE(condition, timeout)                                                      \
    ASSERT_TRUE(::kestova::test::runUntil([&] { return bool(condition); }, timeout))
