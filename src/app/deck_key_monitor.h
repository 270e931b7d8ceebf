#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace kestova {

class DeckDocument;
class PresentationState;

// What the presenter's keys do to the slides of a deck window.
enum class DeckKeyAction {
    passOn,
    advance,
    goBack,
    toggleOverview,
    nextSlide,
    previousSlide,
};

// The action of a key press. Control stands for the command key of the
// moves between slides; Shift, Alt and Meta are other modifiers, the keypad
// flag is not looked at. While the editor is open and the focus takes text,
// Control with an arrow moves by word and is passed on.
DeckKeyAction deckKeyAction(int key, Qt::KeyboardModifiers modifiers, bool editorOpen,
                            bool focusTakesText);

// Drives the slides of one deck window with the arrow keys and Escape,
// whatever widget of that window has the focus, ahead of its menu shortcuts.
// It is an application event filter that acts only on events addressed to
// its own window and its presenter panel: keys typed in another deck window
// or in a dialog of this one are left alone.
class DeckKeyMonitor : public QObject
{
    Q_OBJECT

public:
    DeckKeyMonitor(QWidget *window, PresentationState *state, DeckDocument *document,
                   QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOwnReceiver(QObject *receiver) const;
    void perform(DeckKeyAction action);

    QPointer<QWidget> m_window;
    PresentationState *m_state;
    DeckDocument *m_document;
};

} // namespace kestova
