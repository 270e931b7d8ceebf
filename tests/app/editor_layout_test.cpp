/*
 * Tests the deck window's editor through its keys, menus and widgets: which actions own which
 * keys, Escape, the starting widths of the columns, the sidebar, the commands that duplicate a
 * slide, set its layout or delete it, how the current index is pulled back after an edit, card
 * selection, the symbol icons, undo from every text field, menu keys winning over a field's own
 * bindings, a full edit–present–save run on the sample deck, where focus lands after a new slide
 * is made, and focus rings along the Tab order. Table-driven cases open a fresh window on each
 * pass and delete it at the end of that pass.
 */
#include "app/deck_window.h"
#include "app/editor_layout.h"
#include "app/notes_drawer.h"
#include "document/deck_document.h"
#include "inspector/deck_section.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "stage/growing_text_field.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/title_layout.h"
#include "support/context_menu.h"
#include "support/focus_ring_checks.h"
#include "support/wait.h"

#include "app_fixture.h"
#include "editor_layout_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

using EditorLayoutTest = EditorLayoutFixture;

// Every key sequence of the window's live actions and shortcuts, and how
// many owners each has.
QMap<QString, int> keyOwners(QWidget *window)
{
    QMap<QString, int> owners;
    for (QAction *action : window->findChildren<QAction *>()) {
        // An action that has been added to no widget or menu cannot fire its shortcut, so it is
        // left out of the count.
        if (action->associatedObjects().isEmpty())
            continue;
        for (const QKeySequence &keys : action->shortcuts())
            ++owners[keys.toString()];
    }
    // A QShortcut is counted whether or not it is enabled.
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        for (const QKeySequence &keys : shortcut->keys())
            ++owners[keys.toString()];
    }
    return owners;
}

