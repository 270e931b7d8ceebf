/*
 * Checks that a text field set up with ShortcutPassThrough for document editing puts the window's
 * own Undo and Redo items at the head of its context menu, ahead of the field's editing items, and
 * that triggering them moves the window's undo stack. DocumentWindow builds one window with a
 * QLineEdit, a QTextEdit and a QPlainTextEdit, each installed, and with `items` true adds undo and
 * redo actions made from its QUndoStack. Each test types into each field in turn, opens its menu
 * through test::openContextMenu and compares the items. Without the actions, the menu keeps only
 * the field's own items.
 */
#include "support/context_menu.h"
#include "ui/shortcut_pass_through.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QUndoStack>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// A window whose Edit items undo a document of its own, on the keys, as a
// deck window's do; with `items` false it has none.
struct DocumentWindow
{
    explicit DocumentWindow(bool items)
    {
        // Adding the fields to this layout reparents them to `window`, so the window deletes them.
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *field : fields()) {
            layout->addWidget(field);
            ShortcutPassThrough::install(field, ShortcutPassThrough::Keys::documentEditing);
        }
        if (items) {
            // The action's text follows the stack's next undo step, so after a step named "Typing"
            // it reads "Undo Typing", and it is enabled only while there is a step to undo.
            undo = stack.createUndoAction(&window, QStringLiteral("Undo"));
            undo->setShortcuts(QKeySequence::Undo);
            redo = stack.createRedoAction(&window, QStringLiteral("Redo"));
            redo->setShortcuts(QKeySequence::Redo);
            window.addActions({undo, redo});
        }
        // Shown so that the fields can take focus and key clicks.
        window.show();
    }

    QList<QWidget *> fields() const { return {line, text, plain}; }

    // A step of the document, named as typing is.
    void typeStep()
    {
        // The command does nothing when run; pushing it only adds one step, so the stack's index
        // grows by one. The stack takes ownership of it.
        auto *step = new QUndoCommand(QStringLiteral("Typing"));
        stack.push(step);
    }

    QWidget window;
    QLineEdit *line = new QLineEdit;
    QTextEdit *text = new QTextEdit;
    QPlainTextEdit *plain = new QPlainTextEdit;
    QUndoStack stack;
    QAction *undo = nullptr;
    QAction *redo = nullptr;
};

void typeInto(QWidget *field, const QString &text)
{
    // Focus is set first, so the clicks arrive as the user's typing would.
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Cuts each item's text at its first tab, so that "&Copy\tCtrl+C" becomes "&Copy", and writes a
// separator as "-".
QStringList itemTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *item : menu->actions())
        texts.append(item->isSeparator() ? QStringLiteral("-") : item->text().section(u'\t', 0, 0));
    return texts;
}

} // namespace

TEST(ShortcutPassThrough, TheContextMenuUndoesTheDocument)
{
    // The stack is not reset between fields. The first field's push takes the index to 1, its undo
    // to 0 and its redo back to 1, so the second field starts from 2.
    DocumentWindow document(true);
    for (QWidget *field : document.fields()) {
        const char *name = field->metaObject()->className();
        typeInto(field, QStringLiteral("abc"));
        document.typeStep();
        const int index = document.stack.index();

        QMenu *menu = test::openContextMenu(field);
        ASSERT_TRUE(menu) << name;
        // The document's own items, with their step names and states.
        ASSERT_GE(menu->actions().size(), 2) << name;
        // These compare pointers: the menu must hold the window's own QAction objects.
        EXPECT_EQ(menu->actions().at(0), document.undo) << name;
        EXPECT_EQ(menu->actions().at(1), document.redo) << name;
        EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Undo Typing")) << name;
        // Redo is off because nothing has been undone yet.
        EXPECT_FALSE(menu->actions().at(1)->isEnabled()) << name;
        // Editing stays with the field.
        EXPECT_EQ(itemTexts(menu).mid(2),
                  (QStringList{"-", "Cu&t", "&Copy", "&Paste", "Delete", "-", "Select All"}))
            << name;

        menu->actions().at(0)->trigger();
        // Closed before the next menu is opened for the same field.
        menu->close();
        EXPECT_EQ(document.stack.index(), index - 1) << name;
        EXPECT_TRUE(document.redo->isEnabled()) << name;

        menu = test::openContextMenu(field);
        ASSERT_TRUE(menu) << name;
        // After the undo, the redo item carries the step name.
        EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Redo Typing")) << name;
        menu->actions().at(1)->trigger();
        menu->close();
        EXPECT_EQ(document.stack.index(), index) << name;
    }
}

TEST(ShortcutPassThrough, AWindowWithoutUndoLeavesTheMenuWithoutIt)
{
    // Without the window's actions, the menu starts directly with Cut.
    DocumentWindow document(false);
    for (QWidget *field : document.fields()) {
        typeInto(field, QStringLiteral("abc"));
        QMenu *menu = test::openContextMenu(field);
        ASSERT_TRUE(menu) << field->metaObject()->className();
        EXPECT_EQ(itemTexts(menu),
                  (QStringList{"Cu&t", "&Copy", "&Paste", "Delete", "-", "Select All"}))
            << field->metaObject()->className();
        menu->close();
    }
}
