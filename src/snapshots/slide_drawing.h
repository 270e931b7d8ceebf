#pragma once

#include "model/deck.h"
#include "quick_look_theme.h"
#include "slide_canvas.h"

#include <QImage>

#include <optional>

class QPainter;

namespace kestova {

// Draws one slide of the deck over (0, 0, size) of the painter's coordinates,
// in the deck's theme, without live content: a web page is drawn as a browser
// mock-up, a missing image as a placeholder. Every length follows the width,
// which stands for 1440 units. Safe on any thread while the application
// object exists.
void paintSlide(QPainter &painter, QSizeF size, const Slide &slide, const Deck &deck);

// A new image of exactly `size` pixels holding the slide as `paintSlide` draws it.
QImage renderSlideImage(QSize size, const Slide &slide, const Deck &deck);

// What every drawing routine of one slide shares. `s` is the scale: the
// slide's width divided by 1440.
struct SlideDrawContext
{
    SlideCanvas &canvas;
    qreal s;
    const Slide &slide;
    const Deck &deck;
    const QuickLookTheme &theme;
    QColor accent;
};

// The bounds inset by 132 s left and right and 92 s at the top and bottom.
SlideBox contentBox(const SlideBox &bounds, qreal s);

// The slide's accent text, or else the deck's, when it parses; the theme's
// default otherwise, and always its primary colour when it uses no accent.
QColor slideAccentColor(const Slide &slide, const Deck &deck, const QuickLookTheme &theme);

// The slide's eyebrow, or else the deck's title, in the theme's letter case.
std::optional<QString> eyebrowText(const Slide &slide, const Deck &deck,
                                   const QuickLookTheme &theme);

// "n / total" for the first slide of the deck with this identity; nothing in
// a deck of fewer than two slides or when the deck lacks the slide.
std::optional<QString> slideNumberText(const Slide &slide, const Deck &deck);

// Draws the eyebrow in the box's top left corner; returns where the next
// element starts.
qreal drawEyebrow(const SlideDrawContext &context, const SlideBox &box);
// The slide's title in the theme's title font, at most three lines, in a box
// of that width and height hanging from `top`; returns the height reserved,
// 0 for an empty title.
qreal drawTitle(const SlideDrawContext &context, qreal x, qreal top, qreal width, qreal size,
                qreal height);
// The slide's subtitle the same way, muted, regular weight, at most two lines.
qreal drawSubtitle(const SlideDrawContext &context, qreal x, qreal top, qreal width, qreal size,
                   qreal height);
void drawRegularSlide(const SlideDrawContext &context, const SlideBox &content);
void drawCalloutText(const SlideDrawContext &context, const SlideBox &content);
void drawSlideNumber(const SlideDrawContext &context, const SlideBox &bounds);

// The colour with its alpha replaced.
QColor withAlpha(QColor color, qreal alpha);

// The plain characters of the slide's body without white space at its ends.
QString trimmedBodyText(const Slide &slide);

} // namespace kestova