TEST_F(EditorLayoutTest, NoKeyHasTwoOwnersAndToggleEditorFlipsOnce)
{
    open(fiveSlides());
    // Two passes: the first checks the open editor and then closes it, the second checks the
    // closed editor and then opens it again.
    for (const bool editorOpen : {true, false}) {
        ASSERT_EQ(state()->editorOpen(), editorOpen);
        const QMap<QString, int> owners = keyOwners(m_window);
        // Requires more than 20 distinct sequences, so that an empty map cannot pass the
        // uniqueness check by having nothing in it.
        EXPECT_GT(owners.size(), 20);
        for (auto owner = owners.cbegin(); owner != owners.cend(); ++owner)
            EXPECT_EQ(owner.value(), 1) << owner.key().toStdString() << " editor " << editorOpen;
        if (editorOpen) {
            for (const char *keys : {"Ctrl+D", "Ctrl+Alt+S", "Ctrl+Alt+1", "Ctrl+Alt+5", "Ctrl+E",
                                     "Ctrl+Shift+Backspace", "Ctrl+=", "Esc", "Ctrl+K"})
                EXPECT_TRUE(owners.contains(QString::fromLatin1(keys))) << keys;
        }
        QSignalSpy flips(state(), &PresentationState::editorOpenChanged);
        press(Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(flips.count(), 1);
        EXPECT_EQ(state()->editorOpen(), !editorOpen);
        // Deletes the layout that was replaced, so the next pass does not count its actions next
        // to those of the new one.
        settle();
    }
}

TEST_F(EditorLayoutTest, EscapeInTheEditorLeavesTheOverviewAlone)
{
    open(fiveSlides());
    // A line edit placed in the navigator stands in for a focused field that receives Escape.
    auto *field = new QLineEdit(editor()->navigator());
    field->show();
    field->setFocus();
    KESTOVA_WAIT_TRUE(field->hasFocus(), test::expectedWaitMs);
    field->setText(QStringLiteral("typed"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(state()->overview());

    editor()->stage()->setFocus();
    KESTOVA_WAIT_TRUE(!field->hasFocus(), test::expectedWaitMs);
    press(Qt::Key_Escape);
    EXPECT_FALSE(state()->overview());
    // While editing, Overview is disabled, so Escape has nothing to open.
    EXPECT_FALSE(menuItem(QStringLiteral("Overview"))->isEnabled());

    // While presenting, Escape shows the overview.
    state()->togglePresenting();
    settle();
    EXPECT_TRUE(menuItem(QStringLiteral("Overview"))->isEnabled());
    press(Qt::Key_Escape);
    EXPECT_TRUE(state()->overview());
}

TEST_F(EditorLayoutTest, ColumnsStartAtTheirIdealWidths)
{
    open(fiveSlides());
    EditorLayout *layout = editor();
    ASSERT_TRUE(layout);
    // Waits because the splitter only settles on its sizes after the window has been shown; the
    // inspector is checked once the navigator has reached its width.
    KESTOVA_WAIT_EQ(layout->navigator()->width(), EditorLayout::navigatorIdealWidth,
                    test::expectedWaitMs);
    EXPECT_EQ(layout->inspector()->width(), EditorLayout::inspectorIdealWidth);
    EXPECT_GT(layout->stage()->width(), 800);
    EXPECT_EQ(layout->inspectorFocus(), InspectorFocus::slide);
    EXPECT_EQ(layout->stage()->inspectorFocus(), InspectorFocus::slide);
    EXPECT_FALSE(layout->showSidebarAction()->isVisible());
    EXPECT_TRUE(m_window->menuBar()->isVisible());
    QStringList menus;
    for (QAction *menu : m_window->menuBar()->actions())
        menus.append(menu->text().remove(QLatin1Char('&')));
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Slide", "Presentation", "Help"}));
    EXPECT_EQ(layout->presentAction()->toolTip(), QStringLiteral("Present (Ctrl+Shift+P)"));
}

TEST_F(EditorLayoutTest, SidebarHidesAndComesBack)
{
    open(fiveSlides());
    EditorLayout *layout = editor();
    press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(layout->sidebarShown());
    EXPECT_TRUE(layout->showSidebarAction()->isVisible());
    KESTOVA_WAIT_TRUE(!layout->navigator()->isVisible(), test::expectedWaitMs);
    saveForReview(*m_window, QStringLiteral("sidebar-hidden"), QStringLiteral("editor"));

    layout->showSidebarAction()->trigger();
    EXPECT_TRUE(layout->sidebarShown());
    EXPECT_FALSE(layout->showSidebarAction()->isVisible());
    KESTOVA_WAIT_EQ(layout->navigator()->width(), EditorLayout::navigatorIdealWidth,
                    test::expectedWaitMs);

    // Hiding and then showing again brings the navigator back at its ideal width, so the round
    // trip loses no width.
    press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(layout->sidebarShown());
    KESTOVA_WAIT_EQ(layout->navigator()->width(), EditorLayout::navigatorIdealWidth,
                    test::expectedWaitMs);
}

TEST_F(EditorLayoutTest, DuplicateCopiesTheCurrentSlideAfterIt)
{
    Deck deck = fiveSlides();
    // A reference into the local deck, not into the document: it keeps the slide as it was first
    // opened, for comparison later.
    Slide &third = deck.slides[2];
    third.layout = SlideLayout::decisions;
    third.links = {newSlideLink(), newSlideLink()};
    third.actions = {newSlideAction({})};
    open(deck);
    state()->setCurrent(2);
    const int steps = document()->undoStack()->count();
    // The editor's keys work wherever the focus is in the window.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    ASSERT_FALSE(QApplication::focusWidget());
    QTest::keyClick(m_window, Qt::Key_D, Qt::ControlModifier);

    ASSERT_EQ(slides().size(), 6);
    const Slide &copy = slides().at(3);
    EXPECT_NE(copy.id, third.id);
    EXPECT_EQ(copy.title, QStringLiteral("3"));
    ASSERT_EQ(copy.links.size(), 2);
    // The copy keeps the links' ids but gives each action a new id while keeping its name.
    EXPECT_EQ(copy.links.at(0).id, third.links.at(0).id);
    EXPECT_EQ(copy.links.at(1).id, third.links.at(1).id);
    ASSERT_EQ(copy.actions.size(), 1);
    EXPECT_NE(copy.actions.at(0).id, third.actions.at(0).id);
    EXPECT_EQ(copy.actions.at(0).name, third.actions.at(0).name);
    EXPECT_EQ(slides().at(2), third);
    EXPECT_EQ(state()->current(), 3);
    // The copy becomes current, its reveal index starts at 0, and the whole duplicate takes one
    // undo step.
    EXPECT_EQ(state()->revealIndex(), 0);
    EXPECT_EQ(document()->undoStack()->count(), steps + 1);
}

TEST_F(EditorLayoutTest, LayoutKeysSetTheCurrentSlidesLayoutOnly)
{
    Deck deck = fiveSlides();
    deck.slides[0].position = SlidePosition::left;
    open(deck);
    // Ctrl+Alt+3 sets decisions and Ctrl+Alt+5 sets image; the slide's position is left as it was,
    // and other slides are left alone.
    press(Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(slides().at(0).layout, SlideLayout::decisions);
    EXPECT_EQ(slides().at(0).position, SlidePosition::left);
    press(Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(slides().at(0).layout, SlideLayout::image);
    EXPECT_EQ(slides().at(1).layout, SlideLayout::regular);
}

TEST_F(EditorLayoutTest, EditorKeysOnAnEmptyDeckChangeNothing)
{
    // With no slides, the layout and duplicate keys change nothing, add no undo steps, and leave
    // Delete Slide disabled.
    open(titledDeck({}));
    for (const int key : {Qt::Key_1, Qt::Key_3, Qt::Key_5})
        press(key, Qt::ControlModifier | Qt::AltModifier);
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(slides().isEmpty());
    EXPECT_EQ(document()->undoStack()->count(), 0);
    EXPECT_FALSE(menuItem(QStringLiteral("Delete Slide…"))->isEnabled());
}

TEST_F(EditorLayoutTest, DeleteAsksThenRemovesTheSlideItNamed)
{
    struct Case
    {
        const char *name;
        QStringList deck;
        qint64 current;
        const char *answer; // a button's text, or none for Escape
        QStringList remaining;
        qint64 expectedCurrent;
    };
    // Each row gives the deck's titles, the current index, the answer given, the titles left
    // afterwards and the expected current index. Deleting the last of five pulls current back from
    // 4 to 3; deleting the only slide leaves an empty deck with current at 0.
    const QList<Case> cases = {
        {"middle", {"1", "2", "3", "4", "5"}, 2, "Delete Slide", {"1", "2", "4", "5"}, 2},
        {"last", {"1", "2", "3", "4", "5"}, 4, "Delete Slide", {"1", "2", "3", "4"}, 3},
        {"only", {"1"}, 0, "Delete Slide", {}, 0},
        {"cancel", {"1", "2", "3"}, 1, "Cancel", {"1", "2", "3"}, 1},
        {"escape", {"1", "2", "3"}, 1, nullptr, {"1", "2", "3"}, 1},
    };
    for (const Case &c : cases) {
        open(titledDeck(c.deck));
        state()->setCurrent(c.current);
        // A reveal index of 1 makes it visible when a deletion resets it to 0.
        state()->setRevealIndex(1);
        editor()->stage()->setFocus();
        press(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(state()->pendingSlideDeletion()) << c.name;
        QMessageBox *box = waitForAlert(m_window);
        ASSERT_TRUE(box) << c.name;
        EXPECT_EQ(box->text(), QStringLiteral("Delete this slide?"));
        // Window-modal, so the box is tied to this window alone.
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        if (c.answer)
            clickButton(box, QString::fromUtf8(c.answer));
        else
            QTest::keyClick(box, Qt::Key_Escape);
        // The answer is handled only after the box closes, so the test waits for the pending flag
        // to clear.
        KESTOVA_WAIT_TRUE(!state()->pendingSlideDeletion(), test::expectedWaitMs);
        EXPECT_EQ(titles(), c.remaining) << c.name;
        EXPECT_EQ(state()->current(), c.expectedCurrent) << c.name;
        // The reveal index is checked only when a slide was actually removed.
        if (c.remaining != c.deck) {
            EXPECT_EQ(state()->revealIndex(), 0) << c.name;
        }
        delete m_window;
    }
}

TEST_F(EditorLayoutTest, LeavingTheEditorDismissesTheDeleteConfirmation)
{
    open(fiveSlides());
    menuItem(QStringLiteral("Delete Slide…"))->trigger();
    // A QPointer, because dismissing the box may delete it.
    QPointer<QMessageBox> box = waitForAlert(m_window);
    ASSERT_TRUE(box);
    // Leaving the editor for presenting clears the pending deletion and hides the box without
    // removing any slide.
    state()->togglePresenting();
    settle();
    EXPECT_FALSE(state()->pendingSlideDeletion());
    KESTOVA_WAIT_TRUE(!box || !box->isVisible(), test::expectedWaitMs);
    EXPECT_EQ(slides().size(), 5);

    // The next request asks again.
    state()->togglePresenting();
    settle();
    // Asking again proves the dismissed request left no pending state behind.
    menuItem(QStringLiteral("Delete Slide…"))->trigger();
    EXPECT_TRUE(waitForAlert(m_window));
}

TEST_F(EditorLayoutTest, DeleteMessageShowsTheTitleAsTyped)
{
    // An empty title switches to the untitled wording; whitespace and markup are quoted exactly as
    // typed.
    const QList<std::pair<QString, QString>> cases = {
        {"Intro", "“Intro” will be removed from the deck. This can't be undone."},
        {"", "This untitled slide will be removed from the deck. This can't be undone."},
        {"  ", "“  ” will be removed from the deck. This can't be undone."},
        {"<b>x</b>", "“<b>x</b>” will be removed from the deck. This can't be undone."},
    };
    for (const auto &[title, message] : cases) {
        open(titledDeck({title}));
        EXPECT_EQ(editor()->deletionMessage(), message);
        menuItem(QStringLiteral("Delete Slide…"))->trigger();
        QMessageBox *box = waitForAlert(m_window);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->informativeText(), message);
        // The name QMessageBox gives its informative label; plain text there means markup in a
        // title is shown rather than rendered.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        if (title == u"Intro")
            saveForReview(*box, QStringLiteral("delete-dialog"), QStringLiteral("editor"));
        clickButton(box, QStringLiteral("Cancel"));
        KESTOVA_WAIT_TRUE(!state()->pendingSlideDeletion(), test::expectedWaitMs);
        delete m_window;
    }
    // With no slides, the message drops the title entirely.
    open(titledDeck({}));
    EXPECT_EQ(editor()->deletionMessage(),
              QStringLiteral("This can't be undone from the menu bar."));
}

TEST_F(EditorLayoutTest, CurrentIsPulledBackAfterAnEditElsewhere)
{
    open(fiveSlides());
    state()->setCurrent(4);
    state()->setRevealIndex(1);
    // Deleting slides 0 and 1 of five leaves three slides; the old current at 4 becomes 2, and the
    // reveal index resets.
    document()->deleteSlides({slides().at(0).id, slides().at(1).id});
    EXPECT_EQ(state()->current(), 2);
    EXPECT_EQ(state()->revealIndex(), 0);
    // Deleting two of the three remaining slides leaves one, so current is pulled back from 2 to
    // 0.
    document()->deleteSlides({slides().at(1).id, slides().at(2).id});
    EXPECT_EQ(state()->current(), 0);
    delete m_window;

    // The first showing of the editor pulls a stray index back too.
    m_window = new DeckWindow(std::make_unique<DeckDocument>(fiveSlides()));
    // Current is set to 9 before the first show; with five slides, showing clamps it to 4.
    m_window->state()->setCurrent(9);
    m_window->show();
    KESTOVA_WAIT_EQ(m_window->state()->current(), 4, test::expectedWaitMs);
}

TEST_F(EditorLayoutTest, CardSelectionFollowsTheSlideAndItsCards)
{
    Deck deck = fiveSlides();
    deck.slides[0].layout = SlideLayout::decisions;
    deck.slides[0].links = {newSlideLink(), newSlideLink()};
    open(deck);
    EditorLayout *layout = editor();
    StageContext *context = layout->stage()->context();
    const QUuid first = deck.slides[0].links[0].id;
    const QUuid second = deck.slides[0].links[1].id;

    context->setSelectedLinkId(first);
    EXPECT_EQ(layout->selectedLinkId(), first);
    // Moving to another slide clears the selection in the layout and in the stage context alike.
    state()->setCurrent(1);
    EXPECT_EQ(layout->selectedLinkId(), std::nullopt);
    EXPECT_EQ(context->selectedLinkId(), std::nullopt);

    state()->setCurrent(0);
    layout->setSelectedLinkId(first);
    document()->editSlide(
        slides().at(0).id, [](Slide &slide) { slide.links.removeFirst(); }, "Delete Card");
    EXPECT_EQ(layout->selectedLinkId(), std::nullopt);

    layout->setSelectedLinkId(second);
    // Adding a card leaves the selection on a card that still exists.
    document()->editSlide(
        slides().at(0).id, [](Slide &slide) { slide.links.append(newSlideLink()); }, "Add Card");
    EXPECT_EQ(layout->selectedLinkId(), second);
}

// "Present", the drawer's header and both drawer buttons draw the project's
// own symbols, not text glyphs: each picture has the shape of its symbol.
TEST_F(EditorLayoutTest, PresentAndTheNotesDrawerShowTheirSymbols)
{
    open(fiveSlides());
    EditorLayout *layout = editor();
    const auto shape = [](const QPixmap &pixmap) {
        // Only the alpha channel is compared, so colour and palette have no effect; every pixmap
        // is taken at a device pixel ratio of 1.
        return pixmap.toImage().convertToFormat(QImage::Format_Alpha8);
    };
    const auto symbol = [&shape](const char16_t *name, int size) {
        return shape(symbolPixmap(name, size, Qt::black, 1));
    };
    const auto icon = [&shape](const QIcon &icon, int size) {
        return shape(icon.pixmap(QSize(size, size), 1));
    };
    EXPECT_EQ(layout->presentAction()->text(), "Present");
    EXPECT_EQ(icon(layout->presentAction()->icon(), EditorLayout::presentSymbolSize),
              symbol(u"play.fill", EditorLayout::presentSymbolSize));
    EXPECT_TRUE(layout->showNotesButton()->text().isEmpty());
    EXPECT_EQ(icon(layout->showNotesButton()->icon(), EditorLayout::showNotesSymbolSize),
              symbol(u"quote.bubble", EditorLayout::showNotesSymbolSize));
    NotesDrawer *drawer = layout->notesDrawer();
    EXPECT_TRUE(drawer->closeButton()->text().isEmpty());
    EXPECT_EQ(icon(drawer->closeButton()->icon(), NotesDrawer::closeSymbolSize),
              symbol(u"xmark", NotesDrawer::closeSymbolSize));
    const auto *header = drawer->findChild<QLabel *>(QStringLiteral("notesSymbol"));
    ASSERT_TRUE(header);
    EXPECT_EQ(shape(header->pixmap()), symbol(u"quote.bubble", NotesDrawer::headerSymbolSize));
}

// The text a field shows.
QString shownText(const QWidget *field)
{
    // Reads the three kinds of text field the tests use; any other widget records a failure and
    // gives an empty string.
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *text = qobject_cast<const QTextEdit *>(field))
        return text->toPlainText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    ADD_FAILURE() << "no text field: " << field->metaObject()->className();
    return {};
}

// One slide of each layout that has text fields on the stage, and a second
// slide for the decision card to lead to.
Deck everyFieldDeck()
{
    Deck deck = titledDeck({"Regular", "Callout", "Decisions", "Image", "Target"});
    deck.slides[1].layout = SlideLayout::callout;
    deck.slides[2].layout = SlideLayout::decisions;
    deck.slides[2].showLinkSubtitles = true;
    SlideLink link = newSlideLink();
    // The card's target is written as the last slide's id, uppercase and without braces; that
    // slide has no entry in stageFields.
    link.targetId = deck.slides[4].id.toString(QUuid::WithoutBraces).toUpper();
    deck.slides[2].links = {link};
    deck.slides[3].layout = SlideLayout::image;
    deck.slides[3].position = SlidePosition::left;
    return deck;
}

TEST_F(EditorLayoutTest, EveryTextFieldUndoesThroughTheDocument)
{
    open(everyFieldDeck());
    // Shows the notes so that the drawer's editor can be checked later.
    state()->setNotesHidden(false);
    QUndoStack *undo = document()->undoStack();
    // Types into `field`, then undoes and redoes with the keys from within it:
    // the document takes each step back and forth, and the field follows.
    const auto check = [&](QWidget *field, const std::string &name) {
        field->setFocus();
        KESTOVA_WAIT_TRUE(field->hasFocus(), test::expectedWaitMs);
        const Deck before = document()->deck();
        const int index = undo->index();
        QTest::keyClicks(field, QStringLiteral("Qz"));
        // Both typed characters are expected to form a single undo step, so the index moves by
        // exactly one.
        KESTOVA_WAIT_EQ(undo->index(), index + 1, test::expectedWaitMs);
        const Deck typed = document()->deck();
        ASSERT_NE(typed, before) << name;

        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undo->index(), index) << name;
        EXPECT_TRUE(undo->canRedo()) << name;
        EXPECT_EQ(document()->deck(), before) << name;
        EXPECT_FALSE(shownText(field).contains(QStringLiteral("Qz"), Qt::CaseInsensitive)) << name;

        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(undo->index(), index + 1) << name;
        EXPECT_FALSE(undo->canRedo()) << name;
        EXPECT_EQ(document()->deck(), typed) << name;
        EXPECT_TRUE(shownText(field).contains(QStringLiteral("Qz"), Qt::CaseInsensitive)) << name;

        // The same from the field's context menu: its Undo and Redo are the
        // Edit menu's.
        for (const bool undoing : {true, false}) {
            QMenu *menu = test::openContextMenu(field);
            ASSERT_TRUE(menu) << name;
            // Relies on Undo and Redo being the first two items of the field's context menu.
            QAction *item = menu->actions().value(undoing ? 0 : 1);
            ASSERT_TRUE(item) << name;
            EXPECT_EQ(item->text(), undoing ? undo->undoText().prepend(QStringLiteral("Undo "))
                                            : undo->redoText().prepend(QStringLiteral("Redo ")))
                << name;
            EXPECT_TRUE(item->isEnabled()) << name;
            item->trigger();
            menu->close();
            // The offscreen platform leaves no window active once the
            // closed menu is deleted.
            settle();
            m_window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_window, test::expectedWaitMs)) << name;
            EXPECT_EQ(undo->index(), undoing ? index : index + 1) << name;
            EXPECT_EQ(document()->deck(), undoing ? before : typed) << name;
            EXPECT_EQ(shownText(field).contains(QStringLiteral("Qz"), Qt::CaseInsensitive),
                      !undoing)
                << name;
        }
    };

    const QList<std::pair<qint64, QStringList>> stageFields = {
        {0, {"title", "eyebrow", "body"}},
        {1, {"title", "subtitle", "eyebrow"}},
        {2, {"title", "subtitle", "card label", "card subtitle", "eyebrow"}},
        {3, {"title", "eyebrow", "body"}},
    };
    // Collects the visible line and text edits of each slide's stage; their count must match the
    // listed names, which serve only as that count and as a record.
    for (const auto &[slide, names] : stageFields) {
        state()->setCurrent(slide);
        settle();
        QCoreApplication::processEvents();
        QList<QWidget *> fields;
        for (QWidget *field : editor()->stage()->findChildren<QWidget *>()) {
            if ((qobject_cast<QLineEdit *>(field) || qobject_cast<QTextEdit *>(field)) &&
                field->isVisible())
                fields.append(field);
        }
        // Each field the layout shows is checked: as many as it has.
        EXPECT_EQ(fields.size(), names.size()) << "slide " << slide;
        for (QWidget *field : fields)
            check(field, "slide " + std::to_string(slide) + " " + field->metaObject()->className());
    }

    state()->setCurrent(0);
    settle();
    check(editor()->notesDrawer()->editor(), "notes");
    // Focusing the deck brings up the inspector's deck section, with its title field.
    editor()->setInspectorFocus(InspectorFocus::deck);
    QCoreApplication::processEvents();
    auto *deckSection = editor()->inspector()->findChild<DeckSection *>();
    ASSERT_TRUE(deckSection);
    KESTOVA_WAIT_TRUE(deckSection->titleField()->isVisible(), test::expectedWaitMs);
    check(deckSection->titleField(), "deck title");
}

// Claims Ctrl+E, Ctrl+D and Ctrl+K for the field it watches, as a text field
// does under X11's key bindings (end of line, delete, kill line); the
// offscreen platform binds none of them.
class X11LineBindings : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Accepting ShortcutOverride is how a widget claims a key ahead of the shortcuts;
        // returning false still lets the field handle the key.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->modifiers() == Qt::ControlModifier &&
                (key->key() == Qt::Key_E || key->key() == Qt::Key_D || key->key() == Qt::Key_K))
                event->accept();
        }
        return false;
    }
};

