/*
 * Draws a whole slide in its deck's theme by dispatching on the slide's layout to routines that
 * share one SlideDrawContext holding the canvas, the scale s, the slide, deck, theme and an accent
 * colour computed once. Lengths are written for a 1440-unit-wide slide and multiplied by s. The
 * routines stack elements downwards from the content box's top: each returns a reserved height or
 * the y where the next element starts, and the caller moves down by it plus a gap.
 */
#include "slide_drawing.h"

#include "decision_drawing.h"
#include "media_drawing.h"
#include "model/colors.h"
#include "model/slide_functions.h"

#include <QPainter>

#include <algorithm>

namespace kestova {

namespace {

constexpr qreal referenceWidth = 1440;
// One pixel per point.
constexpr int dotsPerMeterAt72Dpi = 2835;

} // namespace

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void paintSlide(QPainter &painter, QSizeF size, const Slide &slide, const Deck &deck)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    SlideCanvas canvas(painter, size);
    const QuickLookTheme theme(deck.theme);
    const SlideBox bounds = canvas.bounds();
    // The background is filled first over the whole slide; the slide number is drawn last, above
    // every layout.
    canvas.fillRect(bounds, theme.background);

    const qreal s = size.width() / referenceWidth;
    const SlideDrawContext context{canvas, s,     slide,
                                   deck,   theme, slideAccentColor(slide, deck, theme)};
    const SlideBox content = contentBox(bounds, s);
    switch (slide.layout) {
    case SlideLayout::regular:
        drawRegularSlide(context, content);
        break;
    case SlideLayout::callout:
        drawEyebrow(context, content);
        drawCalloutText(context, content);
        break;
    case SlideLayout::decisions:
        drawDecisionHeader(context, content);
        drawDecisionCards(context, content);
        break;
    case SlideLayout::web: {
        const ContentSplit split = splitContentBox(content, slide.position, s);
        drawBrowserMockup(context, split.media);
        drawMediaText(context, split.text);
        break;
    }
    case SlideLayout::image:
        drawMediaSlide(context, content);
        break;
    }
    drawSlideNumber(context, bounds);
    painter.restore();
}

QImage renderSlideImage(QSize size, const Slide &slide, const Deck &deck)
{
    // RGB32 has no alpha, and the full background fill covers every pixel. A null image, such as
    // one of empty size, is returned unpainted.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDotsPerMeterX(dotsPerMeterAt72Dpi);
    image.setDotsPerMeterY(dotsPerMeterAt72Dpi);
    QPainter painter(&image);
    paintSlide(painter, QSizeF(size), slide, deck);
    return image;
}

SlideBox contentBox(const SlideBox &bounds, qreal s)
{
    return bounds.inset(132 * s, 92 * s);
}

QColor slideAccentColor(const Slide &slide, const Deck &deck, const QuickLookTheme &theme)
{
    // A theme without an accent uses its primary colour for accent marks too.
    if (!theme.usesAccent)
        return theme.primary;
    // The slide's own text wins even when it does not parse.
    const std::optional<QString> &text = slide.accentHex ? slide.accentHex : deck.accentHex;
    if (text) {
        if (const auto color = colorFromHex(*text))
            return *color;
    }
    return theme.defaultAccent;
}

std::optional<QString> eyebrowText(const Slide &slide, const Deck &deck,
                                   const QuickLookTheme &theme)
{
    // An empty eyebrow falls back to the deck title; with no title either, the result is nothing
    // rather than an empty string.
    const QString text = slide.eyebrow.isEmpty() ? deck.title.value_or(QString()) : slide.eyebrow;
    if (text.isEmpty())
        return std::nullopt;
    return theme.uppercaseEyebrow ? text.toUpper() : text;
}

std::optional<QString> slideNumberText(const Slide &slide, const Deck &deck)
{
    if (deck.slides.size() < 2)
        return std::nullopt;
    // Matched by identity, so the first slide with this id counts; the number is 1-based, the
    // third of five slides giving "3 / 5".
    const auto found = std::find_if(deck.slides.begin(), deck.slides.end(),
                                    [&](const Slide &other) { return other.id == slide.id; });
    if (found == deck.slides.end())
        return std::nullopt;
    return QStringLiteral("%1 / %2").arg(found - deck.slides.begin() + 1).arg(deck.slides.size());
}

