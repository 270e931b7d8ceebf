/*
 * Shows and edits where "Next" goes from a slide. routeLabel turns the stored route into text: a
 * matching slide becomes its number and title, a few special tokens get their own labels, and
 * anything else is shown as stored. RouteRow shows that label; clicking it opens a RoutePopover
 * offering "Linear" and a grid of the deck's slides, whose choices come back as signals to
 * setRouteLinear or setRouteSlide. Those write through the document's editSlide as one undo step
 * and close the popover, which deletes itself. The round clear button writes "no route" directly.
 */
#include "route_row.h"

#include "document/deck_document.h"
#include "model/bidi_text.h"
#include "model/colors.h"
#include "model/deck_json.h"
#include "model/slide_functions.h"
#include "resources/symbol_icons.h"
#include "stage/slide_binding.h"
#include "stage/slide_tile_grid.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/inspector_rows.h"
#include "ui/rounded_popup.h"
#include "ui/screen_fit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Shared by the popover's rounded mask and its painted border, so the two outlines line up.
constexpr int cornerRadius = 10;

// Replaces the alpha outright instead of scaling it, and works on a copy of the colour.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// "Linear (default)": marked while the slide has no route.
class LinearRow : public QAbstractButton
{
public:
    LinearRow(bool marked, const QColor &accent, QWidget *parent)
        : QAbstractButton(parent), m_marked(marked), m_accent(accent)
    {
        setText(RoutePopover::tr("Linear (default)"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Height is one line of the current font plus 12 of padding; the width of 120 is only a hint,
    // since the row expands sideways.
    QSize sizeHint() const override { return {120, QFontMetrics(textFont()).height() + 12}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = secondaryTextColor().resolved(this);
        // Marked: a 1.5 wide accent outline at 40% over a 10% accent fill; unmarked: no outline,
        // just the subtle fill.
        painter.setPen(m_marked ? QPen(withOpacity(m_accent, 0.4), 1.5) : QPen(Qt::NoPen));
        painter.setBrush(m_marked ? withOpacity(m_accent, 0.1) : subtleFillColor().resolved(this));
        // The 0.75 inset is half the 1.5 pen, so the stroke stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        const qreal middle = height() / 2.0;
        paintSymbol(painter, u"arrow.right", QRectF(8, middle - 5.5, 11, 11),
                    m_marked ? m_accent : secondary);
        painter.setFont(textFont());
        painter.setPen(m_marked ? primaryTextColor().resolved(this) : secondary);
        // Text starts after the 8 margin, the 11 wide arrow and a 6 gap (x = 25); the width minus
        // 50 leaves room on the right for the check mark.
        painter.drawText(QRectF(8 + 11 + 6, 0, width() - 50, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        if (m_marked)
            paintSymbol(painter, u"checkmark", QRectF(width() - 8 - 10, middle - 5, 10, 10),
                        m_accent);
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 6);
    }

private:
    // The same font drives sizeHint, so the row's height follows the bolder weight when marked.
    QFont textFont() const { return systemFont(12, m_marked ? QFont::DemiBold : QFont::Normal); }

    bool m_marked;
    QColor m_accent;
};

// The round cross that resets the route.
class ClearButton : public QAbstractButton
{
public:
    explicit ClearButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setToolTip(RouteRow::tr("Reset to linear"));
        // The button shows only a symbol, so the tooltip doubles as its accessible name.
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, u"xmark.circle.fill", QRectF(3.5, 3.5, 13, 13),
                    tertiaryTextColor().resolved(this));
        if (showsFocusRing(this))
            paintFocusRing(painter, this, rect(), 4);
    }
};

} // namespace

QString routeLabel(const std::optional<QString> &route, const QList<Slide> &slides)
{
    if (!route)
        return RouteRow::tr("Linear");
    // A slide match wins over the special tokens; for example a route matching the third slide
    // titled "Intro" reads "→ 3. Intro", and an empty title reads "Untitled".
    if (const std::optional<qsizetype> k = slideIndexForTarget(slides, *route)) {
        const QString &title = slides.at(*k).title;
        return QStringLiteral("→ %1. %2")
            .arg(*k + 1)
            .arg(title.isEmpty() ? RouteRow::tr("Untitled") : isolatedText(title));
    }
    // Reached only when no slide matches; an unmatched route that is not one of these tokens is
    // returned as stored.
    if (*route == u"$back")
        return RouteRow::tr("← Back");
    if (*route == u"$home")
        return RouteRow::tr("↩ Home");
    if (*route == u"$overview")
        return RouteRow::tr("⊞ Overview");
    return *route;
}

// --- RoutePopover

RoutePopover::RoutePopover(DeckDocument *document, const QUuid &slideId,
                           const std::optional<QString> &route, const QColor &accent,
                           QWidget *parent)
    : QFrame(parent, Qt::Popup), m_linear(new LinearRow(!route, accent, this)),
      m_grid(new SlideTileGrid(this))
{
    // Deleting on close lets RouteRow's QPointer go null, so the next click can open a fresh
    // popover.
    setAttribute(Qt::WA_DeleteOnClose);
    showRoundedOnly(this, cornerRadius);
    setFixedWidth(popoverWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);
    auto *caption = new QLabel(tr("Route to"), this);
    caption->setObjectName(QStringLiteral("routeCaption"));
    caption->setFont(systemFont(11, QFont::DemiBold));
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, secondaryTextColor().resolved(this));
    caption->setPalette(captionPalette);
    column->addWidget(caption);
    column->addWidget(m_linear);
    column->addWidget(new InspectorDivider(0, this));
    m_grid->setDocument(document, slideId);
    // The grid gets the stored route, or an empty string when the slide has none.
    m_grid->setCurrentTarget(route.value_or(QString()));
    m_grid->setAccent(accent);
    m_grid->setNumberSize(9);
    column->addWidget(m_grid);
    connect(m_linear, &QAbstractButton::clicked, this, &RoutePopover::linearChosen);
    connect(m_grid, &SlideTileGrid::slideChosen, this, &RoutePopover::slideChosen);
}

