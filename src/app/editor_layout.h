#pragma once

#include "model/deck.h"
#include "stage/stage_context.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QAction;
class QSplitter;
class QToolBar;
class QToolButton;

namespace kestova {

class DeckDocument;
class NotesDrawer;
class PresentationState;
class Stage;

// The editor of a deck window: the slide navigator, the stage with the notes
// drawer, and the inspector side by side, under a toolbar with "Show
// sidebar" and "Present". It owns the inspector's page and the selected
// decision card, keeps both valid while the deck is edited, carries the
// editor's own keys (duplicate, toggle sidebar, the five layouts) and asks
// before the current slide is deleted. It lives while the editor is open.
class EditorLayout : public QWidget
{
    Q_OBJECT

public:
    static constexpr int navigatorMinimumWidth = 260;
    static constexpr int navigatorIdealWidth = 280;
    static constexpr int navigatorMaximumWidth = 340;
    // "play.fill" beside "Present", "quote.bubble" on the show-notes button.
    static constexpr int presentSymbolSize = 12;
    static constexpr int showNotesSymbolSize = 11;
    static constexpr int showNotesButtonRadius = 8;
    static constexpr int inspectorMinimumWidth = 260;
    static constexpr int inspectorIdealWidth = 300;
    static constexpr int inspectorMaximumWidth = 340;
    static constexpr int animationMilliseconds = 200;

    EditorLayout(PresentationState *state, DeckDocument *document, QWidget *parent = nullptr);
    // An open confirmation goes with the editor, as dismissed.
    ~EditorLayout() override;

    Stage *stage() const { return m_stage; }
    QWidget *navigator() const { return m_navigator; }
    QWidget *inspector() const { return m_inspector; }
    QSplitter *splitter() const { return m_splitter; }
    NotesDrawer *notesDrawer() const { return m_notesDrawer; }
    QToolButton *showNotesButton() const { return m_showNotesButton; }
    QToolBar *toolBar() const { return m_toolBar; }
    QAction *showSidebarAction() const { return m_showSidebarAction; }
    QAction *presentAction() const { return m_presentAction; }
    // The delete confirmation while it is open.
    QMessageBox *deletePrompt() const { return m_deletePrompt; }

    InspectorFocus inspectorFocus() const { return m_inspectorFocus; }
    void setInspectorFocus(InspectorFocus focus);
    std::optional<QUuid> selectedLinkId() const { return m_selectedLinkId; }
    void setSelectedLinkId(const std::optional<QUuid> &linkId);
    // False while the navigator column is hidden.
    bool sidebarShown() const { return m_sidebarShown; }
    void setSidebarShown(bool shown);
    void toggleSidebar();

    void duplicateCurrentSlide();
    void setCurrentSlideLayout(SlideLayout layout);
    // The confirmation's message, naming the current slide as typed.
    QString deletionMessage() const;
    // Deletes the slide with that identifier and keeps a slide current.
    void deleteSlide(const QUuid &slideId);

signals:
    void inspectorFocusChanged();
    void selectedLinkIdChanged();
    void sidebarShownChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One place each where the navigator and the inspector columns are made.
    QWidget *makeNavigator();
    QWidget *makeInspector();
    QWidget *makeMiddleColumn();
    void addEditorKeys();
    void animateSidebar(bool shown);
    void updateNotes(bool animated);
    void placeShowNotesButton();
    void followDeckChange();
    void askToDeleteSlide();
    QList<QUuid> currentSlideLinkIds() const;

    PresentationState *m_state;
    DeckDocument *m_document;
    InspectorFocus m_inspectorFocus = InspectorFocus::slide;
    std::optional<QUuid> m_selectedLinkId;
    bool m_sidebarShown = true;
    QList<QUuid> m_shownLinkIds;
    qsizetype m_shownSlideCount = 0;
    bool m_firstShown = false;
    QToolBar *m_toolBar;
    QAction *m_showSidebarAction;
    QAction *m_presentAction;
    QSplitter *m_splitter;
    QWidget *m_navigator;
    QWidget *m_middle;
    Stage *m_stage;
    NotesDrawer *m_notesDrawer;
    QToolButton *m_showNotesButton;
    QWidget *m_inspector;
    QPointer<QMessageBox> m_deletePrompt;
};

} // namespace kestova
