/*
 * Lays out a web slide by its position. setContent rebuilds the layout only when the position
 * differs from the last one, then passes the slide to the card and, where there is one, the text
 * block. arrange deletes the previous content widget and builds one of three trees: a split
 * container holding the card and a filled text pane, a column with the text above the card, or the
 * card alone. applyTheme paints the text pane with the stage background on each theme change and
 * after each arrangement. When a visible slide with an address is rebuilt, a grabbed picture
 * covers the swap until the new card is painted.
 */
#include "stage/web_layout.h"

#include "stage/held_picture.h"
#include "stage/split_container.h"
#include "stage/title_layout.h"
#include "stage/web_card.h"

#include <QVBoxLayout>

namespace kestova {

WebLayout::WebLayout(StageContext *context, QWidget *parent) : SlideLayoutView(context, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(context, &StageContext::themeChanged, this, &WebLayout::applyTheme);
}

void WebLayout::setContent(const Slide &slide, const QColor &accent,
                           const std::optional<SlideBinding> &editing)
{
    HeldPicture *held = nullptr;
    // m_position starts empty, so the first call always arranges.
    if (m_position != slide.position) {
        // The new card takes the page over; the slide stays as it was until
        // the card has drawn it.
        if (m_content && slide.url && isVisible())
            held = new HeldPicture(grab(), this);
        arrange(slide.position);
    }
    m_card->setContent(slide, editing);
    if (m_text)
        m_text->setContent(slide, accent, editing);
    if (held) {
        // The picture was made before the new content was added, so it must be raised to stay on
        // top.
        held->raise();
        held->letGoWhenPainted(this, 0);
    }
}

bool WebLayout::isPainted() const
{
    return !m_card || m_card->isPainted();
}

void WebLayout::arrange(SlidePosition position)
{
    // A new position gives a fresh card and text block.
    delete m_content;
    m_position = position;
    m_split = nullptr;
    m_textPane = nullptr;
    m_text = nullptr;
    m_card = new WebCard(context());
    // The layout counts as painted when its card does.
    connect(m_card, &WebCard::painted, this, &SlideLayoutView::painted);
    if (const auto arrangement = SplitContainer::arrangement(position)) {
        m_textPane = new QWidget;
        m_textPane->setAutoFillBackground(true);
        auto *paneLayout = new QVBoxLayout(m_textPane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        m_text = new TitleLayout(context(), m_textPane);
        paneLayout->addWidget(m_text);
        m_split = new SplitContainer(*arrangement, m_card, m_textPane, this);
        m_content = m_split;
    } else if (position == SlidePosition::inText) {
        m_content = new QWidget(this);
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_text = new TitleLayout(context(), m_content);
        // The text keeps its height, and the card's stretch of 1 gives it the rest of the column.
        m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        column->addWidget(m_text);
        m_card->setParent(m_content);
        column->addWidget(m_card, 1);
    } else {
        m_card->setParent(this);
        m_content = m_card;
    }
    layout()->addWidget(m_content);
    applyTheme();
}

void WebLayout::applyTheme()
{
    // Only the split positions have a pane to colour.
    if (!m_textPane)
        return;
    QPalette palette = m_textPane->palette();
    palette.setColor(QPalette::Window, context()->theme().stageBackground);
    m_textPane->setPalette(palette);
}

} // namespace kestova
