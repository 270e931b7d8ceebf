#pragma once

#include "web/profile_cookies.h"
#include "web/profile_store_maintenance.h"
#include "web/shared_web_session.h"
#include "web/web_page.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "clearing_wait.h"
#include "web_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

namespace kestova::test {

inline bool folderExists(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

inline bool profileFoldersExist(const QUuid &id)
{
    const ProfileFolders folders = profileFolders(id);
    return folderExists(folders.data) || folderExists(folders.cache);
}

inline QStringList cookieNames(const QList<QNetworkCookie> &cookies)
{
    QStringList names;
    for (const QNetworkCookie &cookie : cookies)
        names.append(QString::fromUtf8(cookie.name()));
    return names;
}

inline QStringList cookieNames(ProfileCookies *cookies)
{
    return cookieNames(cookies->cookies());
}

// A store of browser profiles of the test's own, a local server whose sites
// sign in, and settings of the test's own.
class ProfileStoreMaintenanceTest : public test::WebProfileTest
{
protected:
    ProfileStoreMaintenanceTest()
    {
        m_server.setRoute("/sign-in",
                          test::LocalHttpServer::Response{
                              .status = 200,
                              .headers = {{"Content-Type", "text/html"},
                                          {"Set-Cookie", "session=1; Max-Age=3600; Path=/"}},
                              .body = "<html><body>signed in</body></html>"});
        m_server.setRoute("/page", "<html><body>page</body></html>", "text/html");
        // A site that keeps its sign-in everywhere a page can.
        m_server.setRoute(
            "/app", test::LocalHttpServer::Response{
                        .status = 200,
                        .headers = {{"Content-Type", "text/html"},
                                    {"Set-Cookie", "session=1; Max-Age=3600; Path=/"}},
                        .body = "<html><body>app<script>"
                                "localStorage.setItem('token', 'T');"
                                "const open = indexedDB.open('signin', 1);"
                                "open.onupgradeneeded = () => open.result.createObjectStore('kv');"
                                "open.onsuccess = () => {"
                                "  const t = open.result.transaction('kv', 'readwrite');"
                                "  t.objectStore('kv').put('T', 'token');"
                                "  t.oncomplete = async () => {"
                                "    await navigator.serviceWorker.register('/worker.js');"
                                "    await navigator.serviceWorker.ready;"
                                "    window.signedIn = true; }; };"
                                "</script></body></html>"});
        m_server.setRoute("/worker.js", "self.addEventListener('fetch', () => {});",
                          "text/javascript");
        // A page the HTTP cache may keep for an hour.
        m_server.setRoute("/cached", test::LocalHttpServer::Response{
                                         .status = 200,
                                         .headers = {{"Content-Type", "text/html"},
                                                     {"Cache-Control", "max-age=3600"}},
                                         .body = "<html><body>cached</body></html>"});
    }

    // A page of the profile that has signed in to the site of /app in every
    // kind of storage, its script run to the end.
    std::unique_ptr<WebPage> signedInPage(const std::optional<QUuid> &profileId)
    {
        std::unique_ptr<WebPage> page(m_store.createPage(profileId, nullptr));
        EXPECT_TRUE(test::load(*page, m_server.url(QStringLiteral("/app"))));
        EXPECT_TRUE(test::runUntil(
            [&] {
                return test::runScript(*page, QStringLiteral("window.signedIn === true")).toBool();
            },
            test::expectedWaitMs));
        return page;
    }

    void signInEverywhere(const std::optional<QUuid> &profileId) { signedInPage(profileId); }

    // What a fresh page of the profile finds of that sign-in.
    QString siteData(const std::optional<QUuid> &profileId)
    {
        std::unique_ptr<WebPage> page(m_store.createPage(profileId, nullptr));
        if (!test::load(*page, m_server.url(QStringLiteral("/page"))))
            return QStringLiteral("not loaded");
        return siteDataOf(*page);
    }

    // What the page finds of that sign-in.
    static QString siteDataOf(WebPage &page)
    {
        test::runScript(page,
                        QStringLiteral("(async () => { const dbs = await indexedDB.databases();"
                                       "  const workers = await navigator.serviceWorker"
                                       "    .getRegistrations();"
                                       "  window.found = JSON.stringify({token: localStorage"
                                       "    .getItem('token'), databases: dbs.map(d => d.name),"
                                       "    workers: workers.length}); })()"));
        if (!test::runUntil(
                [&] { return test::runScript(page, QStringLiteral("'found' in window")).toBool(); },
                test::expectedWaitMs))
            return QStringLiteral("no answer");
        return test::runScript(page, QStringLiteral("window.found")).toString();
    }

    // Clears the profile (none: the shared session); whether it ended well.
    ::testing::AssertionResult clear(const std::optional<QUuid> &profileId)
    {
        return test::clearingCleared(
            profileId ? new ProfileSessionClearing(profileId, m_store, &m_settings)
                      : clearSharedWebSession(m_store, m_prefetcher));
    }

    // How many deletions of that storage are under way.
    qsizetype removalsOf(const QString &storageName) const
    {
        const QList<ProfileStoreRemoval *> removals = m_store.findChildren<ProfileStoreRemoval *>();
        return std::count_if(removals.begin(), removals.end(), [&](ProfileStoreRemoval *removal) {
            return removal->storageName() == storageName;
        });
    }

    int requestsFor(const QByteArray &path) const
    {
        return int(test::pagePaths(m_server).count(path));
    }

    // Loads a page of the profile that sets a cookie, and waits until the
    // profile reports it.
    void signIn(const std::optional<QUuid> &profileId)
    {
        std::unique_ptr<WebPage> page(m_store.createPage(profileId, nullptr));
        ASSERT_TRUE(test::load(*page, m_server.url(QStringLiteral("/sign-in"))));
        KESTOVA_WAIT_EQ(cookieNames(m_store.cookies(profileId)), QStringList{"session"},
                        test::expectedWaitMs);
    }

    // The cookie header that a fresh page of the profile sends.
    QByteArray sentCookie(const std::optional<QUuid> &profileId)
    {
        std::unique_ptr<WebPage> page(m_store.createPage(profileId, nullptr));
        const qsizetype before = m_server.requests().size();
        if (!test::load(*page, m_server.url(QStringLiteral("/page"))))
            return "not loaded";
        for (qsizetype i = before; i < m_server.requests().size(); ++i) {
            if (m_server.requests().at(i).target == "/page")
                return m_server.requests().at(i).header("Cookie");
        }
        return "not requested";
    }

    QString settingsPath() const { return m_home.filePath(QStringLiteral("settings.ini")); }

    // Whether this runs as the child process of runKilledChild(variable),
    // which its test ends by killing: its profiles, caches and application
    // settings are then kept in the home of the test that started it.
    bool isKilledChild(const char *variable)
    {
        const QString parentHome = qEnvironmentVariable(variable);
        if (parentHome.isEmpty())
            return false;
        for (const auto &[name, folder] :
             {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"},
              std::pair{"XDG_CONFIG_HOME", "config"}}) {
            qputenv(name, QDir(parentHome).filePath(QString::fromLatin1(folder)).toLocal8Bit());
        }
        m_home.remove();
        return true;
    }

    // Runs the test under way again in a child process (see isKilledChild)
    // and waits for it to be killed.
    void runKilledChild(const char *variable)
    {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(variable), m_home.path());
        const int childMilliseconds = test::giveChildTestTime(environment, 120'000);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2")
                 .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
        KESTOVA_WAIT_TRUE(child.state() == QProcess::NotRunning, childMilliseconds);
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child did not get to its end";
    }

    test::LocalHttpServer m_server;
    WebProfileStore m_store;
    WebPrefetcher m_prefetcher{m_store};
    QSettings m_settings{settingsPath(), QSettings::IniFormat};
};

} // namespace kestova::test

// The cases of the fixture name these as their own.
using kestova::test::cookieNames;
using kestova::test::folderExists;
using kestova::test::profileFoldersExist;
using kestova::test::ProfileStoreMaintenanceTest;
