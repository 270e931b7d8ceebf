/*
 * Shared support for the web tests. WebProfileTest points XDG_DATA_HOME and XDG_CACHE_HOME into a
 * temporary folder for the length of one test and puts them back afterwards.
 * ProfileReleaseWarnings puts a message handler in place that keeps the engine's profile-release
 * warnings. load, runScript and settledScript each wait for the engine and fail the test with the
 * page's state when the wait runs out. The rest are small helpers for files, request logs,
 * screenshots and printing values in failure messages.
 */
#include "web_test_support.h"

#include "support/run_until.h"
#include "web/web_slide_checker.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <sstream>

namespace kestova::test {

namespace {

// Sets the variable and returns its old value, so the caller can put it back later.
QByteArray replaceEnvironment(const char *name, const QString &value)
{
    const QByteArray old = qgetenv(name);
    qputenv(name, value.toLocal8Bit());
    return old;
}

// An empty old value, whether the variable was unset or set to an empty string, leaves the
// variable unset.
void restoreEnvironment(const char *name, const QByteArray &old)
{
    if (old.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, old);
}

// Global, because a Qt message handler is a plain function and can carry no state of its own.
QStringList g_releaseWarnings;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the matching warnings and then passes every message on, so the usual output is unchanged.
void recordReleaseWarnings(QtMsgType type, const QMessageLogContext &context,
                           const QString &message)
{
    if (message.contains(QLatin1String("Release of profile requested")))
        g_releaseWarnings.append(message);
    g_previousHandler(type, context, message);
}

} // namespace

// Clears the warnings of any earlier recorder before putting its handler in place.
ProfileReleaseWarnings::ProfileReleaseWarnings()
{
    g_releaseWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordReleaseWarnings);
}

// Puts back the handler that was in place when this recorder was made.
ProfileReleaseWarnings::~ProfileReleaseWarnings()
{
    qInstallMessageHandler(g_previousHandler);
}

QStringList ProfileReleaseWarnings::warnings() const
{
    return g_releaseWarnings;
}

// m_home is declared before the two saved values, so the temporary folder exists when its paths
// are read; as a base class, this runs before any member of a derived fixture is built.
WebProfileTest::WebProfileTest()
    : m_oldDataHome(replaceEnvironment("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")))),
      m_oldCacheHome(replaceEnvironment("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache"))))
{}

WebProfileTest::~WebProfileTest()
{
    // The engine may still write a deleted profile's cache index for a
    // moment.
    m_home.setAutoRemove(false);
    // Retries the removal until it succeeds or the wait runs out; the temporary folder no longer
    // removes itself, so this is the only removal.
    const bool removed = kestova::test::runUntil(
        [this] { return QDir(m_home.path()).removeRecursively(); }, expectedWaitMs);
    EXPECT_TRUE(removed);
    restoreEnvironment("XDG_DATA_HOME", m_oldDataHome);
    restoreEnvironment("XDG_CACHE_HOME", m_oldCacheHome);
}

bool load(WebPage &page, const QUrl &url, const std::source_location &where)
{
    // The spy is made before load, so a loadFinished sent during the call is not missed.
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(url);
    const std::string what = "load(" + url.toString().toStdString() + ')';
    const WaitOutcome outcome =
        waitUntil([&] { return !finished.isEmpty(); }, expectedWaitMs, what, where);
    if (!outcome.met) {
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << what << " did not end: " << unmetWaitText(outcome.waitedMs) << "; the page "
            << pageState(page);
        return false;
    }
    // The signal's own result is not used; only the page's load status decides.
    return page.loadStatus().state == WebLoadStatus::State::loaded;
}

QVariant runScript(WebPage &page, const QString &script, const std::source_location &where)
{
    // Shared with the callback, which may still come after a time-out here
    // (the window's thread held up meanwhile).
    const auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, [result](const QVariant &value) { *result = value; });
    const std::string what = "runScript(\"" + script.toStdString() + "\")";
    const WaitOutcome outcome =
        waitUntil([&] { return result->has_value(); }, expectedWaitMs, what, where);
    if (!outcome.met) {
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << what << " gave no result: " << unmetWaitText(outcome.waitedMs) << "; the page "
            << pageState(page);
        return {};
    }
    // Read only after the wait was met, so the optional holds a value here.
    return **result;
}

QString settledScript(WebPage &page, const QString &body, const std::source_location &where)
{
    // The old window.outcome is deleted first, so a value left by an earlier call can't be taken
    // for this one's; either way the promise ends, outcome is set, as a string for a result or as
    // "error " and the error for a failure.
    runScript(page,
              QStringLiteral("delete window.outcome; Promise.resolve().then(async () => { %1 })"
                             ".then(r => window.outcome = String(r),"
                             " e => window.outcome = 'error ' + e)")
                  .arg(body),
              where);
    const std::string what = "settledScript(\"" + body.toStdString() + "\")";
    // Each poll runs a script of its own and waits for its answer.
    const WaitOutcome outcome = waitUntil(
        [&] { return runScript(page, QStringLiteral("'outcome' in window"), where).toBool(); },
        expectedWaitMs, what, where);
    if (!outcome.met) {
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << what << " did not settle: " << unmetWaitText(outcome.waitedMs) << "; the page "
            << pageState(page);
        return QStringLiteral("no outcome");
    }
    return runScript(page, QStringLiteral("window.outcome"), where).toString();
}

std::string pageState(const WebPage &page)
{
    std::ostringstream state;
    state << page.url().toString().toStdString() << " (";
    // Uses the PrintTo below, the same text a failed expectation shows.
    PrintTo(page.loadStatus(), &state);
    state << (page.isLoading() ? ", the engine loading)" : ", the engine idle)");
    return state.str();
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Lists only files, hidden ones included; folders are gone through but never listed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

void writeFile(const QString &file, const QByteArray &contents)
{
    // The ASSERT macros end only this function, so the caller goes on after a failure here.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path())) << file.toStdString();
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    ASSERT_EQ(out.write(contents), contents.size()) << file.toStdString();
}

QByteArrayList pagePaths(const LocalHttpServer &server)
{
    QByteArrayList paths;
    // The paths keep the order in which the server received them; the favicons the engine may ask
    // for on its own are left out, so the counts depend only on the pages that were loaded.
    for (const LocalHttpServer::Request &request : server.requests()) {
        if (request.target != "/favicon.ico")
            paths.append(request.target);
    }
    return paths;
}

void saveGrab(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/web");
    QDir().mkpath(folder);
    // Three rounds of posted layout requests, so that layouts started by the rounds before them
    // are also done before the grab.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace kestova::test

void kestova::PrintTo(const WebLoadStatus &status, std::ostream *out)
{
    // Indexed by the state's enum value, so the array must list the states in the enum's order.
    static const char *const states[] = {"idle", "loading", "loaded", "failed"};
    *out << states[int(status.state)];
    if (!status.message.isEmpty())
        *out << " \"" << status.message.toStdString() << '"';
}

void kestova::PrintTo(const WebCheckOutcome &outcome, std::ostream *out)
{
    // Indexed by the kind's enum value, so the array must list the kinds in the enum's order.
    static const char *const kinds[] = {"ok", "redirected", "failed"};
    *out << kinds[int(outcome.kind)];
    if (!outcome.text.isEmpty())
        *out << " \"" << outcome.text.toStdString() << '"';
}