void RoutePopover::popUp(QWidget *anchor)
{
    adjustSize();
    // The popup goes left of the anchor with a 6 gap, its top at the anchor's middle minus half
    // its height capped at 120: a 300 tall popup starts 60 above the middle. fitPopup then moves
    // it into the screen's available area.
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect beside(anchor->mapToGlobal(QPoint(-width() - 6, anchor->height() / 2 -
                                                                    std::min(height(), 120) / 2)),
                       size());
    move(fitPopup(beside, anchorRect, availableArea(anchor)).topLeft());
    show();
}

void RoutePopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One hairline pen inset by 0.5, so the border lands on whole pixels inside the rounded edge.
    painter.setPen(QPen(hairlineColor().resolved(this), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius,
                            cornerRadius);
}

// --- RouteRow

RouteRow::RouteRow(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document),
      m_menu(new InspectorMenuRow(QStringLiteral("arrow.right.circle"), tr("Linear"),
                                  tr("Where “Next” goes from this slide"))),
      m_clear(new ClearButton)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_menu->setContentsMargins(0, 4, 0, 4);
    line->addWidget(m_menu, 1);
    line->addWidget(m_clear);
    // Hidden until setSlide sees a route.
    m_clear->hide();
    connect(m_menu, &QAbstractButton::clicked, this, &RouteRow::openRoutePicker);
    connect(m_clear, &QAbstractButton::clicked, this, &RouteRow::clearRoute);
}

void RouteRow::setSlide(const Slide &slide)
{
    m_slide = slide;
    m_menu->setTitle(label());
    // The clear button shows only while the slide has a route.
    m_clear->setVisible(slide.nextSlideAction.has_value());
}

QString RouteRow::label() const
{
    // Labels against the deck's current slides, so the number follows the target if slides were
    // moved since setSlide.
    return routeLabel(m_slide.nextSlideAction, m_document->deck().slides);
}

void RouteRow::openRoutePicker()
{
    // Only one popover at a time; the pointer is null again once the previous one closed and
    // deleted itself.
    if (m_popover)
        return;
    // Inside the popover the deck's accent counts, not the slide's own.
    const QColor accent = accentColor(m_document->deck(), primaryTextColor().resolved(this));
    // The popover is given the route stored at the last setSlide, so the grid marks that target;
    // it also takes the row's palette to match its colours.
    m_popover = new RoutePopover(m_document, m_slide.id, m_slide.nextSlideAction, accent, this);
    m_popover->setPalette(palette());
    connect(m_popover, &RoutePopover::linearChosen, this, &RouteRow::setRouteLinear);
    connect(m_popover, &RoutePopover::slideChosen, this, &RouteRow::setRouteSlide);
    m_popover->popUp(m_menu);
}

bool RouteRow::writeRoute(const std::optional<QString> &route)
{
    return m_document->editSlide(
        m_slide.id, [&route](Slide &slide) { slide.nextSlideAction = route; }, tr("Change Route"));
}

bool RouteRow::clearRoute()
{
    // Unlike the popover choices, this writes without first checking the slide; editSlide then
    // reports false when it is gone.
    return writeRoute(std::nullopt);
}

bool RouteRow::setRouteLinear()
{
    // When the slide is gone nothing is written and the popover is left open.
    if (!SlideBinding(m_document, m_slide.id).slide())
        return false; // the popover stays open
    const bool written = writeRoute(std::nullopt);
    closePicker();
    return written;
}

bool RouteRow::setRouteSlide(const QUuid &targetId)
{
    if (!SlideBinding(m_document, m_slide.id).slide())
        return false;
    // The target is stored as the slide id's text, which routeLabel later resolves through
    // slideIndexForTarget.
    const bool written = writeRoute(uuidText(targetId));
    closePicker();
    return written;
}

void RouteRow::closePicker()
{
    // Closing triggers delete-on-close, which also clears m_popover.
    if (m_popover)
        m_popover->close();
}

} // namespace kestova