QString trimmedBodyText(const Slide &slide)
{
    return trimmedOfWhitespaceAndNewlines(slide.body.text());
}

qreal drawEyebrow(const SlideDrawContext &context, const SlideBox &box)
{
    const std::optional<QString> text = eyebrowText(context.slide, context.deck, context.theme);
    if (!text)
        return box.maxY();
    const qreal s = context.s;
    // The accent bar is 28 × 4 s, 18 s below the top; the one-line text, tracked by the theme's
    // reference-width tracking times s, sits 42 s to the right in a box 24 s high ending 2 s below
    // the top. The next element starts 54 s below the top.
    context.canvas.fillRoundedRect({box.x, box.maxY() - 18 * s, 28 * s, 4 * s}, 2 * s,
                                   context.accent);
    context.canvas.drawTextRun(*text, context.theme.eyebrowFont(16 * s), context.theme.muted,
                               {box.x + 42 * s, box.maxY() - 26 * s, box.width - 42 * s, 24 * s}, 1,
                               context.theme.eyebrowTracking * s);
    return box.maxY() - 54 * s;
}

qreal drawTitle(const SlideDrawContext &context, qreal x, qreal top, qreal width, qreal size,
                qreal height)
{
    if (context.slide.title.isEmpty())
        return 0;
    return context.canvas.drawTextRun(context.slide.title, context.theme.titleFont(size),
                                      context.theme.primary, {x, top - height, width, height}, 3);
}

qreal drawSubtitle(const SlideDrawContext &context, qreal x, qreal top, qreal width, qreal size,
                   qreal height)
{
    if (context.slide.subtitle.isEmpty())
        return 0;
    return context.canvas.drawTextRun(context.slide.subtitle,
                                      context.theme.textFont(size, QFont::Normal),
                                      context.theme.muted, {x, top - height, width, height}, 2);
}

void drawRegularSlide(const SlideDrawContext &context, const SlideBox &content)
{
    const qreal s = context.s;
    qreal y = drawEyebrow(context, content);
    // Only a drawn title moves y: by a 28 s gap plus its reserved height, but by at least 48 s in
    // all.
    if (const qreal h = drawTitle(context, content.x, y, 0.82 * content.width, 34 * s, 120 * s))
        y -= 28 * s + std::max(h, 48 * s);
    const QString body = trimmedBodyText(context.slide);
    if (!body.isEmpty()) {
        // The body fills the rest, from the content's bottom up to y, 68 % of the width, at most
        // ten lines; its box is at least 40 units high even where less is left.
        context.canvas.drawTextRun(
            body, context.theme.textFont(23 * s, QFont::Normal),
            withAlpha(context.theme.primary, 0.9),
            {content.x, content.y, 0.68 * content.width, std::max(y - content.y, 40.0)}, 10);
    }
}

void drawCalloutText(const SlideDrawContext &context, const SlideBox &content)
{
    const qreal s = context.s;
    // The title and subtitle block is centred vertically, 112 s high or 164 s with a subtitle. At
    // s = 1 with content from 92 to 718, midY is 405, so a subtitle puts the title's top at 487.
    const qreal block = (context.slide.subtitle.isEmpty() ? 112 : 164) * s;
    qreal y = content.midY() + block / 2;
    if (const qreal h = drawTitle(context, content.x, y, 0.86 * content.width, 56 * s, 132 * s))
        y -= 18 * s + h;
    // The subtitle hangs 18 s below the title's reserved height, or from the block's top when the
    // title is empty.
    drawSubtitle(context, content.x, y, 0.74 * content.width, 26 * s, 64 * s);
}

void drawSlideNumber(const SlideDrawContext &context, const SlideBox &bounds)
{
    const std::optional<QString> text = slideNumberText(context.slide, context.deck);
    if (!text)
        return;
    const qreal s = context.s;
    // Right-aligned in an 80 s by 20 s box 26 s above the bottom, so the text ends 40 s from the
    // slide's right edge.
    context.canvas.drawTextRun(
        *text, context.theme.textFont(13 * s, QFont::Medium), withAlpha(context.theme.muted, 0.7),
        {bounds.maxX() - 120 * s, 26 * s, 80 * s, 20 * s}, 1, 0, Qt::AlignRight);
}

} // namespace kestova
