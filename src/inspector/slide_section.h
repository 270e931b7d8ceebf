#pragma once

#include "inspector/inspector_page.h"
#include "model/deck.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace kestova {

class DeckDocument;
class FoldingColumn;
class ImageSection;
class InspectorSection;
class InspectorToggleRow;
class LayoutPickerRow;
class PositionRow;
class PresentationState;
class RevealSection;
class RouteRow;
class SelectedCardEditor;
class SlideActionsList;
class SlideProfilePicker;

// The inspector's page for one slide. The column shows it for the current
// slide and hands it each new current slide with showSlide(); its view state
// (open lists, flags) lasts as long as the page. Every write goes to the
// slide the page shows, found by its identifier when the write runs, so a
// slide removed or moved meanwhile is never mistaken for another; a slide
// that is gone is not written at all. The sections other than Layout and
// Cards start empty; their controls go into `section(...)->content()`.
class SlideSection : public InspectorPage
{
    Q_OBJECT

public:
    enum class Part { layout, image, profile, actions, cards, selectedCard, reveal, routing };

    explicit SlideSection(DeckDocument *document, QWidget *parent = nullptr);

    DeckDocument *document() const { return m_document; }
    InspectorSection *section(Part part) const;

    // Shows the slide at `idx` of the document's deck as it is now; the
    // view state stays.
    void showSlide(qsizetype idx);
    qsizetype idx() const { return m_idx; }
    QUuid slideId() const { return m_slide.id; }
    // The slide as it was when last shown; the page never writes it.
    const Slide &slide() const { return m_slide; }

    std::optional<QUuid> selectedLinkId() const { return m_selectedLinkId; }
    void setSelectedLinkId(const std::optional<QUuid> &linkId);
    // Where the selected card stands among the cards of the page's slide in
    // the document; none when no card of that slide is selected.
    std::optional<qsizetype> selectedCardIndex() const;
    bool hasRevealContent() const;

    bool layoutExpanded() const;
    void toggleLayoutExpanded();
    void collapseLayout();
    // Writes the layout, then folds the list.
    void pickLayout(SlideLayout layout);
    LayoutPickerRow *layoutHeader() const { return m_layoutHeader; }
    // The rows of the other layouts, in layout order, whether or not the
    // list is open.
    QList<LayoutPickerRow *> otherLayoutRows() const;
    bool positionRowShown() const;
    PositionRow *positionRow() const { return m_positionRow; }
    InspectorToggleRow *cardSubtitlesRow() const { return m_cardSubtitles; }
    SlideProfilePicker *profilePicker() const { return m_profilePicker; }

    bool buildOrderExpanded() const { return m_buildOrderExpanded; }
    void setBuildOrderExpanded(bool expanded);

    // Gives the window's live web views to the actions run from the page.
    void setPresentationState(PresentationState *state);
    SlideActionsList *actionsList() const { return m_actions; }
    RevealSection *revealSection() const { return m_reveal; }
    RouteRow *routeRow() const { return m_route; }
    SelectedCardEditor *selectedCardEditor() const { return m_selectedCard; }
    ImageSection *imageSection() const { return m_image; }

    // Writes to the page's slide; false when it is gone or nothing changed.
    bool setLayout(SlideLayout layout);
    bool setPosition(SlidePosition position);
    bool setShowLinkSubtitles(bool on);

signals:
    // The page removed the selected card and with it the selection.
    void selectedLinkIdCleared();

private:
    const Slide *documentSlide() const;
    void refreshControls();

    DeckDocument *m_document;
    qsizetype m_idx = -1;
    Slide m_slide;
    std::optional<QUuid> m_selectedLinkId;
    bool m_buildOrderExpanded = false;
    bool m_viewStateMade = false;

    QList<InspectorSection *> m_sections;
    LayoutPickerRow *m_layoutHeader;
    FoldingColumn *m_layoutList;
    QList<LayoutPickerRow *> m_layoutRows;
    QWidget *m_positionPart;
    PositionRow *m_positionRow;
    InspectorToggleRow *m_cardSubtitles;
    SlideActionsList *m_actions;
    RevealSection *m_reveal;
    RouteRow *m_route;
    SelectedCardEditor *m_selectedCard;
    ImageSection *m_image;
    SlideProfilePicker *m_profilePicker;
};

} // namespace kestova
