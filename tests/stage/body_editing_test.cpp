/*
 * Tests editing a slide's body in place on a stage. They cover opening the editor without writing,
 * writes and merged undo steps while typing, and list and code-block rules that rewrite lines on a
 * later turn of the event loop. They also cover Tab and Shift+Tab, pasting, formatting and
 * colours, and the body staying equal to the editor's document. EditingFixture shows a regular
 * slide titled "Plan" on a StageFixture, focuses its body editor and records every body the
 * document reports through its changed signal, so a test can count writes. Rewrites are queued, so
 * tests turn the event loop with processEvents after keys. typeKeys sends several keys with no
 * turn between them, to check that typing faster than the queue still lands behind the rewrites.
 */
#include "model/body_formatting_operations.h"
#include "stage/body_text_format.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/format_bar.h"
#include "stage/growing_text_field.h"
#include "stage/slide_body_editor.h"
#include "stage/slide_renderer.h"
#include "stage/title_layout.h"
#include "stage_fixture.h"
#include "support/picture_checks.h"
#include "support/print_text.h"
#include "support/wait.h"
#include "ui/palette_color_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QUndoStack>

#include <random>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The slide's text carries these attributes in the bold runs the tests build, and later checks
// read them back from the stored body.
SlideBodyAttributes boldAttributes()
{
    SlideBodyAttributes attributes;
    attributes.font = SlideBodyFont{true, false, false};
    return attributes;
}

// What a command line's characters carry.
SlideBodyAttributes commandAttributes()
{
    // A command line is marked both by its block kind and by its own font settings, and both must
    // match in the stored body.
    SlideBodyAttributes attributes;
    attributes.block = SlideBodyBlockKind::command;
    attributes.font = SlideBodyFont{false, false, true};
    return attributes;
}

// Types each key (a Qt::Key) or text (a string) in turn, with no turn of the
// event loop between them.
void typeKeys(QWidget *editor, const QList<QVariant> &keys)
{
    for (const QVariant &key : keys) {
        // Key_Return and the other keys are stored as int, so they take the first branch; any
        // other variant is typed as text.
        if (key.typeId() == QMetaType::Int)
            QTest::keyClick(editor, Qt::Key(key.toInt()));
        else
            QTest::keyClicks(editor, key.toString());
    }
}

// A title slide edited in place on a stage, its body editor focused.
struct EditingFixture
{
    explicit EditingFixture(const AttributedText &body, Theme theme = Theme::clinical,
                            QSize size = {1024, 640})
        : stage(slideWith(body, theme), size)
    {
        // Showing the stage builds the layout, so the title layout and its body editor exist for
        // the casts that follow.
        stage.stage.show();
        layout = qobject_cast<TitleLayout *>(stage.stage.renderer()->layoutView());
        editor = layout->bodyEditor();
        focus(editor);
        // Everything the first appearance queued has run.
        QCoreApplication::processEvents();
        QObject::connect(&stage.document, &DeckDocument::changed, &stage.document,
                         [this] { writes.append(slide().body); });
    }

    static Deck slideWith(const AttributedText &body, Theme theme)
    {
        // The title "Plan" is checked later to prove body keys left it alone.
        Slide slide = slideOf(SlideLayout::regular, QStringLiteral("Plan"));
        slide.body = body;
        return deckOf({slide}, theme);
    }

    const Slide &slide() const { return stage.slide(0); }
    EditableSlideBody *body() const { return layout->bodyState(); }
    QUndoStack *undo() { return stage.document.undoStack(); }

    void placeCaret(int position, int anchor = -1)
    {
        QTextCursor cursor = editor->textCursor();
        // With no anchor the cursor collapses at position. Otherwise the anchor is set first and
        // position is reached with KeepAnchor, so a selection can run in either direction.
        cursor.setPosition(anchor < 0 ? position : anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    StageFixture stage;
    TitleLayout *layout = nullptr;
    SlideBodyEditor *editor = nullptr;
    QList<AttributedText> writes;
};

// The keys pressed that reach the object it watches.
class KeyWatch : public QObject
{
public:
    // The filter sits on the watched object and sees its key presses before the object handles
    // them.
    explicit KeyWatch(QObject *watched) { watched->installEventFilter(this); }

    QList<int> heard;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            heard.append(static_cast<QKeyEvent *>(event)->key());
        // Returning false lets every key go on to the watched object, so watching does not change
        // what happens.
        return false;
    }
};

QStringList texts(const QList<AttributedText> &bodies)
{
    QStringList result;
    for (const AttributedText &body : bodies)
        result.append(body.text());
    return result;
}

} // namespace

