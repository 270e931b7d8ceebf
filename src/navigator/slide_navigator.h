#pragma once

#include "model/deck.h"
#include "navigator/slide_navigator_logic.h"
#include "stage/stage_context.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace kestova {

class DeckDocument;
class PresentationState;
class SlideListModel;
class SlideListView;

// The editor's sidebar: the deck header, the slide list and the footer that
// inserts new slides. Every edit is one document command; the current slide
// is the presentation state's.
class SlideNavigator : public QWidget
{
    Q_OBJECT

public:
    // Two taps on one row within this time rename it.
    static constexpr qint64 doubleTapMilliseconds = 400;

    SlideNavigator(PresentationState *state, DeckDocument *document, QWidget *parent = nullptr);
    ~SlideNavigator() override;

    DeckDocument *document() const { return m_document; }
    SlideListView *listView() const { return m_list; }
    SlideListModel *model() const { return m_model; }
    QWidget *header() const { return m_header; }
    QWidget *hideSidebarButton() const { return m_hideButton; }
    QWidget *newSlideButton() const { return m_newSlideButton; }
    QWidget *layoutChevron() const { return m_chevron; }
    QWidget *layoutPopover() const { return m_popover; }
    bool layoutPickerOpen() const { return m_popover != nullptr && m_popover->isVisible(); }

    // Milliseconds of a monotonic clock, for the double tap.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setInspectorFocus(InspectorFocus focus);
    InspectorFocus inspectorFocus() const { return m_focus; }

    QString deckDisplayName() const;
    std::optional<QUuid> renamingSlideId() const { return m_renamingId; }

    void rowTapped(const QUuid &slideId);
    void beginRename(const QUuid &slideId);
    void insertNewSlide(SlideLayout layout);
    void openLayoutPicker();
    // The row's menu; its commands act on the slide `slideId` wherever it
    // stands when they run.
    QMenu *contextMenu(const QUuid &slideId, QWidget *parent);
    void moveSlide(qsizetype from, qsizetype to);
    void duplicateSlide(const QUuid &slideId);
    void deleteSlide(const QUuid &slideId);
    // One document edit for a whole drop, tidying included.
    void commitDrop(const QUuid &draggedId, const RowHit &hit);

signals:
    void inspectorFocusRequested(kestova::InspectorFocus focus);
    void hideSidebarRequested();
    // The control made a new slide, now the current one.
    void newSlideInserted();

private:
    friend class SlideListView;
    void applyRename(const QUuid &slideId, const QString &draft);
    void renameEnded() { m_renamingId.reset(); }
    void updateHeader();
    void scrollToCurrent();
    std::optional<qsizetype> indexOf(const QUuid &slideId) const;

    PresentationState *m_state;
    DeckDocument *m_document;
    SlideListModel *m_model;
    SlideListView *m_list;
    QWidget *m_header;
    QWidget *m_hideButton;
    QWidget *m_newSlideButton;
    QWidget *m_chevron;
    QPointer<QWidget> m_popover;
    InspectorFocus m_focus = InspectorFocus::slide;
    std::function<qint64()> m_clock;
    QHash<QUuid, qint64> m_lastTap;
    std::optional<QUuid> m_renamingId;
};

} // namespace kestova
