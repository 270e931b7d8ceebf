/*
 * Holds the inspector's small building blocks. StackedText paints a title over a one-line
 * subtitle, each elided to the given width. The picker and menu rows measure and draw through it,
 * so their texts share fonts, gap and centring. The other classes are a hairline divider, a
 * captioned section that stacks widgets under its caption, a menu row with a tile and an up-down
 * chevron, a selectable option row with a checkmark, a toggle row, and an icon-and-title label.
 * The painted ones resolve colour tokens against their own palette.
 */
#include "ui/inspector_rows.h"

#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/section_caption.h"
#include "ui/symbol_tile.h"
#include "ui/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace kestova {

namespace {

// A selected option is set in bold, so its measured width, and with it sizeHint, changes with the
// selection.
const QFont &optionFont(bool selected)
{
    static const QFont regular = systemFont(12);
    static const QFont bold = systemFont(12, QFont::DemiBold);
    return selected ? bold : regular;
}

constexpr int menuTileSize = 30;
constexpr int menuSpacing = 12;
constexpr int menuChevronWidth = 8;
constexpr int optionPaddingX = 8;
constexpr int optionPaddingY = 5;
constexpr int checkSlot = 16;
constexpr int optionSpacing = 8;
constexpr int iconSlot = 22;
// The action buttons' symbols and titles stand as far apart as the rows'
// kind symbols and names above them, so that the titles line up.
constexpr int iconSpacing = 12;

QString elided(const QFont &font, const QString &text, qreal width)
{
    // Widths are floored to whole pixels and clamped at 0, since elidedText takes an int: for
    // example, 57.8 becomes 57 and -3 becomes 0.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, int(std::floor(width))));
}

} // namespace

const QFont &StackedText::titleFont()
{
    static const QFont font = systemFont(13, QFont::DemiBold);
    return font;
}

const QFont &StackedText::subtitleFont()
{
    static const QFont font = systemFont(10);
    return font;
}

int StackedText::height()
{
    // One pixel parts the title from the subtitle; paint() leaves the same gap, so the two must
    // change together.
    return QFontMetrics(titleFont()).height() + 1 + QFontMetrics(subtitleFont()).height();
}

QString StackedText::elidedTitle(const QString &title, qreal width)
{
    return elided(titleFont(), title, width);
}

QString StackedText::elidedSubtitle(const QString &subtitle, qreal width)
{
    return elided(subtitleFont(), subtitle, width);
}

void StackedText::paint(QPainter &painter, const QWidget *widget, const QRectF &rect,
                        const QString &title, const QString &subtitle)
{
    const int titleHeight = QFontMetrics(titleFont()).height();
    // The two-line block is centred in rect: with a rect height of 44 and a block of 30, it starts
    // 7 below rect's top.
    const qreal top = rect.top() + (rect.height() - height()) / 2.0;
    painter.setFont(titleFont());
    painter.setPen(primaryTextColor().resolved(widget));
    painter.drawText(QRectF(rect.left(), top, rect.width(), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     elidedTitle(title, rect.width()));
    painter.setFont(subtitleFont());
    painter.setPen(secondaryTextColor().resolved(widget));
    // The subtitle fills what is left of the block below the title and the gap.
    painter.drawText(
        QRectF(rect.left(), top + titleHeight + 1, rect.width(), height() - titleHeight - 1),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        elidedSubtitle(subtitle, rect.width()));
}

InspectorDivider::InspectorDivider(int gap, QWidget *parent) : QWidget(parent), m_gap(gap)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // m_gap is the y of the one-pixel line, which spans the full width.
    painter.fillRect(QRect(0, m_gap, width(), 1), hairlineColor().resolved(this));
}

InspectorSection::InspectorSection(const QString &caption, int spacing, QWidget *parent)
    : QWidget(parent), m_caption(new SectionCaption(caption)), m_content(new QVBoxLayout)
{
    // The caption sits 10 above the content; the spacing argument parts only the content's
    // widgets.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Left-aligned, the caption keeps its own width instead of stretching.
    column->addWidget(m_caption, 0, Qt::AlignLeft);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(spacing);
    column->addLayout(m_content);
}

QString InspectorSection::caption() const
{
    return m_caption->text();
}

void InspectorSection::addWidget(QWidget *widget)
{
    // Widgets go into the inner layout, below the caption.
    m_content->addWidget(widget);
}

InspectorMenuRow::InspectorMenuRow(const QString &symbol, const QString &title,
                                   const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent), m_tile(new SymbolTile(symbol, menuTileSize, this)), m_title(title),
      m_subtitle(subtitle)
{
    // Clicks on the tile press the row.
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    // Over the tile, which covers the row's left edge.
    showFocusRingAround(this, 6);
}

void InspectorMenuRow::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    update();
}

void InspectorMenuRow::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    update();
}

QRectF InspectorMenuRow::textRect() const
{
    // For example, at width 200 the text runs from 30 + 12 = 42 to 200 - 8 - 12 = 180, so it is
    // 138 wide.
    const qreal left = menuTileSize + menuSpacing;
    const qreal right = width() - menuChevronWidth - menuSpacing;
    return {left, 0, std::max<qreal>(0, right - left), qreal(height())};
}

