// Deleting browser profiles for good: a deleted one, one a closing deck no
// longer reaches, and what the engine writes after the deletion.

#include "document/deck_package.h"
#include "web/deck_window_profiles.h"
#include "web/profile_store_drain.h"
#include "web/profile_store_maintenance.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "profile_store_fixture.h"
#include "web_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include <csignal>
#include <memory>

using namespace kestova;
using namespace std::chrono_literals;

TEST_F(ProfileStoreMaintenanceTest, RemovesAProfileForGood)
{
    const QUuid id = QUuid::createUuid();
    signIn(id);
    ASSERT_TRUE(profileFoldersExist(id));
    QPointer<QWebEngineProfile> profile = m_store.profile(id);
    // A page of the profile loaded ahead goes with the removal.
    const QUuid window = QUuid::createUuid();
    m_prefetcher.setWanted(window, {{m_server.url(QStringLiteral("/page")), id}});
    KESTOVA_WAIT_EQ(m_prefetcher.cachedPageCount(window), 1, test::expectedWaitMs);

    const test::ProfileReleaseWarnings releaseWarnings;
    QPointer<ProfileStoreRemoval> removal =
        removeProfileStore(id, window, m_store, m_prefetcher, &m_settings);
    ASSERT_NE(removal, nullptr);
    removal->setSettings(&m_settings);
    QSignalSpy finished(removal.data(), &ProfileStoreRemoval::finished);
    EXPECT_EQ(m_prefetcher.cachedPageCount(window), 0);
    KESTOVA_WAIT_TRUE(finished.count() == 1, test::expectedWaitMs);
    const QStringList warnings = releaseWarnings.warnings();

    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(profile.isNull());
    EXPECT_FALSE(m_store.hasProfile(id));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    // The removal ends once a look after the deletion finds nothing.
    EXPECT_FALSE(profileFoldersExist(id));
    EXPECT_TRUE(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey).isEmpty());

    // A profile made anew under that identifier starts signed out.
    EXPECT_EQ(cookieNames(m_store.cookies(id)), QStringList());
    EXPECT_EQ(sentCookie(id), QByteArray());
}

// A profile deleted while no page of it lives is listed for a later start
// from the first moment, before any of its folders goes: a program killed
// right then has them, sign-ins and all, deleted by the drain of its next
// start. The program runs in a child process, with the application's own
// settings.
TEST_F(ProfileStoreMaintenanceTest, AProfileDeletedWithNoPageAliveIsLeftToTheNextStartAtOnce)
{
    const char *childVariable = "KESTOVA_KILLED_AFTER_DELETING";
    const QUuid id = QUuid::fromString(QStringLiteral("4B1D7E0C-2F55-4C8E-9A13-6D0E5B7F2A91"));
    if (isKilledChild(childVariable)) {
        signIn(id);
        ASSERT_NE(removeProfileStore(id, QUuid::createUuid(), m_store, m_prefetcher), nullptr);
        ::kill(::getpid(), SIGKILL);
    }
    runKilledChild(childVariable);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(profileFoldersExist(id));

    QSettings application(m_home.filePath(QStringLiteral("config/%1/%2.conf")
                                              .arg(QCoreApplication::organizationName(),
                                                   QCoreApplication::applicationName())),
                          QSettings::IniFormat);
    ProfileStoreDrain drain(&application, removeProfileFolders);
    QSignalSpy drained(&drain, &ProfileStoreDrain::finished);
    drain.start();
    KESTOVA_WAIT_TRUE(drained.count() == 1, test::expectedWaitMs);
    EXPECT_FALSE(profileFoldersExist(id));
    EXPECT_TRUE(storedUUIDs(application, pendingProfileStoreRemovalsKey).isEmpty());
}

// A page of a deleted profile that still lives keeps its storage on disk
// until it goes: the profile is listed for a later start from the first
// moment, nothing is deleted under the page, a profile brought back starts in
// another storage, and the folders go, and leave the list, once the page
// does.
TEST_F(ProfileStoreMaintenanceTest, AProfileDeletedWhileAPageLivesIsListedUntilThePageGoes)
{
    const QUuid id = QUuid::createUuid();
    signIn(id);
    std::unique_ptr<WebPage> held(m_store.createPage(id, nullptr));
    ASSERT_TRUE(test::load(*held, m_server.url(QStringLiteral("/page"))));
    const QUuid other = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    m_settings.setValue(pendingProfileStoreRemovalsKey,
                        QStringList{other.toString(QUuid::WithoutBraces)});

    EXPECT_EQ(removeProfileStore(id, QUuid::createUuid(), m_store, m_prefetcher, &m_settings),
              nullptr);
    EXPECT_EQ(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey), (QList<QUuid>{other, id}));
    QTest::qWait(int(ProfileStoreRemoval::defaultRetryInterval.count()) * 2);
    EXPECT_TRUE(QFileInfo::exists(profileFolders(id).data));
    EXPECT_NE(m_store.profile(id), held->profile());
    EXPECT_NE(currentStorageName(id), profileStorageName(id));

    held.reset();
    KESTOVA_WAIT_TRUE(!profileFoldersExist(id), test::expectedWaitMs);
    KESTOVA_WAIT_EQ(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey), QList<QUuid>{other},
                    test::expectedWaitMs);
}

