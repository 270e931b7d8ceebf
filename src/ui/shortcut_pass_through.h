#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace kestova {

// Lets the window's shortcuts through a text field. The window's commands
// on Ctrl+E, Ctrl+D and Ctrl+K always win over the editing that Qt's fields
// bind to those keys on X11 (end of line, delete, kill line). A field that
// writes the deck as the user types also leaves Undo and Redo to the
// document, from the keys and from its context menu; a body editor also
// leaves Ctrl+B, Ctrl+I, Ctrl+U and Ctrl+Shift+X to the format commands,
// which key schemes may bind to editing of their own. Typing, copy and paste
// stay with the field.
class ShortcutPassThrough : public QObject
{
    Q_OBJECT

public:
    enum class Keys { windowCommands, documentEditing, bodyEditing };

    // Installs the pass-through on `field`, which owns it.
    static void install(QWidget *field, Keys keys);

    static bool isFormatShortcut(const QKeyEvent *event);
    static bool isWindowCommand(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShortcutPassThrough(Keys keys, QWidget *field);

    bool passes(const QKeyEvent *event) const;

    Keys m_keys;
    QWidget *m_field;
};

} // namespace kestova
