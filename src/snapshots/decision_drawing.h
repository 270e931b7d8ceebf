#pragma once

#include "slide_drawing.h"

namespace kestova {

// At most this many decision cards are drawn, in three columns.
constexpr qsizetype maxDrawnCards = 9;

// Where the cards of a slide go: the first nine cards fill rows of up to
// three from the top of a grid in the lower part of the content box.
QList<SlideBox> decisionCardBoxes(qsizetype cardCount, const SlideBox &content, qreal s);

// The eyebrow, title and subtitle in the top 34 % of the content box.
void drawDecisionHeader(const SlideDrawContext &context, const SlideBox &content);
void drawDecisionCards(const SlideDrawContext &context, const SlideBox &content);
// A right-pointing arrow across the middle of the box.
void drawCardArrow(SlideCanvas &canvas, const SlideBox &box, qreal s, const QColor &color);

} // namespace kestova
