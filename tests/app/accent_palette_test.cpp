/*
 * Tests the accent palette kept in settings. It loads a stored string list or falls back to six
 * defaults, and it ignores indexes outside the list. It emits hexesChanged on every accepted set
 * but writes only when the list really changes, and a later run reads the list back. Each test
 * gets a temporary INI file; storedSettings syncs the fixture's QSettings and reopens the file, so
 * assertions see what is on disk rather than cached values.
 */
#include "ui/app_accent_palette.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// The six presets in order, used both as the load fallback and as the expected default list.
const QStringList defaults{"#3B5A7A", "#B91C1C", "#047857", "#A16207", "#6D28D9", "#BE185D"};

class AccentPaletteTest : public ::testing::Test
{
protected:
    // A settings file as another run of the program left it.
    QSettings &storedSettings()
    {
        // The sync must come first so the reopened object reads what m_settings wrote. Each call
        // replaces the previous reopened object, so a reference from an earlier call must not be
        // used after the next one.
        m_settings.sync();
        m_reopened = std::make_unique<QSettings>(path(), QSettings::IniFormat);
        return *m_reopened;
    }
    QString path() const { return m_directory.filePath(QStringLiteral("settings.ini")); }

    QTemporaryDir m_directory;
    // Member order puts this after m_directory, whose path it needs.
    QSettings m_settings{path(), QSettings::IniFormat};
    std::unique_ptr<QSettings> m_reopened;
};

} // namespace

TEST_F(AccentPaletteTest, LoadsTheStoredListOrTheDefaults)
{
    struct Case
    {
        const char *name;
        std::optional<QVariant> stored;
        QStringList hexes;
    };
    // Any stored list of texts is kept as it is, whether it has one entry, non-colour texts or
    // eight entries. An empty list, a list holding a non-text value, or a value that is not a list
    // all fall back to the defaults.
    const Case cases[] = {
        {"nothing stored", std::nullopt, defaults},
        {"one entry", QStringList{"#112233"}, {"#112233"}},
        {"an empty list", QStringList{}, defaults},
        {"a value among texts that is not a text", QVariantList{"#112233", QSize(1, 2), "#445566"},
         defaults},
        {"texts that are not colours", QStringList{"blue", "", "blue"}, {"blue", "", "blue"}},
        {"eight entries",
         QStringList{"1", "2", "3", "4", "5", "6", "7", "8"},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"something other than a list", QVariant(QSize(3, 4)), defaults},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing and then reopening gives each case a file that holds only its own stored value.
        m_settings.clear();
        if (c.stored)
            m_settings.setValue(AppAccentPalette::settingsKey, *c.stored);
        QSettings &settings = storedSettings();
        const QVariant before = settings.value(AppAccentPalette::settingsKey);

        const AppAccentPalette palette(&settings);
        EXPECT_EQ(palette.hexes(), c.hexes);
        // Loading never writes, not even the defaults.
        EXPECT_EQ(settings.contains(AppAccentPalette::settingsKey), c.stored.has_value());
        EXPECT_EQ(settings.value(AppAccentPalette::settingsKey), before);
    }
}

TEST_F(AccentPaletteTest, DefaultsAreTheFirstSwatchesOfANewDeck)
{
    EXPECT_EQ(AppAccentPalette::defaultHexes(), defaults);
}

TEST_F(AccentPaletteTest, SetOutsideTheListChangesNothing)
{
    AppAccentPalette palette(&m_settings);
    QSignalSpy changed(&palette, &AppAccentPalette::hexesChanged);
    // -1 and any index from 6 up fall outside the six defaults.
    for (const qsizetype index : {qsizetype(-1), qsizetype(6), qsizetype(100)})
        palette.set(index, "#000000");
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(palette.hexes(), defaults);
    EXPECT_FALSE(m_settings.contains(AppAccentPalette::settingsKey));
}

TEST_F(AccentPaletteTest, SettingTheSameValueNotifiesWithoutWriting)
{
    AppAccentPalette palette(&m_settings);
    QSignalSpy changed(&palette, &AppAccentPalette::hexesChanged);
    // Index 2 already holds this value and setHexes gets the same list, yet each call still emits
    // once.
    palette.set(2, "#047857");
    palette.setHexes(defaults);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(storedSettings().contains(AppAccentPalette::settingsKey));
}

TEST_F(AccentPaletteTest, AChangeWritesTheWholeList)
{
    AppAccentPalette palette(&m_settings);
    QSignalSpy changed(&palette, &AppAccentPalette::hexesChanged);
    palette.set(2, "#123456");
    QStringList expected = defaults;
    expected[2] = "#123456";
    EXPECT_EQ(palette.hexes(), expected);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(storedSettings().value(AppAccentPalette::settingsKey).toStringList(), expected);
    // The next run reads it back.
    EXPECT_EQ(AppAccentPalette(&storedSettings()).hexes(), expected);

    // Restoring the presets is a change too, and is written.
    palette.setHexes(AppAccentPalette::defaultHexes());
    EXPECT_EQ(storedSettings().value(AppAccentPalette::settingsKey).toStringList(), defaults);
}

TEST_F(AccentPaletteTest, LetterCaseIsAChange)
{
    AppAccentPalette palette(&m_settings);
    // Only the letter case differs from the stored preset; the palette still counts it as a new
    // value and writes it.
    palette.set(0, "#3b5a7a");
    EXPECT_EQ(storedSettings().value(AppAccentPalette::settingsKey).toStringList().value(0),
              "#3b5a7a");
}

TEST_F(AccentPaletteTest, AOneEntryListSurvivesARestart)
{
    {
        AppAccentPalette palette(&m_settings);
        palette.setHexes({"#ABCDEF"});
    }
    EXPECT_EQ(AppAccentPalette(&storedSettings()).hexes(), QStringList{"#ABCDEF"});
}
