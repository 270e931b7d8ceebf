/*
 * Draws the route chip on a decision card and the popup that picks where the card routes.
 * RouteChip keeps the card's target id, fill state and colours from setCard, and takes its label
 * from setSlides; its size hint follows the label's measured width. RoutePicker stacks a caption,
 * a "No target" row, a divider and a SlideTileGrid. Choosing either writes through the
 * SlideBinding with clearTarget or setTarget and closes the popup, which then deletes itself and
 * emits closed from hideEvent.
 */
#include "route_picker.h"

#include "resources/symbol_icons.h"
#include "stage/slide_tile_grid.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/rounded_popup.h"
#include "ui/screen_fit.h"
#include "ui/section_caption.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace kestova {

namespace {

constexpr int chipSpacing = 4;
constexpr int chipLinkSize = 10;
constexpr int chipChevronSize = 8;
constexpr int cornerRadius = 10;

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// "No target", marked while the card has none.
class NoTargetRow : public QAbstractButton
{
public:
    // `current` is true when the card has no target, so this row shows as the selected choice.
    NoTargetRow(bool current, const QColor &accent, QWidget *parent)
        : QAbstractButton(parent), m_current(current), m_accent(accent)
    {
        setText(RoutePicker::tr("No target"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    bool isCurrent() const { return m_current; }

    // The height is the text's line height plus 12; the width of 120 is only a starting point,
    // since the policy lets the row expand.
    QSize sizeHint() const override { return {120, QFontMetrics(textFont()).height() + 12}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkAppearance(palette());
        const QColor primary = primaryTextColor().resolved(dark);
        const QColor secondary = secondaryTextColor().resolved(dark);
        // Inset by half of the 1.5-pixel pen, so the outline falls inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(m_current ? QPen(withOpacity(m_accent, 0.4), 1.5) : QPen(Qt::NoPen));
        painter.setBrush(m_current ? withOpacity(m_accent, 0.1) : withOpacity(primary, 0.04));
        painter.drawRoundedRect(frame, 7, 7);
        qreal x = 8;
        const qreal mid = height() / 2.0;
        paintSymbol(painter, u"link.badge.minus", QRectF(x, mid - 6.5, 13, 13),
                    m_current ? m_accent : secondary);
        x += 13 + 6;
        painter.setFont(textFont());
        painter.setPen(m_current ? primary : secondary);
        // The text box stops 24 pixels short of the right edge, leaving room for the 11-pixel
        // checkmark and its 8-pixel margin.
        painter.drawText(QRectF(x, 0, width() - x - 24, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        if (m_current)
            paintSymbol(painter, u"checkmark", QRectF(width() - 8 - 11, mid - 5.5, 11, 11),
                        m_accent);
    }

private:
    // Demi-bold when current; sizeHint measures with the same font, so the row's height follows
    // the weight.
    QFont textFont() const { return systemFont(12, m_current ? QFont::DemiBold : QFont::Normal); }

    bool m_current;
    QColor m_accent;
};

} // namespace

RouteChip::RouteChip(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // With NoFocus, clicking the chip leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QFont RouteChip::textFont()
{
    return systemFont(11);
}

void RouteChip::setCard(const QString &targetId, bool filled, const CardColors &colors)
{
    // An unchanged card skips the repaint.
    if (targetId == m_targetId && filled == m_filled && colors == m_colors)
        return;
    m_targetId = targetId;
    m_filled = filled;
    m_colors = colors;
    update();
}

void RouteChip::setSlides(const QList<Slide> &slides)
{
    // The label falls back to "Set target…" when targetSlideIndex finds no slide for the id.
    const std::optional<qsizetype> target = targetSlideIndex(slides, m_targetId);
    if (!target)
        setLabel(tr("Set target…"));
    else if (slides.at(*target).title.isEmpty())
        setLabel(QStringLiteral("Untitled slide"));
    else
        setLabel(slides.at(*target).title);
}

void RouteChip::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The accessible name follows the label; updateGeometry is needed because sizeHint depends on
    // the label's width.
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize RouteChip::sizeHint() const
{
    // Measured in fractions of a pixel: a width rounded down would cut the
    // title's last letters.
    const QFontMetricsF metrics(textFont());
    // Left pad 8, link 10, gap 4, title, gap 4, chevrons 8, right pad 8: a title advancing 57.3
    // pixels gives 99.3, rounded up to 100.
    const qreal width = 8 + chipLinkSize + chipSpacing + metrics.horizontalAdvance(m_label) +
                        chipSpacing + chipChevronSize + 8;
    return {int(std::ceil(width)), int(std::ceil(metrics.height())) + 6};
}

QSize RouteChip::minimumSizeHint() const
{
    // Everything but the title, 42 pixels, so a squeezed chip keeps its symbols and elides the
    // title.
    return {8 + chipLinkSize + chipSpacing + chipSpacing + chipChevronSize + 8,
            sizeHint().height()};
}

void RouteChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    painter.setPen(Qt::NoPen);
    // A filled card is tinted with its text colour, an unfilled one with its fill colour.
    painter.setBrush(m_filled ? withOpacity(m_colors.text, 0.15)
                              : withOpacity(m_colors.fill, 0.12));
    // A radius of half the height makes both ends semicircles.
    painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    const QColor foreground = withOpacity(m_colors.text, foregroundOpacity());
    const qreal mid = frame.height() / 2;
    qreal x = 8;
    paintSymbol(painter, u"link", QRectF(x, mid - chipLinkSize / 2.0, chipLinkSize, chipLinkSize),
                foreground);
    x += chipLinkSize + chipSpacing;
    // The room left between the link symbol and the chevrons; the label is elided to it with a
    // trailing ellipsis.
    const qreal textWidth = frame.width() - x - chipSpacing - chipChevronSize - 8;
    painter.setFont(textFont());
    painter.setPen(foreground);
    painter.drawText(QRectF(x, 0, textWidth, frame.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(textFont()).elidedText(m_label, Qt::ElideRight, textWidth));
    // The two chevrons stand taller than their width, as the glyph of a
    // symbol at 8 reaches above and below the letters.
    paintSymbol(painter, u"chevron.up.chevron.down",
                QRectF(frame.width() - 8 - chipChevronSize, mid - 6, chipChevronSize, 12),
                foreground);
}

RoutePicker::RoutePicker(const SlideBinding &editing, const QUuid &linkId, const QString &targetId,
                         const QColor &accent, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_editing(editing), m_linkId(linkId),
      m_noTarget(new NoTargetRow(targetId.isEmpty(), accent, this)), m_grid(new SlideTileGrid(this))
{
    // With WA_DeleteOnClose, each close() below also deletes the popup.
    setAttribute(Qt::WA_DeleteOnClose);
    // Drawn in the stage's appearance, not the application's.
    setAttribute(Qt::WA_WindowPropagation);
    showRoundedOnly(this, cornerRadius);
    // Only the width is fixed; the height comes from the layout through adjustSize in popUp.
    setFixedWidth(pickerWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(10);
    layout->addWidget(new SectionCaption(QStringLiteral("Route to"), this));
    layout->addWidget(m_noTarget);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    divider->setBackgroundRole(QPalette::Mid);
    layout->addWidget(divider);
    // The grid gets the document and the edited slide's id, and marks the target stored now.
    m_grid->setDocument(editing.document(), editing.slideId());
    m_grid->setCurrentTarget(targetId);
    m_grid->setAccent(accent);
    layout->addWidget(m_grid);

    connect(m_noTarget, &QAbstractButton::clicked, this, [this] {
        // Clears the card's target through the binding, so the write is lost if the slide is gone.
        clearTarget(m_editing, m_linkId);
        close();
    });
    // The chosen id is looked up in the deck as it stands now; if no slide has it, nothing is
    // written, but the popup still closes.
    connect(m_grid, &SlideTileGrid::slideChosen, this, [this](const QUuid &slideId) {
        if (DeckDocument *document = m_editing.document()) {
            for (const Slide &slide : document->deck().slides) {
                if (slide.id == slideId) {
                    setTarget(m_editing, m_linkId, slide);
                    break;
                }
            }
        }
        close();
    });
}

void RoutePicker::popUp(QWidget *anchor)
{
    // adjustSize comes first, so that width() and size() below are the laid-out ones.
    adjustSize();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // Centred under the anchor, 5 pixels below its bottom: for an anchor at x = 100 that is 60
    // wide, the 280-pixel popup starts at 130 − 140 = −10. That rectangle then goes to fitPopup
    // together with the anchor and the available area.
    const QRect below(
        QPoint(anchorRect.left() + anchor->width() / 2 - width() / 2, anchorRect.bottom() + 5),
        size());
    move(fitPopup(below, anchorRect, availableArea(anchor)).topLeft());
    show();
}

void RoutePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkAppearance(palette());
    painter.setPen(QPen(hairlineColor().resolved(dark), 1));
    painter.setBrush(surfaceColor().resolved(dark));
    // The half-pixel inset puts the 1-pixel hairline on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius,
                            cornerRadius);
}

void RoutePicker::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Emitted on every hide, whether a choice closed the popup or it was dismissed.
    emit closed();
}

} // namespace kestova