TEST(BodyEditingTest, OpeningCopiesTheBodyWithoutAWriteOrARule)
{
    struct Case
    {
        const char *name;
        QString body;
        QString shown;
    };
    // "- " would become a bullet if a rule ran; "\r\n" is a break of its own
    // in the editor.
    const QList<Case> cases{
        {"a dash line", QStringLiteral("- item\n• 1. x"), QStringLiteral("- item\n• 1. x")},
        {"carriage returns", QStringLiteral("a\r\nb\rc"), QStringLiteral("a\nb\nc")},
    };
    for (const Case &c : cases) {
        EditingFixture fixture{AttributedText(c.body)};
        QCoreApplication::processEvents();
        // The editor's plain text may hold paragraph separators, which are mapped to newlines
        // before comparing.
        EXPECT_EQ(fixture.editor->toPlainText().replace(QChar::ParagraphSeparator, u'\n'), c.shown)
            << c.name;
        // The editor's state holds the normalised text, while the slide keeps its own text
        // unchanged with no undo step and no write.
        EXPECT_EQ(fixture.body()->text().text(), c.shown) << c.name;
        EXPECT_EQ(fixture.undo()->count(), 0) << c.name;
        EXPECT_TRUE(fixture.writes.isEmpty()) << c.name;
        EXPECT_EQ(fixture.slide().body.text(), c.body) << c.name;
    }
}

TEST(BodyEditingTest, AnOutsideChangeReplacesTheTextAndKeepsTheSelection)
{
    EditingFixture fixture{AttributedText(QStringLiteral("alpha beta"))};
    // The selection runs from anchor 2 to caret 4.
    fixture.placeCaret(4, 2);
    fixture.stage.document.editSlide(
        fixture.slide().id,
        [](Slide &slide) { slide.body = AttributedText(QStringLiteral("XYalpha beta\n- z")); },
        QStringLiteral("Elsewhere"));
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.editor->toPlainText(), QStringLiteral("XYalpha beta\n- z"));
    // The selection keeps its offsets 2 to 4 rather than moving with the two letters inserted
    // before it.
    EXPECT_EQ(fixture.editor->textCursor().anchor(), 2);
    EXPECT_EQ(fixture.editor->textCursor().position(), 4);
    EXPECT_EQ(fixture.body()->selection().anchor, 2);
    // No rule ran on it: the dash stays.
    EXPECT_EQ(fixture.slide().body.text(), QStringLiteral("XYalpha beta\n- z"));
    // The one undo step is the outside edit itself, and the editor's update adds none.
    EXPECT_EQ(fixture.undo()->count(), 1);
}

TEST(BodyEditingTest, TypingWritesTheSlideOnceAndMergesIntoOneStep)
{
    EditingFixture fixture{AttributedText(QStringLiteral("plain line"))};
    fixture.placeCaret(5);
    QTest::keyClick(fixture.editor, Qt::Key_X);
    QCoreApplication::processEvents();
    // The first keystroke writes the slide once, synchronously, before any later turn.
    EXPECT_EQ(texts(fixture.writes), QStringList{QStringLiteral("plainx line")});
    QTest::keyClicks(fixture.editor, QStringLiteral("yz"));
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.slide().body.text(), QStringLiteral("plainxyz line"));
    // "yz" merges into the step the x opened, so the three letters undo together as "Typing".
    EXPECT_EQ(fixture.undo()->count(), 1);
    EXPECT_EQ(fixture.undo()->undoText(), QStringLiteral("Typing"));
}

TEST(BodyEditingTest, ReturnAtTheEndOfAnItemContinuesTheList)
{
    AttributedText body;
    body.append(QStringLiteral("• a"), boldAttributes());
    EditingFixture fixture{body};
    fixture.placeCaret(3);
    QTest::keyClick(fixture.editor, Qt::Key_Return);
    // First the bare line break, then the marker.
    ASSERT_EQ(texts(fixture.writes), QStringList{QStringLiteral("• a\n")});
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(fixture.writes),
              (QStringList{QStringLiteral("• a\n"), QStringLiteral("• a\n• ")}));
    QCoreApplication::processEvents();
    // The caret lands after the new marker: 3 for "• a", 1 for the break and 2 for "• " make 6.
    EXPECT_EQ(fixture.editor->textCursor().position(), 6);
    // The marker carries the attributes of the typed line break.
    EXPECT_EQ(fixture.slide().body.attributesInRange(4, 2), QList{boldAttributes()});
    // One step, the rewrite included.
    EXPECT_EQ(fixture.undo()->count(), 1);
}

TEST(BodyEditingTest, ARewriteOvertakenByAnotherChangeLeavesTheCaret)
{
    EditingFixture fixture{AttributedText(QStringLiteral("• a"))};
    fixture.placeCaret(3);
    QTest::keyClick(fixture.editor, Qt::Key_Return);
    // Changed before the queue runs: the rewrite was made for another text.
    fixture.editor->insertPlainText(QStringLiteral("q"));
    // Two turns let any rewrite chained from the first one run too.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.slide().body.text(), QStringLiteral("• a\nq"));
    // The stale rewrite is dropped: no marker appears and the caret stays after q, at 5.
    EXPECT_EQ(fixture.editor->textCursor().position(), 5);
}

