/*
 * Checks the recent-decks list kept in an INI file in a temporary folder: noting paths, reading
 * them back newest first, and clearing it.
 */
#include "app/recent_decks.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

TEST(RecentDecks, KeepsTheTenNewestOnceEachNewestFirst)
{
    QTemporaryDir folder;
    QSettings settings(QDir(folder.path()).filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    for (int index = 0; index < 12; ++index)
        RecentDecks::note(settings, QStringLiteral("/decks/%1.kestova").arg(index));
    // After twelve notes the list holds 11 down to 2, with 0 and 1 dropped. Noting 5 again moves
    // it to the front instead of adding a second entry, so 2 stays last.
    RecentDecks::note(settings, QStringLiteral("/decks/5.kestova"));
    const QStringList paths = RecentDecks::paths(settings);
    ASSERT_EQ(paths.size(), 10);
    EXPECT_EQ(paths.first(), QStringLiteral("/decks/5.kestova"));
    EXPECT_EQ(paths.count(QStringLiteral("/decks/5.kestova")), 1);
    EXPECT_EQ(paths.last(), QStringLiteral("/decks/2.kestova"));
    RecentDecks::clear(settings);
    EXPECT_TRUE(RecentDecks::paths(settings).isEmpty());
}

} // namespace
