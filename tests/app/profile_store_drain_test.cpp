/*
 * Tests the drain that removes browser-profile store folders listed under
 * pendingProfileStoreRemovalsKey in the settings. The fixture points the XDG data and cache
 * locations into a temporary folder and sets the AppUpdater test variable. fill() gives each store
 * folder a "Cookies" file so that its removal shows. drain() runs a KestovaApplication with a
 * remover that records each id it is given, can be made to fail, and otherwise calls
 * removeProfileFolders. The tests check removal order, that failures stay pending, that texts not
 * read as profile ids are left alone, that profiles an open deck uses are skipped, and that a link
 * is removed without its target.
 */
#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "document/deck_document.h"
#include "web/profile_store_drain.h"
#include "web/profile_store_maintenance.h"
#include "web/web_profile_store.h"

#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

using namespace kestova;

namespace {

// Pending removals of browser-profile stores, in a temporary data folder.
class ProfileStoreDrainTest : public ::testing::Test
{
protected:
    // m_folder is declared before m_settings, so the temporary folder exists by the time its path
    // builds the settings file name.
    ProfileStoreDrainTest()
        : m_settings(QDir(m_folder.path()).filePath(QStringLiteral("settings.ini")),
                     QSettings::IniFormat)
    {
        qputenv(AppUpdater::testEnvironmentVariable, "1");
        qputenv("XDG_DATA_HOME", QDir(m_folder.path()).filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", QDir(m_folder.path()).filePath(QStringLiteral("cache")).toUtf8());
    }
    // The XDG variables are cleared so later tests do not inherit the temporary locations.
    ~ProfileStoreDrainTest() override
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }

    static void fill(const QString &folder)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(QStringLiteral("Cookies")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stored");
    }

    static QUuid storedProfile()
    {
        const QUuid id = QUuid::createUuid();
        fill(profileFolders(id).data);
        fill(profileFolders(id).cache);
        return id;
    }

    // True while either the data or the cache folder of the profile is still there.
    static bool hasFolders(const QUuid &id)
    {
        return QFileInfo::exists(profileFolders(id).data) ||
               QFileInfo::exists(profileFolders(id).cache);
    }

    void setPending(const QStringList &texts)
    {
        m_settings.setValue(pendingProfileStoreRemovalsKey, texts);
    }

    // Runs the application until its drain is done; the profiles it tried.
    QList<QUuid> drain(const std::function<bool(const QUuid &)> &failing, int windows = 1,
                       const std::function<void(KestovaApplication &)> &prepare = {})
    {
        // Shared pointers keep the list and its lock alive inside the remover the application
        // holds; the lock guards the list in case the remover is called off the test's thread.
        auto tried = std::make_shared<QList<QUuid>>();
        auto mutex = std::make_shared<std::mutex>();
        KestovaApplication app(&m_settings, [=](const QUuid &id) {
            {
                std::lock_guard lock(*mutex);
                tried->append(id);
            }
            // A failing id returns false without touching its folders; otherwise the result of the
            // real removal is reported.
            return !failing(id) && removeProfileFolders(id);
        });
        QSignalSpy finished(&app, &KestovaApplication::drainFinished);
        // prepare runs before the windows are made, so a test can open a deck of its own first.
        if (prepare)
            prepare(app);
        for (int index = 0; index < windows; ++index)
            app.newDeck();
        // drainFinished marks the end. The 200 ms pause afterwards makes sure a second window did
        // not start another drain, so exactly one report is expected.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, test::expectedWaitMs));
        // No second report follows.
        QTest::qWait(200);
        EXPECT_EQ(finished.size(), 1);
        std::lock_guard lock(*mutex);
        return *tried;
    }

    QStringList pending() const
    {
        return m_settings.value(pendingProfileStoreRemovalsKey).toStringList();
    }

    QTemporaryDir m_folder;
    QSettings m_settings;
};

// b's remover fails. All three are tried in list order; a and c lose their folders and only b
// stays pending. It is written back in upper case although it was stored in lower case.
TEST_F(ProfileStoreDrainTest, RemovesInListOrderAndKeepsWhatFailed)
{
    const QUuid a = storedProfile();
    const QUuid b = storedProfile();
    const QUuid c = storedProfile();
    const auto text = [](const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); };
    // Lower case is read too.
    setPending({text(a), text(b).toLower(), text(c)});
    // Two windows drain once.
    const QList<QUuid> tried = drain([b](const QUuid &id) { return id == b; }, 2);
    EXPECT_EQ(tried, (QList<QUuid>{a, b, c}));
    EXPECT_FALSE(hasFolders(a));
    EXPECT_TRUE(hasFolders(b));
    EXPECT_FALSE(hasFolders(c));
    EXPECT_EQ(pending(), QStringList{text(b)});
}

// Neither "../x", nor an id in braces, nor plain prose is tried; the folder "../x" could name is
// left in place and the list stays as it was.
TEST_F(ProfileStoreDrainTest, TextsThatAreNotProfilesTouchNothing)
{
    // What "../x" would name beside the profile folders.
    const QString beside =
        QDir::cleanPath(profileFolders(QUuid::createUuid()).data + QStringLiteral("/../../x"));
    // Folders one and two levels above a profile's data folder, so that any escape from the
    // profile folders would show.
    fill(beside);
    fill(QDir::cleanPath(profileFolders(QUuid::createUuid()).data + QStringLiteral("/../x")));
    const QStringList texts{QStringLiteral("../x"),
                            QStringLiteral("{") +
                                QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                QStringLiteral("}"),
                            QStringLiteral("not a profile")};
    setPending(texts);
    EXPECT_TRUE(drain([](const QUuid &) { return false; }).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(beside));
    EXPECT_EQ(pending(), texts);
}

TEST_F(ProfileStoreDrainTest, AProfileAnOpenDeckUsesStaysUntouched)
{
    const QUuid used = storedProfile();
    setPending({used.toString(QUuid::WithoutBraces).toUpper()});
    // prepare opens a deck that lists the pending profile; that profile is never tried, keeps its
    // folders and stays pending.
    const QList<QUuid> tried =
        drain([](const QUuid &) { return false; }, 1,
              [used](KestovaApplication &app) {
                  DeckWindow *window = app.newDeck();
                  window->document()->editDeck(
                      [used](Deck &deck) {
                          deck.browserProfiles.append({used, QStringLiteral("Demo")});
                      },
                      QStringLiteral("Add Profile"));
              });
    EXPECT_TRUE(tried.isEmpty());
    EXPECT_TRUE(hasFolders(used));
    EXPECT_EQ(pending().size(), 1);
}

TEST_F(ProfileStoreDrainTest, AFolderReplacedByALinkLeavesTheLinkTargetAlone)
{
    const QUuid id = QUuid::createUuid();
    const QString target = QDir(m_folder.path()).filePath(QStringLiteral("elsewhere"));
    fill(target);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(profileFolders(id).data).absolutePath()));
    // The profile's data folder is a symbolic link to a folder outside the profile folders.
    ASSERT_TRUE(QFile::link(target, profileFolders(id).data));
    setPending({id.toString(QUuid::WithoutBraces)});
    drain([](const QUuid &) { return false; });
    // The link itself is gone, the target's Cookies file remains, and the entry leaves the pending
    // list.
    EXPECT_FALSE(QFileInfo(profileFolders(id).data).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("Cookies"))));
    EXPECT_TRUE(pending().isEmpty());
}

} // namespace
