/*
 * Tests for the format bar of a title layout's body editor, run against a stage that shows a
 * one-slide deck. BarFixture builds a regular slide with a fixed title, an eyebrow and the given
 * body, shows the stage, takes the layout's bar and body editor, and gives the editor the focus.
 * Each test then moves the selection, clicks bar buttons or types shortcuts, and checks button
 * states, opacity, compactness and the popover against the body stored in the document. Several
 * tests save grabs of the stage as pictures.
 */
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/format_bar.h"
#include "stage/growing_text_field.h"
#include "stage/slide_body_editor.h"
#include "stage/slide_renderer.h"
#include "stage/title_layout.h"
#include "stage_fixture.h"
#include "support/picture_checks.h"
#include "support/wait.h"

#include <QPainter>
#include <QTest>
#include <QUndoStack>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The three pointers refer to widgets inside stage and are read after the stage is shown, so they
// are usable only while the fixture lives. The qobject_cast relies on a regular slide being laid
// out by a TitleLayout.
struct BarFixture
{
    // The default 1024 pixel width gives the full bar. Tests that pass 500 pixels wide get the
    // compact bar, which they assert before using it.
    explicit BarFixture(const AttributedText &body, QSize size = {1024, 640},
                        Theme theme = Theme::clinical)
        : stage(deck(body, theme), size)
    {
        stage.stage.show();
        layout = qobject_cast<TitleLayout *>(stage.stage.renderer()->layoutView());
        bar = layout->formatBar();
        editor = layout->bodyEditor();
        // The bar is only unconcealed while the body editor has the focus, as
        // TheBarHidesWhileTheTitleOrEyebrowHasFocus shows. The events processed next let the bar
        // react before a test reads its state.
        focus(editor);
        QCoreApplication::processEvents();
    }

    // Static, because it runs in the member initializer list before any member exists.
    static Deck deck(const AttributedText &body, Theme theme)
    {
        Slide slide = slideOf(SlideLayout::regular, QStringLiteral("Release plan"));
        slide.eyebrow = QStringLiteral("Engineering");
        slide.body = body;
        return deckOf({slide}, theme);
    }

    // The anchor is set first and the position is set with KeepAnchor. Equal values give a bare
    // caret; select(0, 5) on "words here" selects "words"; an anchor past the position gives a
    // backward selection.
    void select(int anchor, int position)
    {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    // Looks a button up by its symbol name and reports whether it is drawn as active. Every symbol
    // the tests pass must name an existing button.
    bool active(const char *symbol) const
    {
        return bar->button(QString::fromLatin1(symbol))->isActive();
    }

    // Polls until the bar's fade stops, up to the expected wait. Opacity is only compared after
    // this, since a fade in progress gives values in between.
    void settle() const { KESTOVA_WAIT_TRUE(!bar->isAnimating(), test::expectedWaitMs); }

    StageFixture stage;
    TitleLayout *layout = nullptr;
    FormatBar *bar = nullptr;
    SlideBodyEditor *editor = nullptr;
};

// Each line carries one kind of formatting: a bold span, two bullet lines typed as plain
// characters, a command block line, a centred line, and a right-aligned last line with no trailing
// line break. The offsets listed in ButtonsShowWhatAppliesToTheSelection follow from these string
// lengths.
AttributedText sampleBody()
{
    AttributedText body;
    SlideBodyAttributes bold;
    bold.font = SlideBodyFont{true, false, false};
    body.append(QStringLiteral("Ship the beta to "));
    body.append(QStringLiteral("every pilot team"), bold);
    body.append(QStringLiteral("\n• Freeze on Friday\n• Notes by Monday\n"));
    SlideBodyAttributes command;
    command.block = SlideBodyBlockKind::command;
    command.font = SlideBodyFont{false, false, true};
    body.append(QStringLiteral("make release\n"), command);
    SlideBodyAttributes centred;
    centred.alignment = SlideBodyAlignment::center;
    body.append(QStringLiteral("Questions welcome\n"), centred);
    SlideBodyAttributes right;
    right.alignment = SlideBodyAlignment::trailing;
    body.append(QStringLiteral("Thanks"), right);
    return body;
}

} // namespace