TEST(BodyEditingTest, KeysFasterThanTheEventLoopLandBehindTheRewrite)
{
    struct Case
    {
        const char *name;
        QString body;
        QList<QVariant> keys; // a key or a text, typed without a turn between
        QString expected;
    };
    const QList<Case> cases{
        {"a continued item",
         QStringLiteral("• a"),
         {int(Qt::Key_Return), QStringLiteral("plain")},
         QStringLiteral("• a\n• plain")},
        {"an auto bullet",
         QStringLiteral("x"),
         {int(Qt::Key_Return), QStringLiteral("- star"), int(Qt::Key_Return), QStringLiteral("b")},
         QStringLiteral("x\n• star\n• b")},
        {"a numbered item",
         QStringLiteral("1. one"),
         {int(Qt::Key_Return), QStringLiteral("two")},
         QStringLiteral("1. one\n2. two")},
    };
    for (const Case &c : cases) {
        EditingFixture fixture{AttributedText(c.body)};
        fixture.placeCaret(int(c.body.size()));
        typeKeys(fixture.editor, c.keys);
        QCoreApplication::processEvents();
        EXPECT_EQ(fixture.slide().body.text(), c.expected) << c.name;
        // Each case ends with the caret at the end of its expected text.
        EXPECT_EQ(fixture.editor->textCursor().position(), c.expected.size()) << c.name;
    }
}

TEST(BodyEditingTest, TypingAfterACommandLineLeavesTheBlockOnAnEmptyLine)
{
    const SlideBodyAttributes command = commandAttributes();
    AttributedText body;
    body.append(QStringLiteral("kestova Welcome.kestova"), command);
    EditingFixture fixture{body};
    fixture.placeCaret(int(body.text().size()));
    // A second command line, then Return twice: the empty command line
    // becomes an ordinary one, where lists work again.
    const int returnKey = Qt::Key_Return;
    // The traced keys: Return continues the command block with "echo", the next Return leaves an
    // empty command line, the third turns it ordinary, "- dash" becomes a bullet, and Return
    // continues it for "two".
    typeKeys(fixture.editor, {returnKey, QStringLiteral("echo"), returnKey, returnKey,
                              QStringLiteral("- dash"), returnKey, QStringLiteral("two")});
    QCoreApplication::processEvents();

    const QString commands = QStringLiteral("kestova Welcome.kestova\necho\n");
    const AttributedText &stored = fixture.slide().body;
    ASSERT_EQ(stored.text(), commands + QStringLiteral("• dash\n• two"));
    // The command attributes reach through the second command line's newline, and nothing after it
    // carries them.
    EXPECT_EQ(stored.attributesInRange(0, commands.size()), QList{command});
    EXPECT_EQ(stored.attributesInRange(commands.size(), stored.text().size() - commands.size()),
              QList{SlideBodyAttributes{}});
    EXPECT_EQ(fixture.editor->textCursor().position(), stored.text().size());
    const QList<BodyRenderItem> items = TitleLayout::renderItems(TitleLayout::paragraphs(stored));
    // Presented, the body is one command block of two lines and then two bullet items.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].kind, BodyRenderItem::Kind::commandBlock);
    EXPECT_EQ(items[0].lines.size(), 2);

    // The editor shows the code block as presenting does: the command lines
    // on its dark background, the lines after it on the slide's.
    const ThemeStyle theme = fixture.stage.stage.context()->theme();
    const QImage picture = fixture.editor->viewport()->grab().toImage();
    // Each line is sampled four pixels in from the left, at the vertical middle of its block,
    // where only background lies.
    const auto lineColor = [&](int blockNumber) {
        const QTextBlock block = fixture.editor->document()->findBlockByNumber(blockNumber);
        const QRectF box = fixture.editor->document()->documentLayout()->blockBoundingRect(block);
        return picture.pixelColor(4, int(box.center().y()));
    };
    EXPECT_EQ(lineColor(0).rgb(), theme.codeBlockBackground.rgb());
    EXPECT_EQ(lineColor(1).rgb(), theme.codeBlockBackground.rgb());
    EXPECT_NE(lineColor(2).rgb(), theme.codeBlockBackground.rgb());
    // The background reaches past the last line into the block's padding.
    const QTextLayout *lastLines = fixture.editor->document()->findBlockByNumber(1).layout();
    // This is the bottom of the second command line's first text line, in the document's
    // coordinates, which match the viewport's while the editor is unscrolled.
    const qreal lastBottom = lastLines->position().y() + lastLines->lineAt(0).rect().bottom();
    EXPECT_EQ(picture.pixelColor(4, int(lastBottom + CodeBlockMetrics::paddingY / 2)).rgb(),
              theme.codeBlockBackground.rgb());
    const QTextBlock code = fixture.editor->document()->begin();
    // The code text takes the theme's code text colour, not the slide's body colour.
    EXPECT_EQ(code.begin().fragment().charFormat().foreground().color(), theme.codeBlockText);
    // The grab is saved for people to look at alongside the other drawn images.
    saveGrab(&fixture.stage.stage, QStringLiteral("title-editing-command-block"));
}