TEST_F(EditorLayoutTest, MenuKeysWinOverTheTextFieldsOwnBindings)
{
    // The window's commands come before the field's own editing.
    const QList<std::pair<Qt::Key, QString>> cases = {
        {Qt::Key_E, "Toggle Editor"},
        {Qt::Key_D, "Duplicate"},
        {Qt::Key_K, "Clear Shared Web Session"},
    };
    for (const auto &[key, command] : cases) {
        open(everyFieldDeck());
        auto *layout = editor()->stage()->findChild<TitleLayout *>();
        ASSERT_TRUE(layout);
        QTextEdit *title = layout->titleField();
        // The filter is parented to the field, so it goes away with the field.
        title->installEventFilter(new X11LineBindings(title));
        title->setFocus();
        KESTOVA_WAIT_TRUE(title->hasFocus(), test::expectedWaitMs);
        // The cursor goes to the start so that typing prefixes the title: "My " plus "Regular".
        title->moveCursor(QTextCursor::Start);
        // Typing, select all and copy stay with the field.
        QTest::keyClicks(title, QStringLiteral("My "));
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("My Regular"));
        title->moveCursor(QTextCursor::Start);

        QSignalSpy fired(menuItem(command), &QAction::triggered);
        QTest::keyClick(title, key, Qt::ControlModifier);
        EXPECT_EQ(fired.count(), 1) << command.toStdString();
        // The unchanged title shows that the field did not also act on the key.
        EXPECT_EQ(slides().at(0).title, QStringLiteral("My Regular")) << command.toStdString();
        if (key == Qt::Key_E) {
            EXPECT_FALSE(state()->editorOpen());
        }
        if (key == Qt::Key_D) {
            EXPECT_EQ(slides().size(), 6);
        }
        settle();
        delete m_window;
    }
}

