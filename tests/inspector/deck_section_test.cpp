/*
 * Tests DeckSection, the inspector's deck page, bound to a DeckDocument: its title field, theme
 * header and list, accent mockups, and which sections and dividers it shows. PageFixture builds a
 * document from a deck and a page over it. Tests read results back from the document's deck and
 * undo stack, so each edit is checked where it lands rather than in the widgets alone. focusField
 * shows and activates the field's window before focusing, so typed keys and focus loss reach the
 * field.
 */
#include "inspector/deck_section.h"
#include "inspector/theme_mockup.h"
#include "inspector/theme_row.h"
#include "inspector_fixture.h"
#include "model/colors.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Members are built in declaration order, so document exists before page takes its address and is
// destroyed after page. Swapping the two would hand the page an unbuilt document.
struct PageFixture
{
    explicit PageFixture(const Deck &deck) : document(deck), page(&document)
    {
        // Gives the page a fixed size so the layout-dependent checks see the same geometry on
        // every run.
        page.resize(272, 700);
    }

    const Deck &deck() const { return document.deck(); }

    DeckDocument document;
    DeckSection page;
};

// Keeps row order, so tests can compare the listed themes as an ordered list.
QList<Theme> themesOf(const QList<ThemeRow *> &rows)
{
    QList<Theme> themes;
    for (const ThemeRow *row : rows)
        themes.append(row->theme());
    return themes;
}

void focusField(QLineEdit *field)
{
    QWidget *window = field->window();
    window->show();
    window->activateWindow();
    // ASSERT_TRUE in a void helper ends only this helper on failure, and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    field->setFocus(Qt::MouseFocusReason);
    KESTOVA_WAIT_TRUE(field->hasFocus(), test::expectedWaitMs);
}

} // namespace

TEST(DeckSection, TitleFieldWritesTheTitleAsTyped)
{
    struct TitleCase
    {
        const char *name;
        std::optional<QString> stored;
        QString typed;
        std::optional<QString> expected;
    };
    // The backspace case deletes the only character 'Q' and expects no title at all, not an empty
    // string. A title of spaces alone is stored unchanged.
    const TitleCase cases[] = {
        {"a letter into no title", std::nullopt, "A", QString("A")},
        {"spaces are kept", std::nullopt, "   ", QString("   ")},
        {"everything deleted", QString("Q"), "\b", std::nullopt},
    };
    for (const TitleCase &row : cases) {
        SCOPED_TRACE(row.name);
        Deck deck = deckOf({});
        deck.title = row.stored;
        PageFixture fixture(deck);
        QLineEdit *field = fixture.page.titleField();
        EXPECT_EQ(field->text(), row.stored.value_or(QString()));
        EXPECT_EQ(field->placeholderText(), "Untitled deck");
        focusField(field);
        // Puts the cursor at the end without selecting, so typing appends and backspace removes
        // the last character.
        field->end(false);
        if (row.typed == "\b")
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, row.typed);
        EXPECT_EQ(fixture.deck().title, row.expected);
    }
}

TEST(DeckSection, TypingRunIsOneUndoStepAndTheFieldFollowsOnlyWhenIdle)
{
    PageFixture fixture(deckOf({}));
    QLineEdit *field = fixture.page.titleField();
    focusField(field);
    QTest::keyClicks(field, "Roadmap");
    EXPECT_EQ(fixture.deck().title, QString("Roadmap"));
    // The seven key clicks of "Roadmap" make one undo command, not seven.
    EXPECT_EQ(fixture.document.undoStack()->count(), 1);

    // A change made elsewhere while the user types does not move the text.
    fixture.document.editDeck([](Deck &deck) { deck.title = "Elsewhere"; }, "Rename");
    // The field still has focus, so the outside rename leaves its text alone. On focus loss it
    // catches up to "Elsewhere".
    EXPECT_EQ(field->text(), "Roadmap");
    field->clearFocus();
    EXPECT_EQ(field->text(), "Elsewhere");
    // The first undo reverts the outside rename. The second undo removes the whole typing run,
    // back to no title and an empty field.
    fixture.document.undoStack()->undo();
    EXPECT_EQ(field->text(), "Roadmap");
    fixture.document.undoStack()->undo();
    EXPECT_EQ(fixture.deck().title, std::nullopt);
    EXPECT_EQ(field->text(), "");
}

TEST(DeckSection, MonochromeHidesAccentAndItsDivider)
{
    Deck deck = deckOf({});
    deck.accentHex = "#047857";
    PageFixture fixture(deck);
    // Five sections with one divider between each neighbouring pair give four dividers.
    const QStringList all{"Title", "Theme", "Accent", "Talk Length", "Browser Profiles"};
    EXPECT_EQ(fixture.page.shownSections(), all);
    EXPECT_EQ(fixture.page.shownDividers(), 4);

    // Monochrome hides Accent and one divider but keeps the stored accent, so switching to dark
    // shows the section again with the same value.
    fixture.page.pickTheme(Theme::monochrome);
    EXPECT_EQ(fixture.page.shownSections(),
              QStringList({"Title", "Theme", "Talk Length", "Browser Profiles"}));
    EXPECT_EQ(fixture.page.shownDividers(), 3);
    EXPECT_EQ(fixture.deck().accentHex, QString("#047857"));

    fixture.page.pickTheme(Theme::dark);
    EXPECT_EQ(fixture.page.shownSections(), all);
    EXPECT_EQ(fixture.page.shownDividers(), 4);
}