TEST(BodyEditingTest, AListEndedInACodeBlockLeavesTheBlock)
{
    const SlideBodyAttributes command = commandAttributes();
    struct Case
    {
        const char *name;
        QString item;  // typed to start the list
        QString below; // the body's text below the code block
        QStringList list;
    };
    const QList<Case> cases{
        {"bullets, text below",
         QStringLiteral("- x"),
         QStringLiteral("Last plain line"),
         {QStringLiteral("• x"), QStringLiteral("• y")}},
        {"bullets, the block last",
         QStringLiteral("- x"),
         QString(),
         {QStringLiteral("• x"), QStringLiteral("• y")}},
        {"numbers, text below",
         QStringLiteral("1. x"),
         QStringLiteral("Last plain line"),
         {QStringLiteral("1. x"), QStringLiteral("2. y")}},
    };
    for (const Case &c : cases) {
        AttributedText body(QStringLiteral("Intro line\n"));
        // With nothing below, the command block has no trailing newline and ends the body.
        body.append(c.below.isEmpty() ? QStringLiteral("make release")
                                      : QStringLiteral("make release\n"),
                    command);
        body.append(c.below);
        EditingFixture fixture{body};
        // The caret goes to the end of "make release", inside the code block.
        fixture.placeCaret(int(QStringLiteral("Intro line\nmake release").size()));
        // The second Return behind "y" ends the list and the block.
        const int returnKey = Qt::Key_Return;
        // Traced: Return opens a new command line, the item becomes a list inside the block, and
        // Return after "y" leaves an empty item. The second Return ends both the list and the
        // block. "1. numbered one" then starts a numbered list, and "- dash" typed after its
        // continued "2. " marker stays as literal text.
        typeKeys(fixture.editor,
                 {returnKey, c.item, returnKey, QStringLiteral("y"), returnKey, returnKey,
                  QStringLiteral("1. numbered one"), returnKey, QStringLiteral("- dash")});
        QCoreApplication::processEvents();

        const QString block = QStringLiteral("make release\n") + c.list.join(u'\n') + u'\n';
        QString after = QStringLiteral("1. numbered one\n2. - dash");
        if (!c.below.isEmpty())
            after += u'\n' + c.below;
        const AttributedText &stored = fixture.slide().body;
        ASSERT_EQ(stored.text(), QStringLiteral("Intro line\n") + block + after) << c.name;
        const qsizetype blockStart = QStringLiteral("Intro line\n").size();
        EXPECT_EQ(stored.attributesInRange(0, blockStart), QList{SlideBodyAttributes{}}) << c.name;
        EXPECT_EQ(stored.attributesInRange(blockStart, block.size()), QList{command}) << c.name;
        EXPECT_EQ(stored.attributesInRange(blockStart + block.size(), after.size()),
                  QList{SlideBodyAttributes{}})
            << c.name;
        // Presented, the code block holds its own lines only.
        const QList<BodyRenderItem> items =
            TitleLayout::renderItems(TitleLayout::paragraphs(stored));
        // The items are the intro, the code block, the two numbered items and, when present, the
        // line below.
        ASSERT_EQ(items.size(), c.below.isEmpty() ? 4 : 5) << c.name;
        EXPECT_EQ(items[1].kind, BodyRenderItem::Kind::commandBlock) << c.name;
        // The block holds "make release" and both list items, and nothing typed after the list.
        EXPECT_EQ(items[1].lines.size(), 3) << c.name;
        // One step undoes the typing.
        EXPECT_EQ(fixture.undo()->count(), 1) << c.name;
    }
}

TEST(BodyEditingTest, ACodeBlockAtTheTopIsSpacedAsPresented)
{
    const SlideBodyAttributes command = commandAttributes();
    AttributedText body;
    body.append(QStringLiteral("kestova --present\n"), command);
    body.append(QStringLiteral("Then the talk"));
    const ThemeStyle &theme = themeStyle(Theme::clinical);
    // Where the code background starts and where its text starts, counted
    // from the top of the picture.
    const auto tops = [&theme](const QImage &picture) {
        int background = -1;
        int text = -1;
        // Left of the text's padding lies only the background.
        const int column = int(CodeBlockMetrics::paddingX) / 2;
        // The scan stops at the first row that holds text, so background is the first row in the
        // block's colour above or at it.
        for (int y = 0; y < picture.height() && text < 0; ++y) {
            const bool inBlock =
                picture.pixelColor(column, y).rgb() == theme.codeBlockBackground.rgb();
            if (background < 0 && inBlock)
                background = y;
            // Text starts on the first row of the block where some pixel in the left half differs
            // clearly from the background.
            for (int x = column; inBlock && x < picture.width() / 2; ++x) {
                if (!test::closeColors(picture.pixelColor(x, y), theme.codeBlockBackground, 60)) {
                    text = y;
                    break;
                }
            }
        }
        return std::pair{background, text};
    };

    // The editor here runs on its own editable body with no stage, so only the editor's spacing is
    // compared.
    EditableSlideBody state;
    state.setText(body);
    // The caret out of the way, at the end.
    state.setSelection({body.text().size(), body.text().size()});
    SlideBodyEditor editor(&state);
    editor.setTheme(theme);
    editor.resize(600, 200);
    editor.show();
    QCoreApplication::processEvents();
    const QImage edited = editor.viewport()->grab().toImage();

    PresentedBody presented;
    // The presented body draws the same paragraphs the way presenting does, as the reference for
    // the editor.
    presented.setContent({TitleLayout::renderItems(TitleLayout::paragraphs(body))}, theme);
    presented.resize(600, 200);
    presented.show();
    const QImage shown = presented.grab().toImage();

    const auto [editedBackground, editedText] = tops(edited);
    const auto [shownBackground, shownText] = tops(shown);
    ASSERT_GE(shownBackground, 0);
    ASSERT_GE(shownText, 0);
    // Both the background's top and the text's top may differ by at most one pixel between editing
    // and presenting.
    EXPECT_NEAR(editedBackground, shownBackground, 1);
    EXPECT_NEAR(editedText, shownText, 1);
    saveGrab(&editor, QStringLiteral("title-editing-code-block-at-top"));
}

