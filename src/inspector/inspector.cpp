/*
 * Lays out the inspector panel: a header with a symbol and title above a scroll area. The scroll
 * area's column holds at most one page (deck page, slide page or a "No slide selected" label)
 * ahead of a stretch. refresh picks the title and the page from the inspector focus, the selected
 * link and the presentation's current index, and creates a page only when the needed kind is
 * absent. showPage disposes of the page shown before. Changes of focus or selected link also start
 * a flash, an animation from flashStart to zero that tints the header through highlightFlash.
 */
#include "inspector.h"

#include "document/deck_document.h"
#include "inspector/deck_section.h"
#include "inspector/slide_section.h"
#include "presentation/presentation_state.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/symbol_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kestova {

// The header's row on the panel colour, tinted by the flash, with a hairline
// along its foot.
class Inspector::Header : public QWidget
{
public:
    explicit Header(Inspector *inspector) : QWidget(inspector), m_inspector(inspector)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(10);
        row->addWidget(new SymbolTile(QStringLiteral("slider.horizontal.3"), 24));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(headingFont());
        row->addWidget(m_title, 1);
    }

    QLabel *titleLabel() const { return m_title; }

    QString title() const { return m_title->text(); }
    void setTitle(const QString &title)
    {
        if (title != m_title->text())
            m_title->setText(title);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), surfaceColor().resolved(this));
        QColor tint = accentForegroundColor().resolved(this);
        // The tint's alpha is the flash value, so at 0 the tint is invisible.
        tint.setAlphaF(float(m_inspector->highlightFlash()));
        painter.fillRect(rect(), tint);
        // The hairline fills the header's bottom pixel row.
        painter.fillRect(QRect(0, height() - 1, width(), 1), hairlineColor().resolved(this));
    }

private:
    Inspector *m_inspector;
    QLabel *m_title = new QLabel;
};

Inspector::Inspector(PresentationState *state, DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_state(state), m_document(document), m_header(new Header(this)),
      m_flash(new QVariantAnimation(this)), m_scroll(new QScrollArea), m_pageColumn(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_scroll, 1);

    auto *pageHolder = new QWidget;
    pageHolder->setLayout(m_pageColumn);
    m_pageColumn->setContentsMargins(14, 12, 14, 20);
    m_pageColumn->setSpacing(0);
    // The stretch comes first; pages are inserted at index 0, ahead of it, so they stay at the
    // top.
    m_pageColumn->addStretch(1);
    m_scroll->setWidget(pageHolder);
    // A resizable widget makes the page take the viewport's width; with the horizontal bar off,
    // the page never scrolls sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showFocusRingAround(m_scroll);
    // The column paints the panel colour of its appearance behind the page.
    m_scroll->viewport()->setAutoFillBackground(false);
    pageHolder->setAutoFillBackground(false);

    m_flash->setStartValue(flashStart);
    m_flash->setEndValue(0.0);
    m_flash->setDuration(flashMilliseconds);
    m_flash->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_flash, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The value is stored because the header reads it through highlightFlash when it paints.
        m_highlightFlash = value.toReal();
        m_header->update();
    });

    // Labels are coloured now and again on every palette change, since their colours are resolved
    // once, not at paint time.
    colourLabels();
    connect(m_state, &PresentationState::currentChanged, this, &Inspector::refresh);
    connect(m_document, &DeckDocument::changed, this, &Inspector::deckChanged);
    refresh();
}

void Inspector::setInspectorFocus(InspectorFocus focus)
{
    if (focus == m_focus)
        return;
    m_focus = focus;
    refresh();
    flash();
}

void Inspector::setSelectedLinkId(const std::optional<QUuid> &linkId)
{
    if (linkId == m_selectedLinkId)
        return;
    m_selectedLinkId = linkId;
    if (m_slidePage)
        m_slidePage->setSelectedLinkId(linkId);
    refresh();
    flash();
}

void Inspector::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        colourLabels();
}

void Inspector::colourLabels()
{
    const auto colour = [this](QLabel *label, const ColorToken &token) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, token.resolved(this));
        label->setPalette(palette);
    };
    colour(m_header->titleLabel(), primaryTextColor());
    // The label exists only while it is the page shown.
    if (m_noSlideLabel)
        colour(m_noSlideLabel, secondaryTextColor());
}