TEST_F(EditorLayoutTest, TheSampleDeckIsEditedPresentedAndSavedFromTheKeys)
{
    PackageError error;
    // Opens the sample deck from the path given by KESTOVA_WELCOME_DECK; a failure reports the
    // package error's message.
    auto sample = DeckDocument::open(QStringLiteral(KESTOVA_WELCOME_DECK), &error);
    ASSERT_TRUE(sample) << error.message.toStdString();
    const qsizetype count = sample->deck().slides.size();
    m_window = new DeckWindow(std::move(sample));
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window, test::expectedWaitMs));

    editor()->stage()->setFocus();
    // Ctrl+Shift+N adds a slide after the current one, at index 1; Ctrl+Shift+P starts presenting
    // and hides the menu bar.
    press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(slides().size(), count + 1);
    EXPECT_EQ(state()->current(), 1);
    press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(state()->presenting());
    EXPECT_FALSE(m_window->menuBar()->isVisible());
    // The sample deck's demo actions are not trusted yet: presenting asks.
    clickButton(waitForAlert(m_window), QStringLiteral("Present Without Them"));
    settle();
    // Ctrl+Right moves to slide 2 while presenting, and the second Ctrl+Shift+P goes back to the
    // editor.
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(state()->current(), 2);
    press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(state()->editorOpen());
    settle();

    QTemporaryDir folder;
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("Copy.kestova"));
    std::optional<bool> saved;
    m_window->saveAsTo(copy, [&saved](bool done) { saved = done; });
    // Save As answers through its callback, so the test waits for that callback and then reopens
    // the copy to count its slides.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_TRUE(*saved);
    auto reopened = DeckDocument::open(copy);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->deck().slides.size(), count + 1);
}

} // namespace