TEST(BodyEditingTest, ASecondMarkerTypedBehindABulletIsTakenOut)
{
    EditingFixture fixture{AttributedText(QStringLiteral("• x"))};
    // The caret sits just after "• ", so "1. " starts a second marker behind the bullet.
    fixture.placeCaret(2);
    QTest::keyClicks(fixture.editor, QStringLiteral("1. "));
    // The wait polls up to the expected time until the queued rewrite has taken the second marker
    // out.
    KESTOVA_WAIT_EQ(fixture.slide().body.text(), QStringLiteral("• x"), test::expectedWaitMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.editor->toPlainText(), QStringLiteral("• x"));
    // The caret goes back to 2, just after the bullet.
    EXPECT_EQ(fixture.editor->textCursor().position(), 2);
}

TEST(BodyEditingTest, MarkersTheChangeDidNotReachStay)
{
    struct Case
    {
        const char *name;
        std::function<void(EditingFixture &)> change;
        QString expected;
    };
    const QList<Case> cases{
        {"a keystroke at the end of the line",
         [](EditingFixture &f) {
             // Offset 12 is the end of "• 3. Results".
             f.placeCaret(12);
             QTest::keyClicks(f.editor, QStringLiteral("!"));
         },
         QStringLiteral("• 3. Results!")},
        {"Bold on the line",
         [](EditingFixture &f) {
             // The selection covers the whole line, offsets 0 to 12.
             f.placeCaret(12, 0);
             f.layout->formatBar()->perform(FormatCommand::bold);
         },
         QStringLiteral("• 3. Results")},
        {"a letter in another line",
         [](EditingFixture &f) {
             f.placeCaret(f.editor->toPlainText().size());
             QTest::keyClick(f.editor, Qt::Key_Return);
             QTest::keyClick(f.editor, Qt::Key_Z);
         },
         QStringLiteral("• 3. Results\n• z")},
    };
    for (const Case &c : cases) {
        EditingFixture fixture{AttributedText(QStringLiteral("• 3. Results"))};
        c.change(fixture);
        // Three turns let queued rewrites, and any rewrites they queue, all run before the check.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // In every case the "3." behind the bullet stays, because the change did not touch the
        // marker.
        EXPECT_EQ(fixture.slide().body.text(), c.expected) << c.name;
    }
}

TEST(BodyEditingTest, TabInAnItemIndentsItWithTheMarkersFormatting)
{
    AttributedText body;
    body.append(QStringLiteral("• "));
    body.append(QStringLiteral("word"), boldAttributes());
    EditingFixture fixture{body};
    // Offset 6 is the end of "• word".
    fixture.placeCaret(6);
    QTest::keyClick(fixture.editor, Qt::Key_Tab);
    KESTOVA_WAIT_EQ(fixture.slide().body.text(), QStringLiteral("\t• word"), test::expectedWaitMs);
    QCoreApplication::processEvents();
    // The word took the bullet's attributes: it is no longer bold.
    EXPECT_TRUE(fixture.slide().body.isPlain());
    // The inserted tab moves the caret from 6 to 7.
    EXPECT_EQ(fixture.editor->textCursor().position(), 7);
}

