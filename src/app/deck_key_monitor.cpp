#include "deck_key_monitor.h"

#include "document/deck_document.h"
#include "presentation/deck_commands.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kestova {

DeckKeyAction deckKeyAction(int key, Qt::KeyboardModifiers modifiers, bool editorOpen,
                            bool focusTakesText)
{
    constexpr Qt::KeyboardModifiers others = Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    if (modifiers & others)
        return DeckKeyAction::passOn;
    if (modifiers & Qt::ControlModifier) {
        if (editorOpen && focusTakesText)
            return DeckKeyAction::passOn;
        switch (key) {
        case Qt::Key_Right:
            return DeckKeyAction::nextSlide;
        case Qt::Key_Left:
            return DeckKeyAction::previousSlide;
        default:
            return DeckKeyAction::passOn;
        }
    }
    if (editorOpen)
        return DeckKeyAction::passOn;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        return DeckKeyAction::advance;
    case Qt::Key_Up:
    case Qt::Key_Left:
        return DeckKeyAction::goBack;
    case Qt::Key_Escape:
        return DeckKeyAction::toggleOverview;
    default:
        return DeckKeyAction::passOn;
    }
}

DeckKeyMonitor::DeckKeyMonitor(QWidget *window, PresentationState *state, DeckDocument *document,
                               QObject *parent)
    : QObject(parent), m_window(window), m_state(state), m_document(document)
{}

bool DeckKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const bool override = event->type() == QEvent::ShortcutOverride;
    if ((!override && event->type() != QEvent::KeyPress) || !isOwnReceiver(watched))
        return false;
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const QWidget *focus = QApplication::focusWidget();
    const bool focusTakesText = focus && focus->testAttribute(Qt::WA_InputMethodEnabled);
    const DeckKeyAction action = deckKeyAction(keyEvent->key(), keyEvent->modifiers(),
                                               m_state->editorOpen(), focusTakesText);
    if (action == DeckKeyAction::passOn)
        return false;
    if (override) {
        // Taking the override keeps menu shortcuts of the same key from
        // firing; the key press that follows is where the key acts.
        event->accept();
        return true;
    }
    perform(action);
    return true;
}

bool DeckKeyMonitor::isOwnReceiver(QObject *receiver) const
{
    // Key events reach the widget that has the focus; the platform window
    // sees them first and is left alone, so that each key acts once.
    const auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || !m_window)
        return false;
    // The window's presenter panel never takes the focus, but a window
    // system may still send it keys: they drive this window's deck.
    const QWidget *window = widget->window();
    return window == m_window ||
           (qobject_cast<const PresenterPanel *>(window) && window->parentWidget() == m_window);
}

void DeckKeyMonitor::perform(DeckKeyAction action)
{
    const QList<Slide> &slides = m_document->deck().slides;
    switch (action) {
    case DeckKeyAction::passOn:
        break;
    case DeckKeyAction::advance:
        m_state->advance(slides);
        break;
    case DeckKeyAction::goBack:
        m_state->goBack(slides);
        break;
    case DeckKeyAction::toggleOverview:
        m_state->toggleOverview();
        break;
    case DeckKeyAction::nextSlide:
        DeckCommands{m_state, m_document}.nextSlide();
        break;
    case DeckKeyAction::previousSlide:
        DeckCommands{m_state, m_document}.previousSlide();
        break;
    }
}

} // namespace kestova