void Inspector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), surfaceColor().resolved(this));
}

QString Inspector::headerTitle() const
{
    return m_header->title();
}

DeckSection *Inspector::deckPage() const
{
    return m_deckPage;
}

SlideSection *Inspector::slidePage() const
{
    return m_slidePage;
}

QLabel *Inspector::noSlideLabel() const
{
    return m_noSlideLabel;
}

bool Inspector::isFlashing() const
{
    return m_flash->state() == QAbstractAnimation::Running;
}

void Inspector::flash()
{
    // A running flash restarts from full. Setting the value at once means a repaint before the
    // first valueChanged already shows the full tint.
    m_flash->stop();
    m_highlightFlash = flashStart;
    m_flash->start();
    m_header->update();
}

void Inspector::deckChanged(const DeckChange &change)
{
    // The slide page shows the slide at the current index: it follows when
    // that slide changed or another one came to stand there.
    const bool slideList = change.changesSlideList();
    // A slide page ignores changes to other slides unless the slide list itself changed.
    if (m_slidePage && !slideList && !change.touches(m_slidePage->slideId()))
        return;
    // The deck page follows the document by itself, so only slide list changes reach refresh here,
    // and they can move the current index.
    if (m_deckPage && !slideList)
        return;
    refresh();
}

void Inspector::refresh()
{
    // The current index may be negative or past the end; both cases fall through to the plain
    // "Slide" title and the label.
    const qint64 current = m_state->current();
    const qsizetype count = m_document->deck().slides.size();
    if (m_focus == InspectorFocus::deck)
        m_header->setTitle(tr("Deck Properties"));
    else if (m_selectedLinkId)
        m_header->setTitle(tr("Card Properties"));
    else if (current >= 0 && current < count)
        m_header->setTitle(tr("Slide %1").arg(current + 1));
    else // no number of a slide the deck does not have
        m_header->setTitle(tr("Slide"));

    if (m_focus == InspectorFocus::deck) {
        // An existing deck page is kept, so its state, such as an open theme list, survives a
        // refresh.
        if (!m_deckPage) {
            auto *page = new DeckSection(m_document);
            page->setWindowId(m_state->windowId());
            showPage(page);
        }
    } else if (current >= 0 && current < count) {
        if (!m_slidePage) {
            auto *page = new SlideSection(m_document);
            // The new page gets the selected link and the state before it is shown.
            page->setSelectedLinkId(m_selectedLinkId);
            page->setPresentationState(m_state);
            // A link cleared from within the page updates the inspector first, then is passed on
            // to the inspector's listeners.
            connect(page, &SlideSection::selectedLinkIdCleared, this, [this] {
                setSelectedLinkId(std::nullopt);
                emit selectedLinkIdCleared();
            });
            showPage(page);
        }
        // Every refresh, a new or existing slide page is shown the current slide again.
        m_slidePage->showSlide(current);
    } else if (!m_noSlideLabel) {
        auto *label = new QLabel(tr("No slide selected"));
        label->setTextFormat(Qt::PlainText);
        showPage(label);
        // The label is coloured after showPage, because colourLabels finds it through
        // m_noSlideLabel, which showPage sets.
        colourLabels();
    }
}

void Inspector::showPage(QWidget *page)
{
    // The pages are alternatives: the one shown before goes, with its view
    // state, so a page shown again starts afresh.
    for (QWidget *old : {static_cast<QWidget *>(m_deckPage), static_cast<QWidget *>(m_slidePage),
                         static_cast<QWidget *>(m_noSlideLabel)}) {
        if (old) {
            old->hide();
            // deleteLater defers deletion to the event loop, so a page whose own signal led here
            // is not destroyed while its code is still running.
            old->deleteLater();
        }
    }
    // qobject_cast sets the member matching the new page's kind and nulls the other two.
    m_deckPage = qobject_cast<DeckSection *>(page);
    m_slidePage = qobject_cast<SlideSection *>(page);
    m_noSlideLabel = qobject_cast<QLabel *>(page);
    // Index 0 keeps the page above the stretch added in the constructor.
    m_pageColumn->insertWidget(0, page);
}

} // namespace kestova