// Shift+Tab takes the items of a list out one level where Tab takes them
// in; in any other line it changes nothing. The body keeps the focus either
// way: the letter typed next lands at the caret, which kept its place in the
// item's text.
TEST(BodyEditingTest, ShiftTabOutdentsListItemsAndKeepsTheTyping)
{
    struct Case
    {
        const char *name;
        QString body;
        int anchor;
        int caret;
        QString outdented;
        QString typed;
    };
    const QList<Case> cases{
        {"a nested bullet", QStringLiteral("• a\n\t• milk"), 8, 8, QStringLiteral("• a\n• milk"),
         QStringLiteral("• a\n• m!ilk")},
        {"a numbered item two levels in", QStringLiteral("\t\t3. x"), 6, 6,
         QStringLiteral("\t3. x"), QStringLiteral("\t3. x!")},
        {"an item at the top level", QStringLiteral("• milk"), 3, 3, QStringLiteral("• milk"),
         QStringLiteral("• m!ilk")},
        {"a line without a marker", QStringLiteral("\tplain"), 3, 3, QStringLiteral("\tplain"),
         QStringLiteral("\tpl!ain")},
        {"the items of a selection", QStringLiteral("\t• a\n\t\t• b\nc"), 3, 10,
         QStringLiteral("• a\n\t• b\nc"), QStringLiteral("• !\nc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditingFixture fixture{AttributedText(c.body)};
        fixture.placeCaret(c.caret, c.anchor);
        // Qt reports Shift+Tab as Key_Backtab with Shift held.
        QTest::keyClick(fixture.editor, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(fixture.slide().body.text(), c.outdented);
        // The focus stays in the body editor rather than moving to the previous field.
        EXPECT_EQ(QApplication::focusWidget(), fixture.editor);
        // The caret takes its new place on the next turn, as after the bar's
        // outdent.
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        EXPECT_EQ(fixture.slide().body.text(), c.typed);
        // The title and the eyebrow stay as they were, so the outdent and the typing reached the
        // body only.
        EXPECT_EQ(fixture.slide().title, QStringLiteral("Plan"));
        EXPECT_TRUE(fixture.slide().eyebrow.isEmpty());
    }
}

TEST(BodyEditingTest, UndoAndRedoThroughTheEditorKeepTheRedoStack)
{
    EditingFixture fixture{AttributedText(QStringLiteral("draft"))};
    fixture.placeCaret(5);
    QTest::keyClicks(fixture.editor, QStringLiteral(" two"));
    QCoreApplication::processEvents();

    // The text fields leave Undo and Redo to the document.
    const QList<QWidget *> fields{fixture.editor, fixture.layout->titleField(),
                                  fixture.layout->eyebrow()->field()};
    for (QWidget *field : fields) {
        for (const QKeySequence &keys :
             {QKeySequence(QKeySequence::Undo), QKeySequence(QKeySequence::Redo)}) {
            // keys[0] is the first key combination of the platform's Undo or Redo sequence.
            QKeyEvent override(QEvent::ShortcutOverride, keys[0].key(),
                               keys[0].keyboardModifiers());
            QCoreApplication::sendEvent(field, &override);
            // An unaccepted shortcut override leaves the key to the application's shortcut, so the
            // document's undo stack handles it rather than the field's own undo.
            EXPECT_FALSE(override.isAccepted())
                << field->metaObject()->className() << " " << keys.toString().toStdString();
        }
    }

    // Undoing on the stack must reach the editor's text on the next turn.
    fixture.undo()->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.editor->toPlainText(), QStringLiteral("draft"));
    EXPECT_TRUE(fixture.undo()->canRedo());
    fixture.undo()->redo();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.editor->toPlainText(), QStringLiteral("draft two"));
    // Redo restores the one typing step without adding another, and leaves nothing further to
    // redo.
    EXPECT_EQ(fixture.undo()->count(), 1);
    EXPECT_FALSE(fixture.undo()->canRedo());
    fixture.undo()->undo();
    QCoreApplication::processEvents();
    // A second undo leaves redo available again, so the editor's refresh after undo did not clear
    // the redo stack.
    EXPECT_TRUE(fixture.undo()->canRedo());
}

TEST(BodyEditingTest, AnHtmlPasteBringsTextAndCharacterStylesOnly)
{
    EditingFixture fixture{AttributedText(QStringLiteral("Start "))};
    fixture.placeCaret(6);
    auto *mime = new QMimeData;
    // The HTML mixes character styles with an image, a list and a table, and its plain-text
    // alternative differs, so the test shows which form was pasted.
    mime->setHtml(
        QStringLiteral("<p>Hello <b>bold</b> <span style='color:#ff0000'>red</span>"
                       "<img src='data:image/png;base64,iVBORw0KGgo='></p>"
                       "<ul><li>item</li></ul><table><tr><td>A</td><td>B</td></tr></table>"));
    mime->setText(QStringLiteral("fallback"));
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
    fixture.editor->paste();
    QCoreApplication::processEvents();
    const AttributedText &body = fixture.slide().body;
    // None of these characters may reach the body's text.
    for (const QChar c : {QChar(QChar::ObjectReplacementCharacter), QChar(0xFDD0), QChar(0xFDD1)})
        EXPECT_FALSE(body.text().contains(c)) << body.text().toStdString();
    // The text starts with the HTML's words rather than the plain-text alternative.
    EXPECT_TRUE(body.text().startsWith(QStringLiteral("Start Hello bold red")))
        << body.text().toStdString();
    EXPECT_TRUE(body.text().contains(QStringLiteral("item")));
    bool bold = false;
    bool red = false;
    for (const AttributedText::Run &run : body.runs()) {
        bold = bold || (run.attributes.font && run.attributes.font->bold);
        red = red || run.attributes.foregroundColor == qRgb(255, 0, 0);
        // No run keeps a block kind or a link, so only character styles come through.
        EXPECT_FALSE(run.attributes.block);
        EXPECT_FALSE(run.attributes.link);
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(red);
    EXPECT_EQ(fixture.undo()->undoText(), QStringLiteral("Paste"));
}

TEST(BodyEditingTest, CtrlUInTheBodyTogglesUnderlineOnce)
{
    EditingFixture fixture{AttributedText(QStringLiteral("under line"))};
    fixture.placeCaret(5, 0);
    // The selection from 0 to 5 covers "under".
    QTest::keyClick(fixture.editor, Qt::Key_U, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const AttributedText &body = fixture.slide().body;
    EXPECT_EQ(body.text(), QStringLiteral("under line"));
    // Underline is toggled once: on for "under", off for the rest, with no second toggle undoing
    // the first.
    ASSERT_EQ(body.runs().size(), 2);
    EXPECT_TRUE(body.runs()[0].attributes.underline);
    EXPECT_FALSE(body.runs()[1].attributes.underline);
    EXPECT_EQ(fixture.undo()->count(), 1);
    EXPECT_EQ(fixture.undo()->undoText(), QStringLiteral("Format"));
}

TEST(BodyEditingTest, ColoursOfOneOpeningOfTheDialogAreOneStep)
{
    EditingFixture fixture{AttributedText(QStringLiteral("tinted text"))};
    fixture.placeCaret(6, 0);
    // Two colours in a row stand for picks made while the dialog was open once.
    fixture.editor->setTextColor(QColor(255, 0, 0));
    fixture.editor->setTextColor(QColor(0, 0, 255));
    QCoreApplication::processEvents();
    // The last colour wins, over the six selected characters.
    EXPECT_EQ(fixture.slide().body.runs().first().attributes.foregroundColor, qRgb(0, 0, 255));
    EXPECT_EQ(fixture.slide().body.runs().first().length, 6);
    // Both picks make a single undo step named "Text Color".
    EXPECT_EQ(fixture.undo()->count(), 1);
    EXPECT_EQ(fixture.undo()->undoText(), QStringLiteral("Text Color"));

    // At an insertion point the colour is for the text typed next.
    fixture.placeCaret(11);
    fixture.editor->setTextColor(QColor(0, 128, 0));
    QTest::keyClick(fixture.editor, Qt::Key_G);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.slide().body.runs().last().attributes.foregroundColor, qRgb(0, 128, 0));
    // Only the typed g takes the green, as a last run one character long.
    EXPECT_EQ(fixture.slide().body.runs().last().length, 1);
}

TEST(BodyEditingTest, TheColourPanelColoursOnlyTheBody)
{
    EditingFixture fixture{AttributedText(QStringLiteral("tinted text"))};
    // The panel is one shared dialog, so it stays open as the focus moves between fields.
    QColorDialog *panel = PaletteColorPanel::shared().dialog();
    fixture.placeCaret(6, 0);
    QTest::mouseClick(fixture.layout->formatBar()->button(QStringLiteral("color")), Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible());

    // The focus goes to the title, which keeps no colour: a pick there
    // changes nothing, neither the title nor the body.
    GrowingTextField *title = fixture.layout->titleField();
    // The focus moves to the title while the panel is still open.
    focus(title);
    title->moveCursor(QTextCursor::End);
    panel->setCurrentColor(QColor(255, 0, 0));
    QCoreApplication::processEvents();
    QTest::keyClicks(title, QStringLiteral("X"));
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.slide().title, QStringLiteral("PlanX"));
    for (QTextBlock block = title->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_NE(it.fragment().charFormat().foreground().color(), QColor(255, 0, 0))
                << it.fragment().text().toStdString();
    }
    EXPECT_TRUE(fixture.slide().body.isPlain());
    // The last step is the X typed in the title, so the red pick made no step of its own.
    EXPECT_EQ(fixture.undo()->undoText(), QStringLiteral("Typing"));

    // Back in the body, the panel colours its selection.
    focus(fixture.editor);
    fixture.placeCaret(6, 0);
    panel->setCurrentColor(QColor(0, 0, 255));
    // The wait polls until the blue pick reaches the stored body.
    KESTOVA_WAIT_EQ(fixture.slide().body.runs().first().attributes.foregroundColor,
                    std::optional<QRgb>(qRgb(0, 0, 255)), test::expectedWaitMs);
    EXPECT_EQ(fixture.slide().body.runs().first().length, 6);
    // Hiding the shared panel keeps it from staying open into later tests.
    panel->hide();
}

TEST(BodyEditingTest, FormattingSurvivesTheRoundTripThroughTheEditor)
{
    AttributedText body;
    SlideBodyAttributes styled = boldAttributes();
    styled.font->italic = true;
    styled.underline = true;
    styled.strikethrough = true;
    styled.foregroundColor = qRgb(10, 20, 30);
    SlideBodyAttributes centred;
    centred.alignment = SlideBodyAlignment::center;
    SlideBodyAttributes leading;
    leading.alignment = SlideBodyAlignment::leading;
    const SlideBodyAttributes command = commandAttributes();
    body.append(QStringLiteral("styled"), styled);
    body.append(QStringLiteral(" plain\n"));
    body.append(QStringLiteral("centred\n"), centred);
    body.append(QStringLiteral("leading\n"), leading);
    body.append(QStringLiteral("make all\n"), command);
    // U+2028 breaks the line inside one paragraph, which the editor must keep.
    body.append(QStringLiteral("a\u2028b"));
    EditingFixture fixture{body};
    // The editor reads back exactly the stored body, and opening it made no undo step.
    EXPECT_EQ(fixture.body()->text(), body);
    EXPECT_EQ(fixture.undo()->count(), 0);
    // A letter typed in the middle changes only that.
    fixture.placeCaret(3);
    QTest::keyClick(fixture.editor, Qt::Key_Z);
    QCoreApplication::processEvents();
    // The expected body is the original with one z inserted at offset 3 and nothing else changed.
    AttributedText expected = body.replaced({{3, 0, QStringLiteral("z")}});
    EXPECT_EQ(fixture.slide().body, expected);
    saveGrab(&fixture.stage.stage, QStringLiteral("title-editing-formatted"));
}

TEST(BodyEditingTest, TheBodyFollowsEveryEditOfTheEditorsDocument)
{
    // Random edits straight on the editor's document, as typing, deleting and
    // pasting make them: the body read paragraph by paragraph must always be
    // the whole document read again, and the slide must hold it.
    EditingFixture fixture{AttributedText(QStringLiteral("one\ntwo\nthree"))};
    QTextDocument *document = fixture.editor->document();
    // A fixed seed makes the 200 rounds the same on every run.
    std::mt19937 random(11);
    const auto pick = [&random](int n) {
        // pick(n) returns a uniform value from 0 to n − 1.
        return std::uniform_int_distribution<int>(0, n - 1)(random);
    };
    for (int round = 0; round < 200; ++round) {
        // characterCount includes the document's final paragraph separator, which no cursor can
        // select.
        const int length = document->characterCount() - 1;
        QTextCursor cursor(document);
        cursor.setPosition(pick(length + 1));
        // The selection reaches up to three characters past the start, never beyond the end.
        cursor.setPosition(std::min(length, cursor.position() + pick(4)), QTextCursor::KeepAnchor);
        switch (pick(4)) {
        case 0:
            cursor.insertText(QStringLiteral("xy"));
            break;
        case 1:
            cursor.removeSelectedText();
            break;
        case 2:
            cursor.insertBlock();
            break;
        case 3: {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            cursor.insertText(QStringLiteral("b"), bold);
            break;
        }
        }
        QCoreApplication::processEvents();
        // readBlocks reads the whole document again, as the reference for the body kept paragraph
        // by paragraph.
        const AttributedText whole = readBlocks(document->begin(), document->lastBlock());
        ASSERT_EQ(fixture.body()->text(), whole) << "round " << round;
        // editorForm brings the stored body into the editor's form, so the slide's body matches
        // the editor's too.
        ASSERT_EQ(editorForm(fixture.slide().body), whole) << "round " << round;
    }
}

// Shift+Tab with Control, Alt or the logo key is no key of the body's: it
// is left to the focus chain around it. In a nested list item it changes
// nothing, leaves no undo step and goes on to the widget around the body;
// so does Tab with them. Beside them, Shift+Tab alone outdents and stays in the body.
TEST(BodyEditingTest, ShiftTabWithControlOrAltIsLeftToTheFocusChain)
{
    const QString nested = QStringLiteral("• a\n\t• milk");
    const QString outdented = QStringLiteral("• a\n• milk");
    struct Key
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString body;
    };
    // The Shift+Tab and Shift-held Tab rows outdent. Every row with Control, Alt or Meta must
    // leave the nested text untouched.
    const QList<Key> keys{
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, outdented},
        {"Shift+Tab reported as Tab", Qt::Key_Tab, Qt::ShiftModifier, outdented},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, nested},
        {"Ctrl+Shift+Tab reported as Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier,
         nested},
        {"Alt+Shift+Tab", Qt::Key_Backtab, Qt::AltModifier | Qt::ShiftModifier, nested},
        {"Alt+Shift+Tab reported as Tab", Qt::Key_Tab, Qt::AltModifier | Qt::ShiftModifier, nested},
        {"Meta+Shift+Tab", Qt::Key_Backtab, Qt::MetaModifier | Qt::ShiftModifier, nested},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, nested},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, nested},
    };
    for (const Key &k : keys) {
        SCOPED_TRACE(k.name);
        EditingFixture fixture{AttributedText(nested)};
        fixture.placeCaret(8);
        // Undo steps are counted from this point, so only a step made by the key counts.
        const int steps = fixture.undo()->count();
        // The watch sits on the editor's parent and hears a key only if the body passed it on.
        const KeyWatch around(fixture.editor->parentWidget());
        QTest::keyClick(fixture.editor, k.key, k.modifiers);
        QCoreApplication::processEvents();
        const bool outdents = k.body != nested;
        EXPECT_EQ(fixture.slide().body.text(), k.body);
        EXPECT_EQ(fixture.undo()->count(), steps + (outdents ? 1 : 0));
        // A key that outdents stays in the body, and a key that changes nothing reaches the widget
        // around it.
        EXPECT_EQ(around.heard.contains(k.key), !outdents);
    }
}
