/*
 * Lays out and draws a decision slide: the eyebrow, title and subtitle go in the top 34 % of the
 * content box, and one card per link goes in a grid below. decisionCardBoxes returns up to
 * maxDrawnCards rectangles, and drawDecisionCards pairs them by index with the slide's links, so
 * links past that count are not drawn. Each card gets a fill or an outline, a label, an optional
 * subtitle and an arrow from drawCardArrow. Every length is scaled by `s`.
 */
#include "decision_drawing.h"

#include "model/colors.h"

#include <QCoreApplication>
#include <QPen>

#include <algorithm>

namespace kestova {

QList<SlideBox> decisionCardBoxes(qsizetype cardCount, const SlideBox &content, qreal s)
{
    const qsizetype n = std::min(cardCount, maxDrawnCards);
    if (n <= 0)
        return {};
    // Up to three columns, with rows rounded up: 5 cards give 3 columns and 2 rows, and 2 cards
    // give 2 columns and 1 row.
    const qsizetype columns = std::min<qsizetype>(n, 3);
    const qsizetype rows = (n + columns - 1) / columns;
    const SlideBox grid{content.x, content.y + 12 * s, content.width, 0.58 * content.height};
    const qreal gap = 18 * s;
    const qreal width = (grid.width - gap * (columns - 1)) / columns;
    // Rows share the grid's height after the 18 s gaps, but a card is never taller than 124 s, so
    // few rows leave space at the bottom of the grid.
    const qreal height = std::min((grid.height - gap * (rows - 1)) / rows, 124 * s);
    QList<SlideBox> boxes;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype row = i / columns;
        const qsizetype column = i % columns;
        // Y grows upward here, so row 0 sits at the grid's top edge (maxY − height) and row r sits
        // at maxY − (r+1)·height − r·gap.
        boxes.append({grid.x + column * (width + gap), grid.maxY() - (row + 1) * height - row * gap,
                      width, height});
    }
    return boxes;
}

void drawDecisionHeader(const SlideDrawContext &context, const SlideBox &content)
{
    const qreal s = context.s;
    const SlideBox header{content.x, content.maxY() - 0.34 * content.height, content.width,
                          0.34 * content.height};
    qreal y = drawEyebrow(context, header);
    // drawTitle returns the drawn height, 0 when nothing was drawn; only then is the subtitle
    // moved down by the title and a 14 s gap.
    if (const qreal h = drawTitle(context, header.x, y, 0.78 * header.width, 34 * s, 108 * s))
        y -= 14 * s + h;
    drawSubtitle(context, header.x, y, 0.62 * header.width, 19 * s, 46 * s);
}

void drawDecisionCards(const SlideDrawContext &context, const SlideBox &content)
{
    const qreal s = context.s;
    const QuickLookTheme &theme = context.theme;
    SlideCanvas &canvas = context.canvas;
    const QList<SlideBox> boxes = decisionCardBoxes(context.slide.links.size(), content, s);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const SlideLink &link = context.slide.links[i];
        const SlideBox &card = boxes[i];
        if (link.filled) {
            // A hex string that does not parse gives nullopt, so the card falls back to the accent
            // colour.
            const auto fill = link.fillHex ? colorFromHex(*link.fillHex) : std::nullopt;
            canvas.fillRoundedRect(card, 12 * s, fill.value_or(context.accent));
        } else {
            canvas.fillRoundedRect(card, 12 * s, theme.card);
            canvas.strokeRoundedRect(card, 12 * s, QPen(theme.placeholderStroke, std::max(s, 1.0)));
        }

        const QString label = link.label.isEmpty()
                                  ? QCoreApplication::translate("SlideSnapshot", "Choice")
                                  : link.label;
        canvas.drawTextRun(label, theme.textFont(21 * s, QFont::DemiBold),
                           link.filled ? QColor(Qt::white) : theme.primary,
                           {card.x + 18 * s, card.maxY() - 54 * s, card.width - 52 * s, 38 * s}, 2);
        if (context.slide.showLinkSubtitles && !link.subtitle.isEmpty()) {
            canvas.drawTextRun(link.subtitle, theme.textFont(14 * s, QFont::Normal),
                               link.filled ? withAlpha(Qt::white, 0.76) : theme.muted,
                               {card.x + 18 * s, card.y + 18 * s, card.width - 52 * s, 34 * s}, 2);
        }
        drawCardArrow(canvas, {card.maxX() - 34 * s, card.midY() - 7 * s, 14 * s, 14 * s}, s,
                      link.filled ? QColor(Qt::white) : context.accent);
    }
}

void drawCardArrow(SlideCanvas &canvas, const SlideBox &box, qreal s, const QColor &color)
{
    QPen pen(color, std::max(2 * s, 1.4), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Two strokes: the shaft along the middle, then a chevron whose tip is at the right end of the
    // shaft.
    canvas.strokePath(
        {{{box.x, box.midY()}, {box.maxX(), box.midY()}},
         {{box.maxX() - 6 * s, box.maxY()}, {box.maxX(), box.midY()}, {box.maxX() - 6 * s, box.y}}},
        pen);
}

} // namespace kestova
