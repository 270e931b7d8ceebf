/*
 * Tests the accent palette editor on the deck page: its preset swatches, its colour well, the
 * shared colour panel and the reset button. Each test opens a fresh DeckDocument whose deck may
 * carry an accent hex, builds a DeckSection over it with an AppAccentPalette backed by a temporary
 * settings file, and then drives clicks, double clicks and panel colour changes. The deck's accent
 * lives in the document and its undo stack, while the presets live only in settings. The tests
 * check that the two move together only while a swatch or the well is bound to the panel. TearDown
 * checks that the deck's own palette comes out unchanged.
 */
#include "inspector/accent_palette_editor.h"
#include "inspector/color_well.h"
#include "inspector/deck_section.h"
#include "inspector_fixture.h"
#include "support/wait.h"
#include "ui/app_accent_palette.h"
#include "ui/inspector_rows.h"
#include "ui/palette_color_panel.h"

#include <QColorDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Every test reaches the same dialog through the shared panel, so colours are driven through it
// rather than through the editor.
QColorDialog *panel()
{
    return PaletteColorPanel::shared().dialog();
}

// What a real double click delivers: a click, then the double-click event
// (QTest's double click sends only the latter to a widget).
void doubleClick(QWidget *widget)
{
    // The leading click is what selects a swatch that is not yet the accent;
    // DoubleClickOnAnotherSwatch relies on it to move the accent before any colour is picked.
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
}

Deck deckWithAccent(const std::optional<QString> &accent)
{
    // A single regular slide gives the page something to show; only the accent varies between
    // tests.
    Deck deck = deckOf({slideOf(SlideLayout::regular)});
    deck.accentHex = accent;
    return deck;
}

// A deck page over presets kept in a settings file of its own. The deck's
// own palette must come out of every test as it went in.
class AccentEditorTest : public ::testing::Test
{
protected:
    // The palette snapshot is taken before the page exists, so TearDown compares against the deck
    // as loaded. The page gets the fixture's palette, so preset edits land in the temporary
    // settings file.
    void open(const std::optional<QString> &accent)
    {
        document = std::make_unique<DeckDocument>(deckWithAccent(accent));
        m_palette = document->deck().palette;
        page = std::make_unique<DeckSection>(document.get(), nullptr, &palette);
        page->resize(272, 700);
        page->show();
    }

    void TearDown() override
    {
        // A test may destroy the document itself, as AReportAfterTheDocumentClosed does, so the
        // check runs only when one is left.
        if (document) {
            EXPECT_EQ(document->deck().palette, m_palette);
        }
    }

    AccentPaletteEditor *editor() const { return page->accentEditor(); }
    AccentSwatch *swatch(int index) const { return editor()->swatches().at(index); }
    std::optional<QString> accent() const { return document->deck().accentHex; }
    // Returns ringed swatch indices in swatch order; the tests expect either none or a single one.
    QList<int> ringed() const
    {
        QList<int> indices;
        for (const AccentSwatch *swatch : editor()->swatches()) {
            if (swatch->isRinged())
                indices.append(int(swatch->index()));
        }
        return indices;
    }
    QStringList storedPresets()
    {
        // Flushes first and reads the file through a separate QSettings object, so the check sees
        // what reached the file rather than this object's cache.
        settings.sync();
        return QSettings(settings.fileName(), QSettings::IniFormat)
            .value(AppAccentPalette::settingsKey)
            .toStringList();
    }
    // Sets a colour in the panel as the user would and waits for its report.
    void pick(const char *hex, qsizetype presetIndex)
    {
        panel()->setCurrentColor(QColor(hex));
        // Presets are held upper-case, so "#0a0b0c" picked would be awaited as "#0A0B0C".
        KESTOVA_WAIT_EQ(palette.hexes().at(presetIndex), QString(hex).toUpper(),
                        test::expectedWaitMs);
    }

    // The directory must come before the settings that use its path, because members are
    // constructed in declaration order.
    QTemporaryDir directory;
    QSettings settings{directory.filePath("settings.ini"), QSettings::IniFormat};
    AppAccentPalette palette{&settings};
    std::unique_ptr<DeckDocument> document;
    std::unique_ptr<DeckSection> page;

private:
    // Snapshot taken in open and compared in TearDown.
    DeckPalette m_palette;
};

} // namespace