TEST(FormatBarTest, AnEmptyBodyDimsTheBarButShortcutsStillAct)
{
    BarFixture fixture{AttributedText()};
    fixture.settle();
    // A dimmed bar sits at 0.55 opacity and takes no clicks.
    EXPECT_DOUBLE_EQ(fixture.bar->opacity(), 0.55);
    EXPECT_FALSE(fixture.bar->isActionable());
    // The click goes nowhere, so the text stays empty.
    QTest::mouseClick(fixture.bar->button(QStringLiteral("list.bullet")), Qt::LeftButton);
    EXPECT_TRUE(fixture.layout->bodyState()->text().isEmpty());

    QTest::keyClick(fixture.editor, Qt::Key_B, Qt::ControlModifier);
    const auto &typing = fixture.layout->bodyState()->selection().typingAttributes;
    // Ctrl+B at the empty caret changes no text. It sets the typing attributes that the next
    // character takes.
    ASSERT_TRUE(typing);
    ASSERT_TRUE(typing->font);
    EXPECT_TRUE(typing->font->bold);
    EXPECT_TRUE(fixture.active("bold"));
    saveGrab(&fixture.stage.stage, QStringLiteral("title-editing-empty"));

    // The first character fades the bar in and makes it clickable.
    QTest::keyClick(fixture.editor, Qt::Key_A);
    EXPECT_TRUE(fixture.bar->isActionable());
    EXPECT_TRUE(fixture.bar->isAnimating());
    fixture.settle();
    EXPECT_DOUBLE_EQ(fixture.bar->opacity(), 1.0);
    // The single typed "a" carries the bold typing attributes, so the body holds exactly one run,
    // and that run is bold.
    ASSERT_EQ(fixture.stage.slide(0).body.runs().size(), 1);
    EXPECT_EQ(fixture.stage.slide(0).body.runs()[0].attributes.font,
              (SlideBodyFont{true, false, false}));
}

