/*
 * Provides the segmented picker for a slide's media position. PositionRow lays out one
 * PositionButton per SlidePosition in equal shares on a rounded plate; each button draws its
 * symbol and, when selected, an accent fill. A click only emits picked: the selection moves only
 * when the owner calls setPosition, so the row shows the model's value rather than the last click.
 */
#include "position_row.h"

#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kestova {

namespace {

// The margin between the plate's edge and the segments.
constexpr int plateInset = 2;
constexpr int segmentHeight = 22;
constexpr int symbolSize = 12;

} // namespace

QString positionSymbol(SlidePosition position)
{
    switch (position) {
    case SlidePosition::full:
        return QStringLiteral("rectangle.fill");
    case SlidePosition::left:
        return QStringLiteral("rectangle.lefthalf.filled");
    case SlidePosition::right:
        return QStringLiteral("rectangle.righthalf.filled");
    case SlidePosition::topBottom:
        return QStringLiteral("rectangle.tophalf.filled");
    case SlidePosition::inText:
        return QStringLiteral("rectangle.bottomhalf.filled");
    }
    // Reached only for a value outside the enum's cases, which the switch covers.
    Q_UNREACHABLE();
}

QString positionHelp(SlidePosition position)
{
    switch (position) {
    case SlidePosition::full:
        return QObject::tr("Full");
    case SlidePosition::left:
        return QObject::tr("Left");
    case SlidePosition::right:
        return QObject::tr("Right");
    case SlidePosition::topBottom:
        // topBottom is labelled Top and inText Bottom, matching the half-filled symbols above.
        return QObject::tr("Top");
    case SlidePosition::inText:
        return QObject::tr("Bottom");
    }
    Q_UNREACHABLE();
}

PositionButton::PositionButton(SlidePosition position, QWidget *parent)
    : QAbstractButton(parent), m_position(position)
{
    setToolTip(positionHelp(position));
    setAccessibleName(positionHelp(position));
    // Tab can reach the segment, but a mouse click does not move focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PositionButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize PositionButton::sizeHint() const
{
    return {28, segmentHeight};
}

void PositionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed segment is drawn at 70% opacity, fill and symbol alike.
    if (isDown())
        painter.setOpacity(0.7);
    QPainterPath shape;
    shape.addRoundedRect(rect(), 5, 5);
    if (m_selected)
        painter.fillPath(shape, accentBackgroundColor().resolved(this));
    const QPointF centre = QRectF(rect()).center();
    // A 12-square symbol centred on the segment: in a 28×22 segment it sits at (8, 5).
    paintSymbol(painter, positionSymbol(m_position),
                QRectF(centre.x() - symbolSize / 2.0, centre.y() - symbolSize / 2.0, symbolSize,
                       symbolSize),
                m_selected ? accentForegroundColor().resolved(this)
                           : secondaryTextColor().resolved(this));
    if (showsFocusRing(this))
        paintFocusRing(painter, this, rect(), 5);
}

PositionRow::PositionRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(plateInset, plateInset, plateInset, plateInset);
    row->setSpacing(2);
    for (const SlidePosition position : allCases<SlidePosition>()) {
        auto *button = new PositionButton(position);
        // m_position still holds its default, full, so the full segment starts selected.
        button->setSelected(position == m_position);
        connect(button, &PositionButton::clicked, this,
                [this, position] { emit picked(position); });
        // Stretch 1 for every button gives the segments equal widths.
        row->addWidget(button, 1);
        m_buttons.append(button);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PositionRow::setPosition(SlidePosition position)
{
    m_position = position;
    // Sets the selection without emitting picked.
    for (PositionButton *button : m_buttons)
        button->setSelected(button->position() == position);
}

PositionButton *PositionRow::button(SlidePosition position) const
{
    // Indexing by the enum's value finds the right button only while allCases lists positions in
    // value order, which is the order the buttons were appended.
    return m_buttons.at(qsizetype(position));
}

void PositionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(rect(), 7, 7);
    painter.fillPath(plate, subtleFillColor().resolved(this));
}

} // namespace kestova
