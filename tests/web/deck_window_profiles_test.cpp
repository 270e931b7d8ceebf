/*
 * Tests the record of which profiles each deck window uses and what each window is named, as read
 * through isProfileInUse and decksUsingProfile, and the folder names a profile gets. The record is
 * kept by window identifier through free functions, so the test makes fresh identifiers and
 * removes both windows' entries at its end.
 */
#include "web/deck_window_profiles.h"
#include "web/web_profile_store.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kestova;

TEST(DeckWindowProfiles, ProfileInUseOnlyThroughOtherWindows)
{
    const QUuid windowA = QUuid::createUuid();
    const QUuid windowB = QUuid::createUuid();
    const QUuid shared = QUuid::createUuid();
    const QUuid onlyA = QUuid::createUuid();

    // `shared` is listed by both windows, and `onlyA` by window A alone.
    setDeckWindowProfiles(windowA, {shared, onlyA});
    setDeckWindowProfiles(windowB, {shared});
    setDeckWindowName(windowA, QStringLiteral("Talk"));
    setDeckWindowName(windowB, QStringLiteral("Talk copy"));

    struct Case
    {
        QUuid profile;
        QUuid askingWindow;
        bool inUse;
    };
    // A profile counts as in use only when a window other than the asking one lists it. A window
    // with no entry, or the null identifier, excludes nothing. A profile that no window lists is
    // never in use.
    const Case cases[] = {
        {shared, windowA, true}, // B still uses it
        {shared, windowB, true}, // A still uses it
        {onlyA, windowA, false}, // the asking window itself never counts
        {onlyA, windowB, true},
        {onlyA, QUuid::createUuid(), true}, // a window without an entry
        {QUuid::createUuid(), QUuid(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isProfileInUse(c.profile, c.askingWindow), c.inUse)
            << c.profile.toString().toStdString();

    // The decks that use it are named, the asking one never.
    EXPECT_EQ(decksUsingProfile(shared, windowA), QStringList{"Talk copy"});
    // A is the only window with onlyA, and the asking window is left out, so the list is empty.
    EXPECT_EQ(decksUsingProfile(onlyA, windowA), QStringList());
    EXPECT_EQ(decksUsingProfile(shared, QUuid()), (QStringList{"Talk", "Talk copy"}));
    // With the null identifier no window is left out. After B is renamed "Backup", it comes before
    // "Talk", so the names are listed in name order, not window order.
    setDeckWindowName(windowB, QStringLiteral("Backup"));
    EXPECT_EQ(decksUsingProfile(shared, QUuid()), (QStringList{"Backup", "Talk"}));

    // An empty set removes the window's entry, as closing it does.
    setDeckWindowProfiles(windowB, {});
    // Only A lists shared now, so asking as A finds no other window, while asking as B finds A.
    EXPECT_FALSE(isProfileInUse(shared, windowA));
    EXPECT_TRUE(isProfileInUse(shared, windowB));
    // With A removed too, no entries are left.
    removeDeckWindowProfiles(windowA);
    EXPECT_FALSE(isProfileInUse(shared, windowB));
    EXPECT_FALSE(isProfileInUse(onlyA, windowB));
    EXPECT_EQ(decksUsingProfile(shared, windowB), QStringList());
    // Removing a window that has no entry does nothing.
    removeDeckWindowProfiles(windowA); // closing twice is harmless
    removeDeckWindowProfiles(windowB);
}

TEST(ProfileFolders, NamedByTheUpperCaseIdentifierUnderDataAndCache)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}"));
    // A lowercase identifier in braces becomes upper case with no braces.
    EXPECT_EQ(profileStorageName(id), QStringLiteral("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D"));

    // The data folder lies under AppDataLocation and the cache folder under CacheLocation, and
    // both end in the storage name.
    const ProfileFolders folders = profileFolders(id);
    const QString name = QStringLiteral("/0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D");
    EXPECT_TRUE(folders.data.startsWith(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + '/'));
    EXPECT_TRUE(folders.cache.startsWith(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + '/'));
    EXPECT_TRUE(folders.data.endsWith(name));
    EXPECT_TRUE(folders.cache.endsWith(name));
    EXPECT_NE(folders.data, folders.cache);
    // Two profiles never share a folder.
    EXPECT_NE(profileFolders(QUuid::createUuid()).data, profileFolders(QUuid::createUuid()).data);
}
