/*
 * Draws the caption's text upper-cased in the caption font with 1.3 px of extra letter spacing,
 * and sizes the widget to exactly that text's advance and line height, so layouts give it just the
 * room the text needs.
 */
#include "section_caption.h"

#include "ui/color_tokens.h"
#include "ui/font_tokens.h"

#include <QPainter>

namespace kestova {

SectionCaption::SectionCaption(const QString &text, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void SectionCaption::setText(const QString &text)
{
    // Skipping an unchanged text avoids a needless relayout and repaint.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QFont SectionCaption::captionFont()
{
    QFont font = sectionCaptionFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    return font;
}

QSize SectionCaption::sizeHint() const
{
    const QFontMetrics metrics(captionFont());
    return {metrics.horizontalAdvance(displayText()), metrics.height()};
}

void SectionCaption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(captionFont());
    painter.setPen(secondaryTextColor().resolved(this));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayText());
}

} // namespace kestova
