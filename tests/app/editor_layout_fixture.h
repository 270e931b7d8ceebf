/*
 * Gives editor tests a DeckWindow over an in-memory document, sized to 1600 by 900 and activated
 * before use, along with short ways to reach its editor layout, presentation state, document and
 * slides. Keys go to whichever widget has focus, as they would for a user, and menu commands are
 * found by their exact text. m_window is a QPointer, so a case that deletes the window itself, as
 * the looping table cases do between passes, leaves it null, and the delete in TearDown then does
 * nothing.
 */
#pragma once

#include "app/deck_window.h"
#include "app/editor_layout.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kestova::testing {

// A deck window of 1600 by 900 over its own document, in the editor.
class EditorLayoutFixture : public ::testing::Test
{
protected:
    DeckWindow *open(const Deck &deck)
    {
        // Each call replaces m_window without deleting the window before it, so a case that opens
        // more than once deletes the old window first.
        m_window = new DeckWindow(std::make_unique<DeckDocument>(deck));
        m_window->resize(1600, 900);
        m_window->show();
        m_window->activateWindow();
        // Keys sent before the window is active may reach no widget at all; an EXPECT rather than
        // an ASSERT is used because the method returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window, test::expectedWaitMs));
        return m_window;
    }

    EditorLayout *editor() const { return qobject_cast<EditorLayout *>(m_window->centralWidget()); }
    PresentationState *state() const { return m_window->state(); }
    DeckDocument *document() const { return m_window->document(); }
    const QList<Slide> &slides() const { return document()->deck().slides; }

    QStringList titles() const
    {
        QStringList titles;
        for (const Slide &slide : slides())
            titles.append(slide.title);
        return titles;
    }

    // Presses keys where the editor's focus is, as the user would.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With no widget focused, the key goes to the window itself, where window-wide shortcuts
        // still catch it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window;
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    QAction *menuItem(const QString &title) const
    {
        for (QAction *action : m_window->findChildren<QAction *>()) {
            // The match is exact and the first one in findChildren order wins; when nothing
            // matches, a failure is recorded and null comes back, which the caller must not
            // dereference.
            if (action->text() == title)
                return action;
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }

    // The replaced composition goes on a later turn; its keys go with it.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void TearDown() override { delete m_window; }

    QPointer<DeckWindow> m_window;
};

inline Deck titledDeck(const QStringList &titles)
{
    Deck deck = newDeck();
    // The slides newDeck starts with are dropped, so an empty list gives a deck that has no slides
    // at all.
    deck.slides.clear();
    for (const QString &title : titles) {
        Slide slide = newSlide();
        slide.title = title;
        deck.slides.append(slide);
    }
    return deck;
}

inline Deck fiveSlides()
{
    return titledDeck({"1", "2", "3", "4", "5"});
}

} // namespace kestova::testing