TEST(DeckSection, ThemeListShowsTheOtherThemesAndFoldsOnAPick)
{
    Deck deck = deckOf({}, Theme::editorial);
    deck.accentHex = "#6D28D9";
    PageFixture fixture(deck);
    fixture.page.show();
    ThemeRow *header = fixture.page.themeHeader();
    EXPECT_EQ(header->theme(), Theme::editorial);
    EXPECT_EQ(header->chevronSymbol(), "chevron.down");
    for (const ThemeRow *row : fixture.page.otherThemeRows())
        EXPECT_FALSE(row->isVisible());

    // Clicks 3 px in from the header's right and top edges.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 3, 3));
    EXPECT_TRUE(fixture.page.themeExpanded());
    EXPECT_EQ(header->chevronSymbol(), "chevron.up");
    // The expanded list holds every theme except the current one. After picking dark, the list
    // holds the remaining three, editorial among them.
    EXPECT_EQ(themesOf(fixture.page.otherThemeRows()),
              QList<Theme>({Theme::clinical, Theme::monochrome, Theme::dark}));
    // The rows need not be visible the moment the list expands, so visibility is checked only once
    // listsAtRest holds.
    KESTOVA_WAIT_TRUE(listsAtRest(&fixture.page), test::expectedWaitMs);
    for (const ThemeRow *row : fixture.page.otherThemeRows()) {
        EXPECT_TRUE(row->isVisible());
        EXPECT_FALSE(row->showsChevron());
    }

    // The whole row takes the click, the space right of the texts too.
    ThemeRow *dark = fixture.page.otherThemeRows().at(2);
    // Clicks 2 px from the row's right edge, past the texts, to show the whole row takes the
    // click.
    QTest::mouseClick(dark, Qt::LeftButton, {}, QPoint(dark->width() - 2, dark->height() / 2));
    EXPECT_EQ(fixture.deck().theme, Theme::dark);
    // Picking a theme leaves the deck's accent as it was.
    EXPECT_EQ(fixture.deck().accentHex, QString("#6D28D9"));
    EXPECT_FALSE(fixture.page.themeExpanded());
    EXPECT_EQ(header->theme(), Theme::dark);
    EXPECT_EQ(header->chevronSymbol(), "chevron.down");
    EXPECT_EQ(themesOf(fixture.page.otherThemeRows()),
              QList<Theme>({Theme::clinical, Theme::editorial, Theme::monochrome}));
    // The picked row is not hidden at once, so the test waits for it.
    KESTOVA_WAIT_EQ(dark->isVisible(), false, test::expectedWaitMs);
}

TEST(DeckSection, MockupsTakeTheDeckAccentOrTheDefault)
{
    struct AccentCase
    {
        std::optional<QString> hex;
        QColor expected;
    };
    // "#12345" has only five digits and is expected to fall back to the default, as a missing
    // accent does. A well-formed lowercase hex gives that exact colour.
    const AccentCase cases[] = {
        {QString("#be185d"), QColor(0xBE, 0x18, 0x5D)},
        {QString("#12345"), defaultAccentColor()},
        {std::nullopt, defaultAccentColor()},
    };
    for (const AccentCase &row : cases) {
        SCOPED_TRACE(row.hex.value_or("none").toStdString());
        Deck deck = deckOf({});
        deck.accentHex = row.hex;
        PageFixture fixture(deck);
        EXPECT_EQ(fixture.page.themeHeader()->mockup()->accent(), row.expected);
        // Every other theme row's mockup must share the accent, not only the header's.
        for (const ThemeRow *row2 : fixture.page.otherThemeRows())
            EXPECT_EQ(row2->mockup()->accent(), row.expected);
    }
}

TEST(DeckSection, ThemeRowDescriptionStaysOnOneLine)
{
    ThemeRow row(Theme::monochrome, defaultAccentColor(), true);
    row.resize(110, row.sizeHint().height());
    // At 110 px the description is expected to be cut short on its one line. At 300 px it shows
    // whole.
    EXPECT_TRUE(row.shownDescription().endsWith(QChar(0x2026)));
    row.resize(300, row.sizeHint().height());
    EXPECT_EQ(row.shownDescription(), "Bold, no accent");
}

TEST(DeckSection, LeavingThePageWhileTypingKeepsTheTitle)
{
    InspectorFixture fixture(deckOf({slideOf(SlideLayout::regular)}));
    fixture.inspector.setInspectorFocus(InspectorFocus::deck);
    QLineEdit *field = fixture.inspector.deckPage()->titleField();
    focusField(field);
    QTest::keyClicks(field, "Q3");
    // Switching the inspector to the slide while the field still has focus must still commit the
    // typed title. The deck page is gone afterwards, so deckPage() returns null.
    fixture.inspector.setInspectorFocus(InspectorFocus::slide);
    settle();
    EXPECT_EQ(fixture.document.deck().title, QString("Q3"));
    EXPECT_FALSE(fixture.inspector.deckPage());
}