TEST_F(EditorLayoutTest, ANewSlideTakesTheTypingInItsTitle)
{
    const auto click = [](QWidget *parent, const char *name) {
        auto *button = parent->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        // Giving focus to the button first shows that the new slide's title field takes focus away
        // from the control that made the slide.
        button->setFocus(Qt::TabFocusReason);
        button->click();
    };
    struct Case
    {
        const char *name;
        std::function<void()> make;
    };
    const QList<Case> cases{
        {"the New slide button", [&] { click(editor()->navigator(), "newSlideButton"); }},
        {"the layout list of the control",
         [&] {
             click(editor()->navigator(), "layoutChevron");
             auto *popover =
                 editor()->navigator()->findChild<QWidget *>(QStringLiteral("newSlidePopover"));
             ASSERT_TRUE(popover);
             popover->findChildren<QAbstractButton *>().first()->click();
         }},
        {"the Slide menu", [&] { menuItem(QStringLiteral("New Slide"))->trigger(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(titledDeck({"A", "B"}));
        c.make();
        ASSERT_EQ(slides().size(), 3);
        // Each way inserts the new slide after the current slide 0, at index 1, and makes it
        // current.
        ASSERT_EQ(state()->current(), 1);
        const auto *layout =
            qobject_cast<TitleLayout *>(editor()->stage()->renderer()->layoutView());
        ASSERT_TRUE(layout);
        KESTOVA_WAIT_TRUE(QApplication::focusWidget() == layout->titleField(),
                          test::expectedWaitMs);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Intro"));
        EXPECT_EQ(slides().at(1).title, QStringLiteral("Intro"));
        delete m_window;
    }
}

TEST_F(EditorLayoutTest, EveryControlReachedByTabShowsTheFocusRing)
{
    open(titledDeck({"A", "B"}));
    auto *list = editor()->navigator()->findChild<QAbstractItemView *>();
    ASSERT_TRUE(list);
    list->setFocus(Qt::TabFocusReason);
    const test::TabWalk walk = test::walkTabForFocusRings(40);
    EXPECT_GE(walk.reached.size(), 3);
    EXPECT_TRUE(walk.withoutRing.isEmpty()) << walk.withoutRing.join(u", ").toStdString();

    // The notes editor keeps Tab, so the drawer is walked from its header.
    state()->setNotesHidden(false);
    NotesDrawer *drawer = editor()->notesDrawer();
    KESTOVA_WAIT_TRUE(drawer->isVisible(), test::expectedWaitMs);
    drawer->closeButton()->setFocus(Qt::TabFocusReason);
    const test::TabWalk drawerWalk = test::walkTabForFocusRings();
    // The walk begins at the close button, so it reaches the drawer's controls without entering
    // the notes editor.
    EXPECT_EQ(drawerWalk.reached.first(), drawer->closeButton());
    EXPECT_TRUE(drawerWalk.withoutRing.isEmpty())
        << drawerWalk.withoutRing.join(u", ").toStdString();

    // The button that shows the drawer again, and the inspector from its
    // scrolling column on.
    state()->setNotesHidden(true);
    KESTOVA_WAIT_TRUE(editor()->showNotesButton()->isVisible(), test::expectedWaitMs);
    editor()->showNotesButton()->setFocus(Qt::TabFocusReason);
    const test::TabWalk buttonWalk = test::walkTabForFocusRings(1);
    EXPECT_TRUE(buttonWalk.withoutRing.isEmpty())
        << buttonWalk.withoutRing.join(u", ").toStdString();
    auto *inspectorColumn = editor()->inspector()->findChild<QAbstractScrollArea *>();
    ASSERT_TRUE(inspectorColumn);
    inspectorColumn->setFocus(Qt::TabFocusReason);
    const test::TabWalk inspectorWalk = test::walkTabForFocusRings();
    EXPECT_GE(inspectorWalk.reached.size(), 3);
    EXPECT_TRUE(inspectorWalk.withoutRing.isEmpty())
        << inspectorWalk.withoutRing.join(u", ").toStdString();

    // A slide whose fields all pass Tab on: the walk goes round the whole
    // window, through every field of the stage.
    m_window->document()->editSlide(
        m_window->document()->deck().slides[0].id,
        [](Slide &slide) { slide.layout = SlideLayout::callout; }, QStringLiteral("Layout"));
    list->setFocus(Qt::TabFocusReason);
    const test::TabWalk round = test::walkTabForFocusRings();
    // Every visible GrowingTextField in the window has to be reached on the round.
    for (GrowingTextField *field : m_window->findChildren<GrowingTextField *>()) {
        if (field->isVisible()) {
            EXPECT_TRUE(round.reached.contains(field)) << field->placeholderText().toStdString();
        }
    }
    EXPECT_TRUE(round.reached.contains(editor()->showNotesButton()));
    EXPECT_TRUE(round.reached.contains(inspectorColumn));
    EXPECT_TRUE(round.withoutRing.isEmpty()) << round.withoutRing.join(u", ").toStdString();
}
