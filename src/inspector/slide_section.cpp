/*
 * Builds the inspector's slide page from eight sections and keeps their controls in step with a
 * copy of the current slide. showSlide copies the deck's slide at an index into m_slide and gives
 * its identifier to the profile picker. refreshControls then sets every row's value and every
 * section's visibility from that copy. Writes go through DeckDocument::editSlide by the slide's
 * identifier, never by index, and do not refresh the page themselves; the controls change only
 * when showSlide or setSelectedLinkId runs again.
 */
#include "slide_section.h"

#include "document/deck_document.h"
#include "inspector/folding_column.h"
#include "inspector/image_section.h"
#include "ui/inspector_rows.h"
#include "stage/layout_picker_row.h"
#include "inspector/position_row.h"
#include "inspector/reveal_section.h"
#include "inspector/route_row.h"
#include "inspector/selected_card_editor.h"
#include "inspector/slide_actions_list.h"
#include "inspector/slide_profile_picker.h"

#include <QVBoxLayout>

namespace kestova {

namespace {

bool hasPosition(SlideLayout layout)
{
    // Only web and image slides take a position, so refreshControls shows the position row for
    // these two layouts alone.
    return layout == SlideLayout::web || layout == SlideLayout::image;
}

} // namespace

SlideSection::SlideSection(DeckDocument *document, QWidget *parent)
    : InspectorPage(parent), m_document(document), m_layoutList(new FoldingColumn(6)),
      m_positionPart(new QWidget), m_positionRow(new PositionRow),
      m_cardSubtitles(new InspectorToggleRow(tr("Card subtitles"))),
      m_actions(new SlideActionsList(document)), m_reveal(new RevealSection(document)),
      m_route(new RouteRow(document)), m_selectedCard(new SelectedCardEditor(document)),
      m_image(new ImageSection(document)), m_profilePicker(new SlideProfilePicker(document))
{
    // The order here must match the enumerators of Part, because section() indexes this list by
    // the enum's value.
    m_sections = {addSection(tr("Layout"), 6), addSection(tr("Image"), 10),
                  addSection(tr("Profile")),   addSection(tr("Actions"), 6),
                  addSection(tr("Cards")),     addSection(tr("Selected card"), 10),
                  addSection(tr("Reveal"), 6), addSection(tr("Routing"))};

    // The regular/full value is only a placeholder until the first refreshControls sets the
    // slide's own layout and position.
    m_layoutHeader =
        new LayoutPickerRow(SlideLayout::regular, SlidePosition::full, true, true, false);
    connect(m_layoutHeader, &LayoutPickerRow::clicked, this, &SlideSection::toggleLayoutExpanded);
    section(Part::layout)->addWidget(m_layoutHeader);
    // Adds one row per layout to m_layoutRows in enum order; refreshControls hides the row of the
    // current layout, so the open list offers only the others.
    for (const SlideLayout layout : allCases<SlideLayout>()) {
        // The list shows every layout at full, whatever the slide's position.
        auto *row = new LayoutPickerRow(layout, SlidePosition::full, false, false, false);
        // The lambda captures layout by value, so each row picks its own layout.
        connect(row, &LayoutPickerRow::clicked, this, [this, layout] { pickLayout(layout); });
        m_layoutList->column()->addWidget(row);
        m_layoutRows.append(row);
    }
    section(Part::layout)->addWidget(m_layoutList);

    auto *positionColumn = new QVBoxLayout(m_positionPart);
    positionColumn->setContentsMargins(0, 0, 0, 0);
    positionColumn->setSpacing(0);
    // The divider and the row share m_positionPart, so hiding that one widget hides both.
    positionColumn->addWidget(new InspectorDivider(2));
    positionColumn->addWidget(m_positionRow);
    section(Part::layout)->addWidget(m_positionPart);
    connect(m_positionRow, &PositionRow::picked, this, &SlideSection::setPosition);

    section(Part::profile)->addWidget(m_profilePicker);

    m_cardSubtitles->setContentsMargins(0, 4, 0, 4);
    m_cardSubtitles->setMinimumHeight(24);
    section(Part::cards)->addWidget(m_cardSubtitles);
    connect(m_cardSubtitles, &InspectorToggleRow::toggled, this,
            &SlideSection::setShowLinkSubtitles);

    section(Part::actions)->addWidget(m_actions);
    section(Part::reveal)->addWidget(m_reveal);
    // Keeps m_buildOrderExpanded in step when the order is opened or folded inside the reveal
    // section, so the state outlasts a change of slide.
    connect(m_reveal, &RevealSection::orderExpandedChanged, this,
            [this](bool expanded) { m_buildOrderExpanded = expanded; });
    section(Part::routing)->addWidget(m_route);
    section(Part::selectedCard)->addWidget(m_selectedCard);
    section(Part::image)->addWidget(m_image);
    // The selection goes before the card, so nothing shows a removed card.
    connect(m_selectedCard, &SelectedCardEditor::removing, this, [this] {
        setSelectedLinkId(std::nullopt);
        // setSelectedLinkId has already refreshed the controls, so the Selected card section is
        // hidden before listeners hear of the clearing.
        emit selectedLinkIdCleared();
    });
}

void SlideSection::setBuildOrderExpanded(bool expanded)
{
    m_buildOrderExpanded = expanded;
    m_reveal->setOrderExpanded(expanded);
}

void SlideSection::setPresentationState(PresentationState *state)
{
    m_actions->setPresentationState(state);
}

InspectorSection *SlideSection::section(Part part) const
{
    // m_sections has exactly one entry per Part, built in the constructor.
    return m_sections.at(qsizetype(part));
}

void SlideSection::showSlide(qsizetype idx)
{
    const QList<Slide> &slides = m_document->deck().slides;
    // An index out of range leaves m_idx, m_slide and the controls as they were.
    if (idx < 0 || idx >= slides.size())
        return;
    m_idx = idx;
    // This is a copy, so edits to the document reach the page only when showSlide runs again.
    m_slide = slides.at(idx);
    m_profilePicker->setSlideId(m_slide.id);
    if (!m_viewStateMade) {
        // The build order starts open for a slide shown step by step, but
        // only on the first slide the page shows.
        setBuildOrderExpanded(m_slide.reveal == RevealMode::reveal);
        m_viewStateMade = true;
    }
    refreshControls();
}

void SlideSection::setSelectedLinkId(const std::optional<QUuid> &linkId)
{
    if (linkId == m_selectedLinkId)
        return;
    m_selectedLinkId = linkId;
    refreshControls();
}

const Slide *SlideSection::documentSlide() const
{
    const QList<Slide> &slides = m_document->deck().slides;
    // The page's slide normally still stands at its index.
    if (m_idx >= 0 && m_idx < slides.size() && slides.at(m_idx).id == m_slide.id)
        return &slides.at(m_idx);
    for (const Slide &slide : slides) {
        if (slide.id == m_slide.id)
            return &slide;
    }
    return nullptr;
}

std::optional<qsizetype> SlideSection::selectedCardIndex() const
{
    const Slide *slide = documentSlide();
    // The index comes from the document's slide, not from the copy in m_slide, so it reflects
    // cards added or removed since the last showSlide.
    if (!m_selectedLinkId || !slide)
        return std::nullopt;
    for (qsizetype i = 0; i < slide->links.size(); ++i) {
        if (slide->links.at(i).id == *m_selectedLinkId)
            return i;
    }
    return std::nullopt;
}

bool SlideSection::hasRevealContent() const
{
    // Reads the copy: the reveal section shows when the body has text, or when a decisions slide
    // has at least one card.
    return !m_slide.body.text().isEmpty() ||
           (m_slide.layout == SlideLayout::decisions && !m_slide.links.isEmpty());
}

bool SlideSection::layoutExpanded() const
{
    return m_layoutList->isExpanded();
}

void SlideSection::toggleLayoutExpanded()
{
    m_layoutList->setExpanded(!m_layoutList->isExpanded());
    // The header takes the list's state after the toggle, so the two cannot disagree.
    m_layoutHeader->setExpanded(m_layoutList->isExpanded());
}

void SlideSection::collapseLayout()
{
    m_layoutList->setExpanded(false);
    m_layoutHeader->setExpanded(false);
}

void SlideSection::pickLayout(SlideLayout layout)
{
    setLayout(layout);
    // The list folds even when setLayout returns false.
    collapseLayout();
}

QList<LayoutPickerRow *> SlideSection::otherLayoutRows() const
{
    QList<LayoutPickerRow *> rows;
    for (LayoutPickerRow *row : m_layoutRows) {
        // Compares with the copy's layout and ignores visibility, so the rows come back whether or
        // not the list is open.
        if (row->layout() != m_slide.layout)
            rows.append(row);
    }
    return rows;
}

bool SlideSection::positionRowShown() const
{
    // isHidden rather than isVisible, so the answer stays correct while the page itself is off
    // screen.
    return !m_positionPart->isHidden();
}

bool SlideSection::setLayout(SlideLayout layout)
{
    return m_document->editSlide(
        m_slide.id, [layout](Slide &slide) { slide.layout = layout; }, tr("Change Layout"));
}

bool SlideSection::setPosition(SlidePosition position)
{
    return m_document->editSlide(
        m_slide.id, [position](Slide &slide) { slide.position = position; }, tr("Change Position"));
}

bool SlideSection::setShowLinkSubtitles(bool on)
{
    return m_document->editSlide(
        m_slide.id, [on](Slide &slide) { slide.showLinkSubtitles = on; },
        tr("Change Card Subtitles"));
}

void SlideSection::refreshControls()
{
    const SlideLayout layout = m_slide.layout;
    m_layoutHeader->setValue(layout, m_slide.position);
    // std::as_const keeps the range-for from detaching the shared QList.
    for (LayoutPickerRow *row : std::as_const(m_layoutRows))
        row->setVisible(row->layout() != layout);
    m_positionPart->setVisible(hasPosition(layout));
    m_positionRow->setPosition(m_slide.position);
    m_cardSubtitles->setOn(m_slide.showLinkSubtitles);

    // Image shows only for image slides, Profile and Actions only for web slides, and Cards only
    // for decisions slides.
    setSectionShown(section(Part::image), layout == SlideLayout::image);
    setSectionShown(section(Part::profile), layout == SlideLayout::web);
    setSectionShown(section(Part::actions), layout == SlideLayout::web);
    setSectionShown(section(Part::cards), layout == SlideLayout::decisions);
    const std::optional<qsizetype> selectedCard = selectedCardIndex();
    // Selected card needs both a decisions slide and a selected card found in the document's
    // slide.
    setSectionShown(section(Part::selectedCard),
                    layout == SlideLayout::decisions && selectedCard.has_value());
    // The index was found in the document's slide, but the card is read from the copy, so the
    // bound check keeps at() inside the copy's list.
    if (selectedCard && *selectedCard < m_slide.links.size())
        m_selectedCard->setCard(m_slide, m_slide.links.at(*selectedCard).id);
    setSectionShown(section(Part::reveal), hasRevealContent());
    // Every sub-section receives the copy, whether or not its section is shown.
    m_actions->setSlide(m_slide);
    m_reveal->setSlide(m_slide);
    m_route->setSlide(m_slide);
    m_image->setSlide(m_slide);
}

} // namespace kestova
