// Where the keys go in the editor after the user picks a slide in the list
// or opens the notes drawer.
#include "app/notes_drawer.h"
#include "navigator/slide_list_view.h"
#include "navigator/slide_navigator.h"
#include "stage/growing_text_field.h"
#include "stage/slide_body_editor.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/title_layout.h"

#include "editor_layout_fixture.h"

#include <QPlainTextEdit>
#include <QToolButton>
#include <QUndoStack>

#include <functional>

using namespace kestova;
using namespace kestova::testing;

namespace {

class EditorFocusTest : public EditorLayoutFixture
{
protected:
    TitleLayout *titleLayout() const
    {
        return qobject_cast<TitleLayout *>(editor()->stage()->renderer()->layoutView());
    }

    SlideNavigator *navigator() const
    {
        return qobject_cast<SlideNavigator *>(editor()->navigator());
    }

    // Clicks the slide's row in the list, as the user does.
    void clickRow(qsizetype index)
    {
        SlideListView *list = navigator()->listView();
        const QRect row = list->rowRectOf(slides().at(index).id);
        ASSERT_FALSE(row.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    }

    // Types `text` into `field`.
    static void typeInto(QWidget *field, const QString &text)
    {
        field->setFocus(Qt::MouseFocusReason);
        KESTOVA_WAIT_TRUE(field->hasFocus(), test::expectedWaitMs);
        QTest::keyClicks(field, text);
    }
};

// Typing in a field and then clicking a slide in the list leaves the keys
// with the list: Control with the right arrow goes to the next slide, not to
// the field's next word.
TEST_F(EditorFocusTest, ARowClickTakesTheKeysFromTheFieldTypedIn)
{
    struct Case
    {
        const char *name;
        std::function<QWidget *()> field;
    };
    const QList<Case> cases{
        {"the notes",
         [this]() -> QWidget * {
             state()->setNotesHidden(false);
             return editor()->notesDrawer()->editor();
         }},
        {"the slide's body", [this]() -> QWidget * { return titleLayout()->bodyEditor(); }},
        {"the slide's title", [this]() -> QWidget * { return titleLayout()->titleField(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(titledDeck({"One", "Two", "Three", "Four"}));
        QWidget *field = c.field();
        ASSERT_TRUE(field);
        KESTOVA_WAIT_TRUE(field->isVisible(), test::expectedWaitMs);
        typeInto(field, QStringLiteral("words"));
        const Deck typed = document()->deck();

        clickRow(1);
        EXPECT_EQ(state()->current(), 1);
        EXPECT_EQ(QApplication::focusWidget(), navigator()->listView());
        press(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(state()->current(), 2);
        press(Qt::Key_Left, Qt::ControlModifier);
        press(Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(state()->current(), 0);
        EXPECT_EQ(document()->deck(), typed);
        delete m_window;
    }
}

// Opening the notes drawer, by its button or the menu, takes the typing:
// the words go into the notes, and Undo then takes back the notes, not the
// body typed before.
TEST_F(EditorFocusTest, OpeningTheNotesDrawerTakesTheTyping)
{
    struct Case
    {
        const char *name;
        std::function<void()> open;
    };
    const QList<Case> cases{
        {"its button", [this] { editor()->showNotesButton()->click(); }},
        {"the menu", [this] { menuItem(QStringLiteral("Toggle Notes"))->trigger(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(titledDeck({"One", "Two"}));
        SlideBodyEditor *body = titleLayout()->bodyEditor();
        ASSERT_TRUE(body);
        typeInto(body, QStringLiteral("Agenda"));
        ASSERT_EQ(slides().at(0).body.text(), QStringLiteral("Agenda"));

        c.open();
        EXPECT_EQ(QApplication::focusWidget(), editor()->notesDrawer()->editor());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Say hello"));
        EXPECT_EQ(slides().at(0).notes, QStringLiteral("Say hello"));
        EXPECT_EQ(slides().at(0).body.text(), QStringLiteral("Agenda"));

        document()->undoStack()->undo();
        EXPECT_EQ(slides().at(0).notes, QString());
        EXPECT_EQ(slides().at(0).body.text(), QStringLiteral("Agenda"));
        delete m_window;
    }
}

} // namespace
