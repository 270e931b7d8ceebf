#include "shortcut_pass_through.h"

#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

namespace kestova {

namespace {

bool isOneOf(const QKeyEvent *event, std::initializer_list<QKeyCombination> shortcuts)
{
    const QKeyCombination pressed = event->keyCombination();
    return std::find(shortcuts.begin(), shortcuts.end(), pressed) != shortcuts.end();
}

} // namespace

ShortcutPassThrough::ShortcutPassThrough(Keys keys, QObject *parent) : QObject(parent), m_keys(keys)
{}

void ShortcutPassThrough::install(QWidget *field, Keys keys)
{
    field->installEventFilter(new ShortcutPassThrough(keys, field));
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
    return QObject::eventFilter(watched, event);
}

} // namespace kestova
