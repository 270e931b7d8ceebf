#pragma once

#include "stage/stage_context.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace kestova {

class DeckDocument;
class DeckSection;
class PresentationState;
class SlideSection;
struct DeckChange;

// The inspector column: a header naming what is shown, over a scrolling page
// for the whole deck or for the current slide.
//
// Embedding: the editor layout makes one inspector as its detail column,
//     auto *inspector = new Inspector(&state, &document, splitter);
// and keeps it in step with what it owns: it calls setInspectorFocus() with
// every change of its inspector focus (the sidebar's choice of deck or slide)
// and setSelectedLinkId() with every change of the selected decision card.
// The inspector follows the state's current slide and the document's changes
// by itself. Its width limits are the layout's.
//
// The header lights up briefly when the focus or the selected card changes,
// never when the column first shows or the current slide changes.
class Inspector : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal flashStart = 0.2;
    static constexpr int flashMilliseconds = 800;

    Inspector(PresentationState *state, DeckDocument *document, QWidget *parent = nullptr);

    InspectorFocus inspectorFocus() const { return m_focus; }
    void setInspectorFocus(InspectorFocus focus);
    std::optional<QUuid> selectedLinkId() const { return m_selectedLinkId; }
    void setSelectedLinkId(const std::optional<QUuid> &linkId);

    QString headerTitle() const;
    // The opacity of the header's accent tint.
    qreal highlightFlash() const { return m_highlightFlash; }
    bool isFlashing() const;

    // The page shown; exactly one of these is not null.
    DeckSection *deckPage() const;
    SlideSection *slidePage() const;
    QLabel *noSlideLabel() const;

    QSize sizeHint() const override { return {300, 600}; }

signals:
    // The slide page removed the selected card; the selection is none now.
    void selectedLinkIdCleared();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Header;

    // Labels take the text colours of the column's appearance.
    void colourLabels();
    void flash();
    void refresh();
    void deckChanged(const DeckChange &change);
    void showPage(QWidget *page);

    PresentationState *m_state;
    DeckDocument *m_document;
    InspectorFocus m_focus = InspectorFocus::slide;
    std::optional<QUuid> m_selectedLinkId;
    qreal m_highlightFlash = 0;

    Header *m_header;
    QVariantAnimation *m_flash;
    QScrollArea *m_scroll;
    QVBoxLayout *m_pageColumn;
    QPointer<DeckSection> m_deckPage;
    QPointer<SlideSection> m_slidePage;
    QPointer<QLabel> m_noSlideLabel;
};

} // namespace kestova