// A lower-case accent still rings swatch 0, so matching ignores case, while a click writes the
// swatch's own upper-case text. Reset stays hidden because the presets are the defaults.
TEST_F(AccentEditorTest, LowerCaseAccentIsRingedAndAClickStoresTheSwatchText)
{
    open(QString("#3b5a7a"));
    EXPECT_EQ(ringed(), QList<int>{0});
    EXPECT_FALSE(editor()->resetButton()->isVisible());

    QTest::mouseClick(swatch(0), Qt::LeftButton);
    KESTOVA_WAIT_EQ(accent(), std::optional<QString>("#3B5A7A"), test::expectedWaitMs);
    EXPECT_EQ(swatch(0)->toolTip(), "Click to select — double-click to edit");
}

// The well falls back to "#3B5A7A", yet no swatch is ringed although swatch 0 holds that colour: a
// ring follows the stored accent, not the shown one.
TEST_F(AccentEditorTest, NoAccentRingsNothingAndTheWellShowsTheBuiltInAccent)
{
    open(std::nullopt);
    EXPECT_TRUE(ringed().isEmpty());
    EXPECT_EQ(editor()->well()->color(), QColor("#3B5A7A"));
    // An accent that does not parse shows the built-in one too.
    document->editDeck([](Deck &deck) { deck.accentHex = "teal"; }, "Set");
    EXPECT_EQ(editor()->well()->color(), QColor("#3B5A7A"));
    EXPECT_TRUE(ringed().isEmpty());
}

TEST_F(AccentEditorTest, EditingTheAccentSwatchMovesTheAccentAlongAsOneUndoStep)
{
    open(QString("#B91C1C"));
    const int stepsBefore = document->undoStack()->count();
    // Swatch 1 already matches the accent, so the double click hands it to the panel with that
    // colour current; each pick then rewrites preset 1 and the accent together.
    doubleClick(swatch(1));
    EXPECT_EQ(panel()->currentColor(), QColor("#B91C1C"));
    for (const char *hex : {"#111111", "#222222", "#333333"})
        pick(hex, 1);
    EXPECT_EQ(palette.hexes().at(1), "#333333");
    EXPECT_EQ(accent(), std::optional<QString>("#333333"));
    EXPECT_EQ(ringed(), QList<int>{1});
    EXPECT_EQ(storedPresets().at(1), "#333333");
    saveGrab(page->section(DeckSection::Part::accent), "inspector-deck-presets", 2);

    // The first click rewrote the same text: no step. The run is one.
    EXPECT_EQ(document->undoStack()->count(), stepsBefore + 1);
    // Undo restores only the accent.
    document->undoStack()->undo();
    EXPECT_EQ(accent(), std::optional<QString>("#B91C1C"));
    // The presets are settings, not part of the document.
    EXPECT_EQ(palette.hexes().at(1), "#333333");
}

// Swatch 2 is not the accent: the leading click moves the accent to its "#047857", then picks edit
// preset 2 and the accent follows. Preset 1 keeps "#B91C1C".
TEST_F(AccentEditorTest, DoubleClickOnAnotherSwatchSelectsItThenTheAccentFollowsIt)
{
    open(QString("#B91C1C"));
    doubleClick(swatch(2));
    KESTOVA_WAIT_EQ(accent(), std::optional<QString>("#047857"), test::expectedWaitMs);
    pick("#0A0B0C", 2);
    EXPECT_EQ(accent(), std::optional<QString>("#0A0B0C"));
    EXPECT_EQ(palette.hexes().at(1), "#B91C1C");
}

TEST_F(AccentEditorTest, ClickingAnotherSwatchWhileThePanelIsOpenLeavesTheAccentThere)
{
    open(std::nullopt);
    doubleClick(swatch(0));
    pick("#123456", 0);
    EXPECT_EQ(accent(), std::optional<QString>("#123456"));

    // Once swatch 3 is selected, the panel still edits preset 0, since pick waits on index 0, but
    // the accent stays on swatch 3's "#A16207".
    QTest::mouseClick(swatch(3), Qt::LeftButton);
    KESTOVA_WAIT_EQ(accent(), std::optional<QString>("#A16207"), test::expectedWaitMs);
    pick("#654321", 0);
    EXPECT_EQ(accent(), std::optional<QString>("#A16207"));
    EXPECT_EQ(palette.hexes().at(3), "#A16207");
    EXPECT_EQ(ringed(), QList<int>{3});
}

