#include "stand_in_layout.h"

#include "model/colors.h"
#include "snapshots/slide_drawing.h"

#include <QPainter>

namespace kestova {

StandInLayout::StandInLayout(StageContext *context, QWidget *parent)
    : SlideLayoutView(context, parent)
{
    m_deck.slides.append(Slide());
}

void StandInLayout::setContent(const Slide &slide, const QColor &accent,
                               const std::optional<SlideBinding> &)
{
    // The snapshot drawing works out the accent from the slide and the deck;
    // handing it the renderer's accent as the slide's own draws that one.
    Slide shown = slide;
    shown.accentHex = hexString(accent);
    Deck deck;
    deck.theme = context()->theme().theme;
    if (!context()->deckTitle().isEmpty())
        deck.title = context()->deckTitle();
    deck.slides = {shown};
    if (deck == m_deck)
        return;
    m_deck = std::move(deck);
    update();
}

QRect StandInLayout::slideRect(const QRect &bounds)
{
    const QSize size = QSize(16, 9).scaled(bounds.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(), size);
    rect.moveCenter(bounds.center());
    return rect;
}

void StandInLayout::paintEvent(QPaintEvent *)
{
    const QRect target = slideRect(rect());
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    paintSlide(painter, QSizeF(target.size()), m_deck.slides.constFirst(), m_deck);
}

} // namespace kestova
