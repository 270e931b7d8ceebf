#include "shortcut_pass_through.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <initializer_list>

namespace kestova {

namespace {

bool isOneOf(const QKeyEvent *event, std::initializer_list<QKeyCombination> shortcuts)
{
    const QKeyCombination pressed = event->keyCombination();
    return std::find(shortcuts.begin(), shortcuts.end(), pressed) != shortcuts.end();
}

// The window's item that the key of `command` triggers.
QAction *windowAction(const QWidget *field, QKeySequence::StandardKey command)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (keys.isEmpty())
        return nullptr;
    for (QAction *action : field->window()->actions()) {
        if (action->shortcuts().contains(keys.first()))
            return action;
    }
    return nullptr;
}

QMenu *standardMenu(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->createStandardContextMenu();
    if (auto *text = qobject_cast<QTextEdit *>(field))
        return text->createStandardContextMenu();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->createStandardContextMenu();
    return nullptr;
}

// The field's standard context menu with its own Undo and Redo replaced by
// the window's, the items the keys reach; without such items in the window,
// the menu offers none.
QMenu *contextMenu(QWidget *field)
{
    QMenu *menu = standardMenu(field);
    if (!menu)
        return nullptr;
    const QList<QAction *> items = menu->actions();
    // Qt names the items of a text edit; a line edit's menu, which names
    // none, opens with the two while the field is editable.
    const auto own = [&](const QString &name, qsizetype place) -> QAction * {
        for (QAction *item : items) {
            if (item->objectName() == name)
                return item;
        }
        const auto *line = qobject_cast<const QLineEdit *>(field);
        return line && !line->isReadOnly() && items.size() > 2 && items.at(2)->isSeparator()
                   ? items.at(place)
                   : nullptr;
    };
    const std::pair<QAction *, QKeySequence::StandardKey> replacements[] = {
        {own(QStringLiteral("edit-undo"), 0), QKeySequence::Undo},
        {own(QStringLiteral("edit-redo"), 1), QKeySequence::Redo},
    };
    for (const auto &[item, command] : replacements) {
        if (!item)
            continue;
        if (QAction *document = windowAction(field, command))
            menu->insertAction(item, document);
        menu->removeAction(item);
        delete item;
    }
    // Without Undo and Redo, the separator behind them leads the menu.
    if (!menu->actions().isEmpty() && menu->actions().first()->isSeparator())
        menu->removeAction(menu->actions().first());
    return menu;
}

} // namespace

ShortcutPassThrough::ShortcutPassThrough(Keys keys, QWidget *field)
    : QObject(field), m_keys(keys), m_field(field)
{}

void ShortcutPassThrough::install(QWidget *field, Keys keys)
{
    auto *filter = new ShortcutPassThrough(keys, field);
    field->installEventFilter(filter);
    // A text edit's context menu event goes to its viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field))
        area->viewport()->installEventFilter(filter);
}

bool ShortcutPassThrough::isFormatShortcut(const QKeyEvent *event)
{
    return isOneOf(event, {Qt::CTRL | Qt::Key_B, Qt::CTRL | Qt::Key_I, Qt::CTRL | Qt::Key_U,
                           Qt::CTRL | Qt::SHIFT | Qt::Key_X});
}

bool ShortcutPassThrough::isWindowCommand(const QKeyEvent *event)
{
    return isOneOf(event, {Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_K});
}

bool ShortcutPassThrough::passes(const QKeyEvent *event) const
{
    if (isWindowCommand(event))
        return true;
    if (m_keys == Keys::windowCommands)
        return false;
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    return m_keys == Keys::bodyEditing && isFormatShortcut(event);
}

bool ShortcutPassThrough::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && passes(static_cast<QKeyEvent *>(event))) {
        // Not accepting the override lets the shortcut fire.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::ContextMenu && m_keys != Keys::windowCommands &&
        m_field->contextMenuPolicy() == Qt::DefaultContextMenu) {
        if (QMenu *menu = contextMenu(m_field)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestova
