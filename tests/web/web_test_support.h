#pragma once

#include "support/local_http_server.h"
#include "support/print_text.h"
#include "support/wait.h"
#include "web/web_page.h"

#include <QByteArrayList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iosfwd>
#include <source_location>
#include <string>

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

// While it lives, records the engine's warnings that a profile was released
// before its pages, which come just before the engine crashes.
class ProfileReleaseWarnings
{
public:
    ProfileReleaseWarnings();
    ~ProfileReleaseWarnings();
    ProfileReleaseWarnings(const ProfileReleaseWarnings &) = delete;
    ProfileReleaseWarnings &operator=(const ProfileReleaseWarnings &) = delete;

    QStringList warnings() const;
};

// Loads the address and waits; true when it loaded. A load that never ends
// fails the test, naming the call and what the page showed.
bool load(WebPage &page, const QUrl &url,
          const std::source_location &where = std::source_location::current());
// The result of a script run in the page, waited for. A script that gives
// none fails the test, naming the call, the script and what the page showed;
// the result is then empty.
QVariant runScript(WebPage &page, const QString &script,
                   const std::source_location &where = std::source_location::current());
// What the page's own script, the body of an async function, gives once its
// promise settles, as text: "error …" where it throws. One that never settles
// fails the test, naming the call, the script and what the page showed, and
// gives "no outcome".
QString settledScript(WebPage &page, const QString &body,
                      const std::source_location &where = std::source_location::current());
// Where the page is and how its load stands, for messages: "http://… (loaded,
// engine idle)".
std::string pageState(const WebPage &page);
// Every file below `folder`, hidden ones too.
QStringList filesBelow(const QString &folder);
// Writes `contents` to `file`, making the folders it lies in.
void writeFile(const QString &file, const QByteArray &contents);
// The paths of the requests the server received, leaving out favicons.
QByteArrayList pagePaths(const LocalHttpServer &server);
// Writes the widget's picture to build/test-output/web/<name>.png.
void saveGrab(QWidget *widget, const QString &name);

} // namespace kestova::test

namespace kestova {

struct WebCheckOutcome;

// How a failed expectation shows a page's state and a check's verdict.
void PrintTo(const WebLoadStatus &status, std::ostream *out);
void PrintTo(const WebCheckOutcome &outcome, std::ostream *out);

} // namespace kestova