QString InspectorMenuRow::shownTitle() const
{
    return StackedText::elidedTitle(m_title, textRect().width());
}

QString InspectorMenuRow::shownSubtitle() const
{
    return StackedText::elidedSubtitle(m_subtitle, textRect().width());
}

QSize InspectorMenuRow::sizeHint() const
{
    // Height is the taller of the tile and the text block, with no padding.
    return {200, std::max(menuTileSize, StackedText::height())};
}

void InspectorMenuRow::paintEvent(QPaintEvent *)
{
    // The tile is re-centred on each paint, as there is no resizeEvent here to do it.
    m_tile->move(0, (height() - m_tile->height()) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    StackedText::paint(painter, this, textRect(), m_title, m_subtitle);
    // The 8 by 12 chevron is centred vertically at the right edge.
    paintSymbol(painter, u"chevron.up.chevron.down",
                QRectF(width() - menuChevronWidth, height() / 2.0 - 6, menuChevronWidth, 12),
                tertiaryTextColor().resolved(this));
}

InspectorOptionRow::InspectorOptionRow(bool isSelected, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_selected(isSelected)
{
    // The title is kept as the button's text.
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorOptionRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

qreal InspectorOptionRow::titleX() const
{
    // 8 + 16 + 8 = 32: the padding, then the check slot, then the gap before the title.
    return optionPaddingX + checkSlot + optionSpacing;
}

QString InspectorOptionRow::shownTitle() const
{
    return elided(optionFont(m_selected), text(), width() - titleX() - optionPaddingX);
}

QSize InspectorOptionRow::sizeHint() const
{
    const QFontMetrics metrics(optionFont(m_selected));
    // Measured in the font of the current state, so selection can change the width; height is the
    // font's plus 5 above and below.
    return {int(titleX()) + metrics.horizontalAdvance(text()) + optionPaddingX,
            metrics.height() + 2 * optionPaddingY};
}

void InspectorOptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    const QRectF area = rect();
    // Only the selected row gets the rounded accent fill and the 12-pixel checkmark, placed 2 into
    // the check slot.
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(area, 6, 6);
        painter.fillPath(shape, accentBackgroundColor().resolved(this));
        paintSymbol(painter, u"checkmark",
                    QRectF(optionPaddingX + 2, area.center().y() - 6, 12, 12),
                    accentForegroundColor().resolved(this));
    }
    painter.setFont(optionFont(m_selected));
    painter.setPen(m_selected ? accentForegroundColor().resolved(this)
                              : primaryTextColor().resolved(this));
    painter.drawText(QRectF(titleX(), 0, width() - titleX() - optionPaddingX, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
    // The ring is drawn last, over the fill; this row draws its own ring instead of using an
    // overlay.
    if (showsFocusRing(this))
        paintFocusRing(painter, this, area, 6);
}

InspectorToggleRow::InspectorToggleRow(const QString &title, QWidget *parent)
    : QWidget(parent), m_title(title), m_switch(new ToggleSwitch)
{
    // The switch is created without a parent; adding it to this row's layout reparents it to the
    // row.
    m_switch->setAccessibleName(title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the switch's clicked signal is passed on as toggled; setOn() forwards nothing itself.
    connect(m_switch, &ToggleSwitch::clicked, this, &InspectorToggleRow::toggled);
}

bool InspectorToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void InspectorToggleRow::setOn(bool on)
{
    m_switch->setChecked(on);
}

QSize InspectorToggleRow::sizeHint() const
{
    const QSize toggle = m_switch->sizeHint();
    const QMargins margins = contentsMargins();
    // The taller of the switch and one line of text, plus the contents margins; 200 is a preferred
    // width.
    return {200, std::max(toggle.height(), QFontMetrics(optionFont(false)).height()) +
                     margins.top() + margins.bottom()};
}

void InspectorToggleRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(optionFont(false));
    painter.setPen(primaryTextColor().resolved(this));
    // The title takes the width left beside the switch, less an 8-pixel gap, and is not elided.
    painter.drawText(contentsRect().adjusted(0, 0, -m_switch->width() - 8, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}

InspectorIconLabel::InspectorIconLabel(const QString &symbol, const QString &title, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_title(title), m_color(primaryTextColor().resolved(false))
{
    // Mouse events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InspectorIconLabel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize InspectorIconLabel::sizeHint() const
{
    const QFontMetrics metrics(optionFont(false));
    // Width is the 22-pixel slot, the 12-pixel gap and the title's advance; height is at least 16.
    return {iconSlot + iconSpacing + metrics.horizontalAdvance(m_title),
            std::max(metrics.height(), 16)};
}

void InspectorIconLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 13-pixel symbol is centred in the 22-pixel slot, at x = (22 - 13) / 2 = 4.5.
    paintSymbol(painter, m_symbol, QRectF((iconSlot - 13) / 2.0, height() / 2.0 - 6.5, 13, 13),
                m_color);
    painter.setFont(optionFont(false));
    painter.setPen(m_color);
    painter.drawText(QRectF(iconSlot + iconSpacing, 0, width() - iconSlot - iconSpacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}

} // namespace kestova
