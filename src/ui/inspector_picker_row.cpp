/*
 * Lays out and paints the inspector picker row. A leading child widget is kept vertically centred
 * at the left. The name and description are drawn by StackedText in the space between that widget
 * and an optional chevron, and textRect() measures that space. Subclasses set the texts and may
 * swap the leading widget; each setter repaints only on a real change.
 */
#include "ui/inspector_picker_row.h"

#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/inspector_rows.h"

#include <QPainter>

#include <cmath>

namespace kestova {

namespace {

constexpr int chevronSize = 10;

} // namespace

InspectorPickerRow::InspectorPickerRow(QWidget *leading, int spacing, QWidget *parent)
    : QAbstractButton(parent), m_leading(leading), m_spacing(spacing)
{
    m_leading->setParent(this);
    // The leading widget lets mouse events through, so a click on it presses the row.
    m_leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_leading->resize(m_leading->sizeHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus comes only by Tab, never by a click.
    setFocusPolicy(Qt::TabFocus);
    // Over the leading view, which covers the row's left edge.
    showFocusRingAround(this, 6);
}

void InspectorPickerRow::replaceLeading(QWidget *leading)
{
    // The old picture is deleted here, so no pointer to it may be kept.
    delete m_leading;
    m_leading = leading;
    m_leading->setParent(this);
    m_leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_leading->resize(m_leading->sizeHint());
    // resizeEvent runs only when the row's size changes, so the new picture is centred here.
    m_leading->move(0, (height() - m_leading->height()) / 2);
    // A child added to a widget that is already shown stays hidden until it is shown.
    m_leading->show();
    // minimumSizeHint follows the picture's width.
    updateGeometry();
}

void InspectorPickerRow::setShowsChevron(bool showsChevron)
{
    if (showsChevron == m_showsChevron)
        return;
    m_showsChevron = showsChevron;
    update();
}

void InspectorPickerRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    update();
}

QString InspectorPickerRow::chevronSymbol() const
{
    if (!m_showsChevron)
        return {};
    return m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

void InspectorPickerRow::setTexts(const QString &name, const QString &description)
{
    if (name == m_name && description == m_description)
        return;
    m_name = name;
    m_description = description;
    setAccessibleName(name);
    setAccessibleDescription(description);
    update();
}

QRectF InspectorPickerRow::textRect() const
{
    const qreal left = m_leading->width() + m_spacing;
    // For example, with width 240, a 40-wide picture, spacing 8 and a chevron: left is 48, right
    // is 240 - 10 - 8 = 222, and the text width is 174. The max keeps a narrow row's width at 0.
    const qreal right = m_showsChevron ? width() - chevronSize - m_spacing : width();
    return {left, 0, std::max<qreal>(0, right - left), qreal(height())};
}

QString InspectorPickerRow::shownDescription() const
{
    return StackedText::elidedSubtitle(m_description, textRect().width());
}

QSize InspectorPickerRow::sizeHint() const
{
    // Height is the taller of the picture and the text block, plus 4 above and below; 240 is only
    // a preferred width.
    return {240,
            std::max(m_leading->sizeHint().height(), StackedText::height()) + 2 * verticalPadding};
}

QSize InspectorPickerRow::minimumSizeHint() const
{
    return {m_leading->sizeHint().width() + m_spacing, sizeHint().height()};
}

void InspectorPickerRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_leading->move(0, (height() - m_leading->height()) / 2);
}

void InspectorPickerRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    StackedText::paint(painter, this, textRect(), m_name, m_description);
    if (m_showsChevron) {
        paintSymbol(painter, chevronSymbol(),
                    QRectF(width() - chevronSize, height() / 2.0 - chevronSize / 2.0, chevronSize,
                           chevronSize),
                    tertiaryTextColor().resolved(this));
    }
}

} // namespace kestova
