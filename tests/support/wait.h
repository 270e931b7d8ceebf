#pragma once

#include <QTest>

#include <gtest/gtest.h>

// Waits until `actual` equals `expected`, then asserts it, so that a time-out
// fails the test with both values. (QTest's QTRY macros only log outside a
// QTest run.)
#define KESTOVA_WAIT_EQ(actual, expected, timeout)                                                 \
    do {                                                                                           \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, timeout);                    \
        ASSERT_EQ(actual, expected);                                                               \
    } while (false)
#define KESTOVA_WAIT_TRUE(condition, timeout)                                                      \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeout))
