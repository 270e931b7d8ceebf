#pragma once

#include "support/local_http_server.h"
#include "web/web_page.h"

#include <QByteArrayList>
#include <QTemporaryDir>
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

namespace kestova::test {

// Puts the user's data and cache locations, and with them every browser
// profile's folders, into a temporary folder for one test.
class WebProfileTest : public ::testing::Test
{
protected:
    WebProfileTest();
    ~WebProfileTest() override;

    QTemporaryDir m_home;

private:
    QByteArray m_oldDataHome;
    QByteArray m_oldCacheHome;
};

// Loads the address and waits; true when it loaded.
bool load(WebPage &page, const QUrl &url);
// The result of a script run in the page, waited for.
QVariant runScript(WebPage &page, const QString &script);
// The paths of the requests the server received, leaving out favicons.
QByteArrayList pagePaths(const LocalHttpServer &server);

} // namespace kestova::test