// The panel shows swatch 0's colour before the hand-over; the first different colour picked
// afterwards must still reach the accent.
TEST_F(AccentEditorTest, FirstColourAfterShowingThePanelsCurrentColourIsReported)
{
    open(std::nullopt);
    panel()->setCurrentColor(QColor("#3B5A7A"));
    // The panel already shows this swatch's colour when it is handed over.
    doubleClick(swatch(0));
    pick("#778899", 0);
    EXPECT_EQ(accent(), std::optional<QString>("#778899"));
}

// The well stores upper-case and rings swatch 4, whose preset equals the picked colour. The
// presets stay the defaults because the well edits none.
TEST_F(AccentEditorTest, TheWellStoresUpperCaseHexAndRingsTheMatchingPreset)
{
    open(std::nullopt);
    QTest::mouseClick(editor()->well(), Qt::LeftButton);
    panel()->setCurrentColor(QColor("#6d28d9"));
    KESTOVA_WAIT_EQ(accent(), std::optional<QString>("#6D28D9"), test::expectedWaitMs);
    EXPECT_EQ(ringed(), QList<int>{4});
    EXPECT_EQ(palette.hexes(), AppAccentPalette::defaultHexes());
}

// However many colours one drag passes through, each opening of the well's panel is one undo step.
// The lambda waits for the accent to reach the last hex the drag returns.
TEST_F(AccentEditorTest, ADragInTheWellsPanelIsOneStepPerOpening)
{
    open(QString("#B91C1C"));
    QUndoStack *undo = document->undoStack();
    const auto drag = [&](int shade) {
        const QString last = dragThroughPanel(editor()->well(), shade);
        KESTOVA_WAIT_EQ(accent(), std::optional(last), test::expectedWaitMs);
    };
    drag(40);
    EXPECT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Change Accent Colour"));
    drag(90);
    EXPECT_EQ(undo->count(), 2);

    undo->undo();
    undo->undo();
    EXPECT_EQ(accent(), std::optional<QString>("#B91C1C"));
    EXPECT_EQ(editor()->well()->color(), QColor("#B91C1C"));
    EXPECT_EQ(palette.hexes(), AppAccentPalette::defaultHexes());
}

// Preset 0 differs from the default only in case, which still counts as a change and shows reset.
// Reset restores the defaults in memory and on disk, hides the button and keeps the accent
// "#FFFFFF", which then matches no preset.
TEST_F(AccentEditorTest, ResetPresetsShowsForACaseOnlyChangeAndKeepsTheAccent)
{
    open(QString("#3b5a7a"));
    palette.set(0, "#3b5a7a");
    EXPECT_TRUE(editor()->resetButton()->isVisible());
    palette.set(5, "#FFFFFF");
    document->editDeck([](Deck &deck) { deck.accentHex = "#FFFFFF"; }, "Set");

    QTest::mouseClick(editor()->resetButton(), Qt::LeftButton);
    EXPECT_EQ(palette.hexes(), AppAccentPalette::defaultHexes());
    EXPECT_EQ(storedPresets(), AppAccentPalette::defaultHexes());
    EXPECT_FALSE(editor()->resetButton()->isVisible());
    EXPECT_EQ(accent(), std::optional<QString>("#FFFFFF"));
    EXPECT_TRUE(ringed().isEmpty());
}

// With page and document gone, a later panel report still rewrites preset 1 in settings; TearDown
// skips its check because no document is left.
TEST_F(AccentEditorTest, AReportAfterTheDocumentClosedEditsOnlyThePresets)
{
    open(QString("#B91C1C"));
    doubleClick(swatch(1));
    pick("#202020", 1);
    page.reset();
    document.reset();
    pick("#303030", 1);
    EXPECT_EQ(storedPresets().at(1), "#303030");
}