// A profile deleted while a page of it still lives (a slide's page on its
// way out, say), then brought back by an undo: neither the living page nor
// the profile brought back finds anything its sites stored, nor a cookie.
TEST_F(ProfileStoreMaintenanceTest, AProfileBroughtBackAfterADeletionFindsNoSiteData)
{
    const QString signedIn = QStringLiteral(R"({"token":"T","databases":["signin"],"workers":1})");
    const QString nothing = QStringLiteral(R"({"token":null,"databases":[],"workers":0})");
    const QUuid id = QUuid::createUuid();
    std::unique_ptr<WebPage> living = signedInPage(id);
    ASSERT_EQ(siteDataOf(*living), signedIn);

    removeProfileStore(id, QUuid::createUuid(), m_store, m_prefetcher, &m_settings);
    KESTOVA_WAIT_EQ(siteDataOf(*living), nothing, test::expectedWaitMs);
    // Undo: the deck has the profile again, and a slide of it loads.
    EXPECT_EQ(siteData(id), nothing);
    EXPECT_EQ(sentCookie(id), QByteArray());
    living.reset();
    EXPECT_EQ(siteData(id), nothing);
    EXPECT_EQ(sentCookie(id), QByteArray());
}

// A deck window that closes for good takes along the profiles its deck had
// that no saved package names: one only added and never saved, and one
// added and then removed by an undo. Those its package names stay, and so
// does one another open deck window has.
TEST_F(ProfileStoreMaintenanceTest, AClosingDeckTakesAlongTheProfilesNoSavedPackageNames)
{
    const QUuid saved = QUuid::createUuid();
    const QUuid unsaved = QUuid::createUuid();
    const QUuid undone = QUuid::createUuid();
    const QUuid shared = QUuid::createUuid();
    for (const QUuid &id : {saved, unsaved, undone, shared})
        signIn(id);
    QTemporaryDir packages;
    const QString package = packages.filePath(QStringLiteral("Talk.kestova"));
    Deck deck;
    deck.browserProfiles = {{saved, QStringLiteral("Saved")}};
    ASSERT_TRUE(std::holds_alternative<PackageEntry>(writePackage(deck, package, nullptr)));
    ASSERT_EQ(packageProfileIds(package), QSet<QUuid>{saved});

    const QUuid window = QUuid::createUuid();
    const QUuid otherWindow = QUuid::createUuid();
    setDeckWindowProfiles(window, {saved, unsaved, undone, shared});
    setDeckWindowProfiles(window, {saved, unsaved, shared});
    setDeckWindowProfiles(otherWindow, {shared});
    {
        QObject closing;
        removeProfilesNoPackageNames(window, package, &closing, m_store, m_prefetcher, &m_settings);
        removeDeckWindowProfiles(window);
        // Listed at once: a program that quits now deletes them at its next
        // start.
        const QList<QUuid> listed = storedUUIDs(m_settings, pendingProfileStoreRemovalsKey);
        EXPECT_EQ(QSet<QUuid>(listed.begin(), listed.end()), (QSet<QUuid>{unsaved, undone}));
    }
    KESTOVA_WAIT_TRUE(!profileFoldersExist(unsaved) && !profileFoldersExist(undone),
                      test::expectedWaitMs);
    KESTOVA_WAIT_TRUE(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey).isEmpty(),
                      test::expectedWaitMs);
    EXPECT_EQ(sentCookie(saved), QByteArray("session=1"));
    EXPECT_EQ(sentCookie(shared), QByteArray("session=1"));
    EXPECT_EQ(sentCookie(unsaved), QByteArray());
    removeDeckWindowProfiles(otherWindow);

    // A deck never saved keeps none; a package that cannot be read, all.
    const QUuid untitled = QUuid::createUuid();
    signIn(untitled);
    setDeckWindowProfiles(window, {untitled});
    removeProfilesNoPackageNames(window, packages.filePath(QStringLiteral("Gone.kestova")), nullptr,
                                 m_store, m_prefetcher, &m_settings);
    EXPECT_TRUE(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey).isEmpty());
    removeProfilesNoPackageNames(window, QString(), nullptr, m_store, m_prefetcher, &m_settings);
    removeDeckWindowProfiles(window);
    KESTOVA_WAIT_TRUE(!profileFoldersExist(untitled), test::expectedWaitMs);
}