TEST(FormatBarTest, AtABareCaretEveryButtonFormatsWhatIsTypedNext)
{
    struct Place
    {
        const char *name;
        QString body;
        int caret;
        bool pressReturn; // Return typed at the caret first
    };
    // Caret 6 in "Intro\n" is past the last line break. In "Intro\n\nOutro" it sits between the
    // two breaks. In the third place, Return at 5 first opens a new line, moving the caret to 6.
    const QList<Place> places{
        {"an empty last line", QStringLiteral("Intro\n"), 6, false},
        {"an empty line in the middle", QStringLiteral("Intro\n\nOutro"), 6, false},
        {"the line Return opened", QStringLiteral("Intro"), 5, true},
    };
    struct Button
    {
        const char *symbol;
        std::function<bool(const SlideBodyAttributes &)> applies;
    };
    const QList<Button> buttons{
        {"bold", [](const auto &a) { return a.font && a.font->bold; }},
        {"italic", [](const auto &a) { return a.font && a.font->italic; }},
        {"underline", [](const auto &a) { return a.underline; }},
        {"strikethrough", [](const auto &a) { return a.strikethrough; }},
        {"terminal", [](const auto &a) { return a.block == SlideBodyBlockKind::command; }},
        {"text.aligncenter",
         [](const auto &a) { return a.alignment == SlideBodyAlignment::center; }},
        {"text.alignright",
         [](const auto &a) { return a.alignment == SlideBodyAlignment::trailing; }},
    };
    for (const Place &place : places) {
        for (const Button &button : buttons) {
            const std::string name = std::string(place.name) + ", " + button.symbol;
            // A fresh fixture for each pair keeps one button's formatting from leaking into the
            // next case.
            BarFixture fixture{AttributedText(place.body)};
            fixture.select(place.caret, place.caret);
            if (place.pressReturn)
                QTest::keyClick(fixture.editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            // Read after Return, so the caret that the typed text follows is where it really is,
            // not place.caret.
            const int typedAt = fixture.editor->textCursor().position();
            QTest::mouseClick(fixture.bar->button(QString::fromLatin1(button.symbol)),
                              Qt::LeftButton);
            EXPECT_TRUE(fixture.active(button.symbol)) << name;
            QTest::keyClicks(fixture.editor, QStringLiteral("xy"));
            QCoreApplication::processEvents();
            const AttributedText &stored = fixture.stage.slide(0).body;
            ASSERT_EQ(stored.text().mid(typedAt, 2), QStringLiteral("xy")) << name;
            // One attribute set across both characters means "x" and "y" were formatted alike.
            const QList<SlideBodyAttributes> typed = stored.attributesInRange(typedAt, 2);
            ASSERT_EQ(typed.size(), 1) << name;
            EXPECT_TRUE(button.applies(typed.first())) << name;
            EXPECT_TRUE(fixture.active(button.symbol)) << name;
            // The line Intro stands on keeps its own formatting.
            EXPECT_EQ(stored.attributesInRange(0, 5), QList{SlideBodyAttributes{}}) << name;
        }
    }
}

TEST(FormatBarTest, OnAnEmptyLastLineTheCommandButtonTellsWhatTypingGives)
{
    SlideBodyAttributes command;
    command.block = SlideBodyBlockKind::command;
    command.font = SlideBodyFont{false, false, true};
    struct Case
    {
        const char *name;
        QString body; // a command line, and a line break when stored so
        bool pressReturn;
        bool command; // what the line typed next is
    };
    // Return in a code block goes on in it; a deck opened again shows the
    // empty line behind the block as an ordinary one.
    const QList<Case> cases{
        {"Return typed behind the command line", QStringLiteral("make"), true, true},
        {"stored behind the command line", QStringLiteral("make\n"), false, false},
    };
    for (const Case &c : cases) {
        AttributedText body;
        body.append(c.body, command);
        BarFixture fixture{body};
        // The caret goes to the end of the stored text: 4 for "make", and 5, on the empty line
        // behind the break, for "make\n".
        fixture.select(int(c.body.size()), int(c.body.size()));
        if (c.pressReturn)
            QTest::keyClick(fixture.editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The button's state is read before typing, so the test checks what the bar promised
        // against what typing produced.
        const bool lit = fixture.active("terminal");
        EXPECT_EQ(lit, c.command) << c.name;
        QTest::keyClicks(fixture.editor, QStringLiteral("ls"));
        QCoreApplication::processEvents();
        const AttributedText &stored = fixture.stage.slide(0).body;
        // Both cases reach the same text, because in the first one Return supplies the line break.
        ASSERT_EQ(stored.text(), QStringLiteral("make\nls")) << c.name;
        // Offset 5 is the "l" of "ls". It has a block kind exactly when the terminal button was
        // lit.
        EXPECT_EQ(stored.attributesInRange(5, 2).first().block.has_value(), lit) << c.name;
        EXPECT_EQ(fixture.active("terminal"), lit) << c.name;
    }
}

TEST(FormatBarTest, TheCompactBarKeepsTheRestInItsPopover)
{
    BarFixture fixture{sampleBody(), {500, 640}};
    FormatBar *bar = fixture.bar;
    // Only a bar narrow enough to be compact shows the ellipsis button and hides the rest.
    ASSERT_TRUE(bar->isCompact());
    for (const char *symbol : {"bold", "italic", "underline", "strikethrough", "ellipsis"})
        EXPECT_TRUE(bar->button(QString::fromLatin1(symbol))->isVisibleTo(bar)) << symbol;
    EXPECT_FALSE(bar->button(QStringLiteral("list.bullet"))->isVisibleTo(bar));
    EXPECT_EQ(bar->button(QStringLiteral("ellipsis"))->toolTip(),
              QStringLiteral("More formatting"));

    QTest::mouseClick(bar->button(QStringLiteral("ellipsis")), Qt::LeftButton);
    EXPECT_TRUE(bar->overflowOpen());
    KESTOVA_WAIT_TRUE(bar->popover()->isVisible(), test::expectedWaitMs);
    for (const char *symbol :
         {"list.bullet", "list.number", "increase.indent", "decrease.indent", "terminal",
          "text.alignleft", "text.aligncenter", "text.alignright", "color"}) {
        FormatBarButton *button = bar->button(QString::fromLatin1(symbol));
        // The overflow buttons are moved into the popover window, so their window() is the
        // popover, not the stage.
        EXPECT_EQ(button->window(), bar->popover()) << symbol;
        EXPECT_TRUE(button->isVisible()) << symbol;
    }
    // An action in the popover leaves it open.
    fixture.select(0, 4);
    QTest::mouseClick(bar->button(QStringLiteral("text.aligncenter")), Qt::LeftButton);
    EXPECT_TRUE(bar->popover()->isVisible());
    EXPECT_EQ(fixture.stage.slide(0).body.runs().first().attributes.alignment,
              SlideBodyAlignment::center);

    // The popover is a window of its own, hanging below the bar: drawn into
    // the grab where it stands, the picture grown to hold it.
    const QPoint popoverAt = fixture.stage.stage.mapFromGlobal(bar->popover()->pos());
    // The popover's position is mapped from global into stage coordinates. The picture is made as
    // tall as the stage or the popover's bottom, whichever is lower, so a popover that hangs past
    // the stage is not cut off.
    QImage picture(fixture.stage.stage.width(),
                   std::max(fixture.stage.stage.height(), popoverAt.y() + bar->popover()->height()),
                   QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, fixture.stage.stage.grab());
        painter.drawPixmap(popoverAt, bar->popover()->grab());
    }
    // The popover's top lies below the top of the bar's panel, so it opens downward here.
    EXPECT_GT(popoverAt.y(), bar->mapTo(&fixture.stage.stage, bar->panelRect().topLeft()).y());
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/stage");
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/title-editing-compact-popover.png")));

    // A click outside closes it.
    QTest::mouseClick(bar->popover(), Qt::LeftButton, {}, QPoint(-20, -20));
    KESTOVA_WAIT_TRUE(!bar->popover()->isVisible(), test::expectedWaitMs);
    EXPECT_FALSE(bar->overflowOpen());
}

TEST(FormatBarTest, ThePopoverStaysOnTheScreenOfAWindowAtItsBottomEdge)
{
    BarFixture fixture{sampleBody(), {500, 640}};
    FormatBar *bar = fixture.bar;
    ASSERT_TRUE(bar->isCompact());
    FormatBarButton *more = bar->button(QStringLiteral("ellipsis"));
    const QRect area = fixture.stage.stage.screen()->availableGeometry();
    // The window sits so low that the button ends just above the screen's
    // bottom edge, with no room below it for the popover.
    const QPoint buttonFoot = more->mapToGlobal(QPoint(0, more->height()));
    // Shifts the window by the gap between the button's foot and 8 pixels above the available
    // area's bottom. With a bottom of 1079 and a foot at 500, the window moves down 571 pixels.
    fixture.stage.stage.move(fixture.stage.stage.pos() +
                             QPoint(0, area.bottom() - 8 - buttonFoot.y()));
    // The move may take effect later, so the test polls until the button's foot reports the target
    // row.
    KESTOVA_WAIT_EQ(more->mapToGlobal(QPoint(0, more->height())).y(), area.bottom() - 8,
                    test::expectedWaitMs);

    QTest::mouseClick(more, Qt::LeftButton);
    KESTOVA_WAIT_TRUE(bar->popover()->isVisible(), test::expectedWaitMs);
    const QRect popover = bar->popover()->geometry();
    // The whole popover must lie inside the available area.
    EXPECT_TRUE(area.contains(popover)) << popover.y() << " + " << popover.height();
    // It opens above the button instead, clear of it.
    EXPECT_LT(popover.bottom(), more->mapToGlobal(QPoint(0, 0)).y());
}

TEST(FormatBarTest, ButtonsShowWhatAppliesToTheSelection)
{
    struct Case
    {
        const char *name;
        int anchor;
        int position;
        QList<const char *> active;
    };
    // Lines: "Ship the beta to every pilot team" (bold from 17 to 33),
    // bullets at 34 and 53, the command at 71, the centred line at 84, the
    // right-aligned one at 102.
    const QList<Case> cases{
        {"plain text: left only", 3, 3, {"text.alignleft"}},
        {"bold text", 20, 20, {"bold", "text.alignleft"}},
        {"command line", 73, 73, {"terminal", "text.alignleft"}},
        {"centred line", 90, 90, {"text.aligncenter"}},
        {"right-aligned line", 104, 104, {"text.alignright"}},
        {"centre and right mixed: no alignment", 90, 105, {}},
    };
    // These buttons reflect the selection. The list and indent buttons checked below are never
    // active, not even on the lines that begin with typed bullet characters.
    const QList<const char *> toggles{
        "bold",     "italic",         "underline",        "strikethrough",
        "terminal", "text.alignleft", "text.aligncenter", "text.alignright"};
    BarFixture fixture{sampleBody()};
    for (const Case &c : cases) {
        fixture.select(c.anchor, c.position);
        for (const char *symbol : toggles)
            EXPECT_EQ(fixture.active(symbol), c.active.contains(symbol))
                << c.name << ": " << symbol;
        for (const char *symbol :
             {"list.bullet", "list.number", "increase.indent", "decrease.indent"})
            EXPECT_FALSE(fixture.active(symbol)) << c.name << ": " << symbol;
    }
    // Leaves the caret in the bold span, so the grab shows bold and left alignment lit.
    fixture.select(20, 20);
    saveGrab(&fixture.stage.stage, QStringLiteral("title-editing-full-bar"));
}

TEST(FormatBarTest, BoldItalicTextShowsBothAndShortcutsToggle)
{
    BarFixture fixture{AttributedText(QStringLiteral("words here"))};
    fixture.select(0, 5);
    QTest::keyClick(fixture.editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(fixture.editor, Qt::Key_I, Qt::ControlModifier);
    // A bare caret at 2, inside the formatted word, shows both styles of the text it stands in.
    fixture.select(2, 2);
    EXPECT_TRUE(fixture.active("bold"));
    EXPECT_TRUE(fixture.active("italic"));

    fixture.select(0, 5);
    // Ctrl+Shift+X toggles strikethrough on the five selected characters and leaves the text
    // unchanged.
    QTest::keyClick(fixture.editor, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(fixture.stage.slide(0).body.runs().first().attributes.strikethrough);
    EXPECT_TRUE(fixture.active("strikethrough"));
    EXPECT_EQ(fixture.stage.slide(0).body.text(), QStringLiteral("words here"));
    // Each command is a step of its own.
    EXPECT_EQ(fixture.stage.document.undoStack()->count(), 3);
    EXPECT_EQ(fixture.bar->button(QStringLiteral("strikethrough"))->toolTip(),
              QStringLiteral("Strikethrough"));
    // The bold tooltip names its shortcut. The strikethrough tooltip names none.
    EXPECT_EQ(fixture.bar->button(QStringLiteral("bold"))->toolTip(),
              QStringLiteral("Bold (Ctrl+B)"));
}

TEST(FormatBarTest, TheBarHidesWhileTheTitleOrEyebrowHasFocus)
{
    BarFixture fixture{sampleBody()};
    fixture.settle();
    EXPECT_DOUBLE_EQ(fixture.bar->opacity(), 1.0);
    focus(fixture.layout->titleField());
    EXPECT_TRUE(fixture.bar->isConcealed());
    // While concealed, the bar passes mouse events through, so its faded area does not catch
    // clicks meant for the slide.
    EXPECT_TRUE(fixture.bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    fixture.settle();
    EXPECT_DOUBLE_EQ(fixture.bar->opacity(), 0.0);

    focus(fixture.editor);
    EXPECT_FALSE(fixture.bar->isConcealed());
    EXPECT_TRUE(fixture.bar->isAnimating());
    fixture.settle();
    EXPECT_DOUBLE_EQ(fixture.bar->opacity(), 1.0);

    // The eyebrow field conceals the bar just as the title field does.
    focus(fixture.layout->eyebrow()->field());
    EXPECT_TRUE(fixture.bar->isConcealed());
}

TEST(FormatBarTest, EditingInTheDarkTheme)
{
    BarFixture fixture{sampleBody(), {1024, 640}, Theme::dark};
    fixture.select(20, 20);
    const QImage picture = saveGrab(&fixture.stage.stage, QStringLiteral("title-editing-dark"));
    const ThemeStyle &style = themeStyle(Theme::dark);
    // The corner pixel at (4, 4) shows the dark theme's stage background.
    EXPECT_EQ(picture.pixelColor(4, 4).name(), style.stageBackground.name());
    // The bar is drawn where it stands, apart from the slide's background;
    // the texts are light on the dark stage.
    const QRect bar(fixture.bar->mapTo(&fixture.stage.stage, QPoint(0, 0)), fixture.bar->size());
    ASSERT_TRUE(fixture.bar->isVisible());
    // Non-background ink, within a tolerance of 8, inside the bar's rectangle shows that the bar
    // is drawn there.
    EXPECT_FALSE(test::inkBounds(picture, style.stageBackground, bar, 8).isEmpty());
    EXPECT_TRUE(test::showsColor(picture, style.primaryText));
}
