/*
 * Shows one colour in a framed patch and links the well to the shared colour panel while the panel
 * reports to it. A click runs openPanel, which replaces any earlier link object with a fresh child
 * QObject, gives the opening a new key and hands the panel the well's colour as hex with a
 * callback to panelColorChanged. That callback shows each colour it can parse and emits
 * colorPicked with the text as received. Deleting the link object, on a new opening or a subject
 * change, makes the QPointer m_link read null, so isLinkedToPanel turns false and openingKey
 * returns empty.
 */
#include "color_well.h"

#include "model/colors.h"
#include "ui/color_tokens.h"
#include "ui/palette_color_panel.h"

#include <QPainter>

namespace kestova {

ColorWell::ColorWell(QWidget *parent) : QAbstractButton(parent), m_color(defaultAccentColor())
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Colour"));
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openPanel);
}

void ColorWell::setColor(const QColor &color)
{
    // An equal colour returns at once, so setting the same colour again causes no repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorWell::setSubject(const QString &subject)
{
    if (subject == m_subject)
        return;
    m_subject = subject;
    // Deleting the link unlinks the well from the panel but keeps the colour it shows. When no
    // link exists, this deletes a null pointer, which does nothing.
    delete m_link;
}

QString ColorWell::openingKey() const
{
    return m_link ? m_openingKey : QString();
}

void ColorWell::openPanel()
{
    // Unique in the process, so that two openings never make one step, not
    // even from wells the inspector made anew between them.
    static quint64 openings = 0;
    // The old link goes before the new one is made, so at most one opening's link lives per well.
    delete m_link;
    m_link = new QObject(this);
    // For example, the third opening in the process gets "color-well-3".
    m_openingKey = QStringLiteral("color-well-%1").arg(++openings);
    // When hexString yields no value, the panel gets an empty string.
    PaletteColorPanel::shared().show(hexString(m_color).value_or(QString()), m_link,
                                     [this](const QString &hex) { panelColorChanged(hex); });
}

void ColorWell::panelColorChanged(const QString &hex)
{
    // Text that fails to parse leaves the shown colour unchanged, but colorPicked still reports
    // it.
    if (const std::optional<QColor> color = colorFromHex(hex))
        setColor(*color);
    emit colorPicked(hex);
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the frame is drawn crisp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hairlineColor().resolved(this), 1));
    painter.setBrush(surfaceColor().resolved(this));
    painter.drawRoundedRect(frame, 5, 5);
    const QRectF patch = frame.adjusted(4, 4, -4, -4);
    painter.setPen(QPen(hairlineColor().resolved(this), 0.5));
    painter.setBrush(m_color);
    painter.drawRoundedRect(patch, 3, 3);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        // While pressed, a translucent black layer darkens the whole well.
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(frame, 5, 5);
    }
}

} // namespace kestova