TEST_F(ProfileStoreMaintenanceTest, OnlyForgetsAProfileAnotherWindowUses)
{
    const QUuid id = QUuid::createUuid();
    const QUuid closing = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    signIn(id);
    setDeckWindowProfiles(other, {id});

    for (const std::optional<QUuid> &window :
         {std::optional<QUuid>(closing), std::optional<QUuid>()}) {
        QPointer<QWebEngineProfile> profile = m_store.profile(id);
        EXPECT_EQ(removeProfileStore(id, window, m_store, m_prefetcher, &m_settings), nullptr);
        EXPECT_TRUE(profile.isNull());
        EXPECT_FALSE(m_store.hasProfile(id));
    }
    removeDeckWindowProfiles(other);
    // The engine writes the forgotten profile's cookies out shortly after.
    KESTOVA_WAIT_EQ(cookieNames(storedProfileCookies(profileFolders(id).data)),
                    QStringList{"session"}, 120'000);
    // Its data was kept: the profile made anew is still signed in (once the
    // engine has let go of the forgotten one, which takes far longer on a
    // busy machine).
    KESTOVA_WAIT_EQ(sentCookie(id), QByteArray("session=1"), 120'000);
    EXPECT_FALSE(m_settings.contains(pendingProfileStoreRemovalsKey));
}

// The engine may write out what it held a moment after its profile went,
// into folders already deleted: what comes back is deleted again, and a
// storage that keeps coming back stays listed for a later start.
TEST_F(ProfileStoreMaintenanceTest, WhatTheEngineWritesAfterTheDeletionIsDeletedToo)
{
    struct Case
    {
        const char *name;
        int comebacks;
        bool removed;
        QList<std::pair<int, bool>> attempts;
    };
    const QList<Case> cases{
        {"once", 1, true, {{1, true}, {2, true}}},
        {"after every attempt",
         ProfileStoreRemoval::maxAttempts,
         false,
         {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.remove(pendingProfileStoreRemovalsKey);
        const QUuid id = QUuid::createUuid();
        const ProfileFolders folders = profileFolders(id);
        const auto writeLate = [&] {
            ASSERT_TRUE(QDir().mkpath(folders.data));
            QFile cookies(folders.data + QStringLiteral("/Cookies"));
            ASSERT_TRUE(cookies.open(QIODevice::WriteOnly));
            cookies.write("session=1");
        };
        writeLate();

        auto *removal = new ProfileStoreRemoval(id, m_store, &m_store);
        removal->setSettings(&m_settings);
        removal->setRetryInterval(50ms);
        QList<std::pair<int, bool>> attempts;
        QObject::connect(removal, &ProfileStoreRemoval::attempted, [&](int attempt, bool ok) {
            attempts.append({attempt, ok});
            if (attempt <= c.comebacks)
                writeLate();
        });
        QSignalSpy finished(removal, &ProfileStoreRemoval::finished);
        KESTOVA_WAIT_TRUE(finished.count() == 1, test::expectedWaitMs);

        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.removed);
        EXPECT_EQ(profileFoldersExist(id), !c.removed);
        EXPECT_EQ(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey),
                  c.removed ? QList<QUuid>{} : QList<QUuid>{id});
    }
}

TEST_F(ProfileStoreMaintenanceTest, UnlinksAPlantedLinkInsteadOfWalkingIt)
{
    const QUuid id = QUuid::createUuid();
    QTemporaryDir target;
    const QString precious = target.filePath(QStringLiteral("precious.txt"));
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const ProfileFolders folders = profileFolders(id);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folders.data).path()));
    ASSERT_TRUE(QFile::link(target.path(), folders.data));

    QPointer<ProfileStoreRemoval> removal =
        removeProfileStore(id, QUuid::createUuid(), m_store, m_prefetcher, &m_settings);
    ASSERT_NE(removal, nullptr);
    removal->setSettings(&m_settings);
    QSignalSpy finished(removal.data(), &ProfileStoreRemoval::finished);
    KESTOVA_WAIT_TRUE(finished.count() == 1, test::expectedWaitMs);

    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(folderExists(folders.data));
    EXPECT_TRUE(QFileInfo::exists(precious));
}

TEST_F(ProfileStoreMaintenanceTest, RemovingAClearedProfileDeletesTheStorageItWasGiven)
{
    const QUuid id = QUuid::createUuid();
    signIn(id);
    auto *clearing = new ProfileSessionClearing(id, m_store, &m_settings);
    QSignalSpy cleared(clearing, &ProfileSessionClearing::finished);
    ASSERT_TRUE(cleared.wait(test::expectedWaitMs));
    signIn(id);
    const QString given = currentStorageName(id);
    ASSERT_NE(given, profileStorageName(id));
    const ProfileFolders folders = storageFolders(given);
    ASSERT_TRUE(folderExists(folders.data));

    QPointer<ProfileStoreRemoval> removal =
        removeProfileStore(id, QUuid::createUuid(), m_store, m_prefetcher, &m_settings);
    ASSERT_NE(removal, nullptr);
    removal->setSettings(&m_settings);
    KESTOVA_WAIT_TRUE(!folderExists(folders.data) && !folderExists(folders.cache),
                      test::expectedWaitMs);
    KESTOVA_WAIT_TRUE(!profileFoldersExist(id), test::expectedWaitMs);
    EXPECT_EQ(currentStorageName(id), profileStorageName(id));
    KESTOVA_WAIT_TRUE(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey).isEmpty(),
                      test::expectedWaitMs);
}
