/*
 * Shows a slide's reveal mode as a row that unfolds a folding column holding a row for the other
 * mode; clicking that row writes the mode through the document as an undoable edit and folds both
 * again. setSlide refreshes both rows and decides which order editor is visible: the whole order
 * part appears only for step-by-step reveal, and inside it the card order serves decision slides
 * and the build order serves every other layout. Both editors report expandedChanged to
 * setOrderExpanded, which copies the state to both and re-emits it, so they open and close as one.
 */
#include "reveal_section.h"

#include "document/deck_document.h"
#include "inspector/build_order_editor.h"
#include "inspector/card_reveal_order.h"
#include "inspector/folding_column.h"
#include "ui/inspector_rows.h"
#include "stage/layout_picker_row.h"

#include <QVBoxLayout>

namespace kestova {

RevealSection::RevealSection(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document),
      m_current(new RevealModeRow(RevealMode::all, true, true, false)),
      m_others(new FoldingColumn(6)),
      m_other(new RevealModeRow(RevealMode::reveal, false, false, false)), m_orderPart(new QWidget),
      m_buildOrder(new BuildOrderEditor(document)), m_cardOrder(new CardRevealOrder(document))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_current);
    m_others->column()->addWidget(m_other);
    column->addWidget(m_others);

    auto *order = new QVBoxLayout(m_orderPart);
    order->setContentsMargins(0, 0, 0, 0);
    order->setSpacing(0);
    order->addWidget(new InspectorDivider(4));
    order->addWidget(m_buildOrder);
    order->addWidget(m_cardOrder);
    column->addWidget(m_orderPart);

    connect(m_current, &QAbstractButton::clicked, this, &RevealSection::toggleExpanded);
    connect(m_other, &QAbstractButton::clicked, this, [this] { pickMode(m_other->mode()); });
    connect(m_buildOrder, &BuildOrderEditor::expandedChanged, this,
            &RevealSection::setOrderExpanded);
    connect(m_cardOrder, &CardRevealOrder::expandedChanged, this, &RevealSection::setOrderExpanded);
}

void RevealSection::setSlide(const Slide &slide)
{
    m_slideId = slide.id;
    m_current->setMode(slide.reveal);
    // The other row offers "reveal" when the slide reveals all at once, and "all" for any other
    // mode.
    m_other->setMode(slide.reveal == RevealMode::all ? RevealMode::reveal : RevealMode::all);
    const bool stepwise = slide.reveal == RevealMode::reveal;
    const bool decisions = slide.layout == SlideLayout::decisions;
    // Only the visibility depends on the mode; the editor below is still fed the slide, so it is
    // current when the mode turns stepwise.
    m_orderPart->setVisible(stepwise);
    m_buildOrder->setVisible(!decisions);
    m_cardOrder->setVisible(decisions);
    // Only the editor for the slide's layout gets the slide; the hidden one keeps whatever it
    // showed last.
    if (decisions)
        m_cardOrder->setSlide(slide);
    else
        m_buildOrder->setSlide(slide);
}

bool RevealSection::setRevealMode(RevealMode mode)
{
    // The step order stays stored, so switching back restores it.
    return m_document->editSlide(
        m_slideId, [mode](Slide &slide) { slide.reveal = mode; }, tr("Change Reveal Mode"));
}

void RevealSection::pickMode(RevealMode mode)
{
    // The write's result is ignored, so the list folds even when the slide is gone or already had
    // this mode.
    setRevealMode(mode);
    m_others->setExpanded(false);
    m_current->setExpanded(false);
}

void RevealSection::toggleExpanded()
{
    m_others->setExpanded(!m_others->isExpanded());
    // The current row follows the column's new state, so the two always agree after a toggle.
    m_current->setExpanded(m_others->isExpanded());
}

bool RevealSection::isExpanded() const
{
    return m_others->isExpanded();
}

bool RevealSection::showsOrderEditor() const
{
    // isHidden checks only this widget's own flag, so the answer holds even while the section's
    // window is not shown.
    return !m_orderPart->isHidden();
}

void RevealSection::setOrderExpanded(bool expanded)
{
    // Repeated calls with the same value do nothing, so an editor that reports the state back ends
    // the round trip here and the signal fires once per change.
    if (expanded == m_orderExpanded)
        return;
    m_orderExpanded = expanded;
    m_buildOrder->setExpanded(expanded);
    m_cardOrder->setExpanded(expanded);
    emit orderExpandedChanged(expanded);
}

} // namespace kestova
