#include "media_drawing.h"

#include "model/image_storage.h"
#include "model/slide_functions.h"

#include <QCoreApplication>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestova {

namespace {

// Stored slide images are at most 2048 pixels on a side; this bound only
// stops a hostile file from making the decoder allocate without limit.

// The window buttons of a browser title bar.
const std::array<QColor, 3> browserDotColors{QColor(255, 59, 48), QColor(255, 204, 0),
                                             QColor(40, 205, 65)};

struct Rgb
{
    double r;
    double g;
    double b;
};

double luminosity(const Rgb &c)
{
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

Rgb clipColor(Rgb c)
{
    const double l = luminosity(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    const auto scaled = [&](double factor) {
        return Rgb{l + (c.r - l) * factor, l + (c.g - l) * factor, l + (c.b - l) * factor};
    };
    if (n < 0)
        c = scaled(l / (l - n));
    if (x > 1)
        c = scaled((1 - l) / (x - l));
    return c;
}

Rgb withLuminosity(const Rgb &c, double l)
{
    const double d = l - luminosity(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

// The decoder for the bytes, told by their signature. Decks store slide
// images as PNG or JPEG only, and no other decoder is given a deck's bytes:
// an SVG, for one, could draw any picture on the user's disk by its path.
} // namespace

ContentSplit splitContentBox(const SlideBox &content, SlidePosition position, qreal s)
{
    const qreal x = content.x;
    const qreal y = content.y;
    const qreal w = content.width;
    const qreal h = content.height;
    switch (position) {
    case SlidePosition::full:
        break;
    case SlidePosition::left: {
        const SlideBox media{x, y, 0.62 * w, h};
        return {media, {media.maxX(), y, content.maxX() - media.maxX(), h}};
    }
    case SlidePosition::right: {
        const SlideBox text{x, y, 0.38 * w, h};
        return {{text.maxX(), y, content.maxX() - text.maxX(), h}, text};
    }
    case SlidePosition::topBottom:
        return {{x, content.maxY() - 0.6 * h, w, 0.6 * h}, {x, y, w, 0.4 * h}};
    case SlidePosition::inText:
        return {{x, y, w, 0.58 * h}, {x, content.maxY() - 0.34 * h, w, 0.34 * h}};
    }
    return {content, content.inset(44 * s, 44 * s)};
}

SlideBox aspectImageRect(QSizeF imageSize, const SlideBox &box, bool fill)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return box;
    const qreal rx = box.width / imageSize.width();
    const qreal ry = box.height / imageSize.height();
    const qreal scale = fill ? std::max(rx, ry) : std::min(rx, ry);
    const qreal width = imageSize.width() * scale;
    const qreal height = imageSize.height() * scale;
    return {box.midX() - width / 2, box.midY() - height / 2, width, height};
}

std::optional<QImage> decodeSlideImage(const Slide &slide)
{
    return slide.imageData ? decodeImage(*slide.imageData) : std::nullopt;
}

QImage colorBlended(const QImage &image, const QColor &overlay)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const double alpha = overlay.alphaF();
    const Rgb source{overlay.redF(), overlay.greenF(), overlay.blueF()};
    // The blended colour depends on the luminosity alone, which takes one of
    // 25,501 values for 8-bit pixels: 30 r + 59 g + 11 b.
    constexpr int luminositySteps = 100 * 255;
    QList<Rgb> blends(luminositySteps + 1);
    for (int step = 0; step <= luminositySteps; ++step)
        blends[step] = withLuminosity(source, step / double(luminositySteps));
    const auto mix = [&](int below, double blend) {
        return int((1 - alpha) * below + alpha * 255 * blend + 0.5);
    };
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            const int r = qRed(pixel);
            const int g = qGreen(pixel);
            const int b = qBlue(pixel);
            const Rgb &blend = blends[30 * r + 59 * g + 11 * b];
            line[x] = qRgba(mix(r, blend.r), mix(g, blend.g), mix(b, blend.b), qAlpha(pixel));
        }
    }
    return result;
}

QString browserAddressText(const Slide &slide)
{
    QString host = slide.url ? slide.url->host(QUrl::FullyEncoded) : QString();
    if (host.isEmpty())
        return QCoreApplication::translate("SlideSnapshot", "web slide");
    // The host as the stored text spells it, where it is the same host.
    const QStringView typed = hostIn(slide.url->text());
    return typed.compare(host, Qt::CaseInsensitive) == 0 ? typed.toString() : host;
}

QString browserPlaceholderLabel(const Slide &slide)
{
    if (!slide.url || slide.url->isEmpty())
        return QCoreApplication::translate("SlideSnapshot", "Web slide");
    return addressWithoutPassword(*slide.url);
}

qreal textCardHeight(const Slide &slide, const Deck &deck, qreal s)
{
    if (!trimmedBodyText(slide).isEmpty())
        return 230 * s;
    const bool hasDeckTitle = deck.title && !deck.title->isEmpty();
    if (!slide.title.isEmpty() || !slide.subtitle.isEmpty() || !slide.eyebrow.isEmpty() ||
        hasDeckTitle)
        return 154 * s;
    return 0;
}

void drawBrowserMockup(const SlideDrawContext &context, const SlideBox &box)
{
    const qreal s = context.s;
    const QuickLookTheme &theme = context.theme;
    SlideCanvas &canvas = context.canvas;
    const bool dark = theme.theme == Theme::dark;
    canvas.fillRect(box, theme.mediaBackground);

    const qreal barHeight = std::min(0.18 * box.height, 52 * s);
    const SlideBox bar{box.x, box.maxY() - barHeight, box.width, barHeight};
    canvas.fillRect(bar, theme.card);
    for (size_t i = 0; i < browserDotColors.size(); ++i) {
        canvas.fillEllipse({box.x + (18 + 18 * qreal(i)) * s, bar.midY() - 5 * s, 10 * s, 10 * s},
                           withAlpha(browserDotColors[i], dark ? 0.75 : 0.9));
    }

    const SlideBox pill{box.x + 88 * s, bar.midY() - 11 * s, std::max(box.width - 112 * s, 80.0),
                        22 * s};
    canvas.fillRoundedRect(pill, 7 * s, withAlpha(theme.background, dark ? 0.45 : 0.76));
    canvas.drawTextRun(browserAddressText(context.slide), theme.textFont(11 * s, QFont::Medium),
                       theme.muted, pill.inset(10 * s, 3 * s), 1);

    drawPlaceholder(context, box.inset(40 * s, 68 * s), u"globe",
                    browserPlaceholderLabel(context.slide));
}

void drawPlaceholder(const SlideDrawContext &context, const SlideBox &box, QStringView symbol,
                     const QString &label)
{
    const qreal s = context.s;
    const QuickLookTheme &theme = context.theme;
    const qreal lineWidth = std::max(1.4 * s, 1.0);
    QPen outline(theme.placeholderStroke, lineWidth, Qt::CustomDashLine, Qt::FlatCap);
    // Dash lengths are in line widths.
    outline.setDashPattern({7 * s / lineWidth, 6 * s / lineWidth});
    context.canvas.strokeRoundedRect(box, 18 * s, outline);
    context.canvas.drawSymbol(symbol, {box.midX() - 17 * s, box.midY() + 12 * s, 34 * s, 34 * s},
                              theme.primary, 0.45);
    if (!label.isEmpty()) {
        context.canvas.drawTextRun(
            label, theme.textFont(17 * s, QFont::Medium), theme.muted,
            {box.x + 28 * s, box.midY() - 42 * s, box.width - 56 * s, 46 * s}, 2, 0,
            Qt::AlignHCenter);
    }
}

void drawTextColumn(const SlideDrawContext &context, const SlideBox &box)
{
    const qreal s = context.s;
    const SlideBox inner = box.inset(44 * s, 36 * s);
    qreal y = drawEyebrow(context, inner);
    if (const qreal h = drawTitle(context, inner.x, y, inner.width, 31 * s, 112 * s))
        y -= 18 * s + h;
    // A subtitle pushed below the column would land on the media or outside
    // its card, so it is left out like a body without room.
    if (y - 56 * s >= inner.y) {
        if (const qreal h = drawSubtitle(context, inner.x, y, inner.width, 20 * s, 56 * s))
            y -= 16 * s + h;
    }
    const QString body = trimmedBodyText(context.slide);
    if (!body.isEmpty() && inner.y < y) {
        context.canvas.drawTextRun(body, context.theme.textFont(18 * s, QFont::Normal),
                                   withAlpha(context.theme.primary, 0.84),
                                   {inner.x, inner.y, inner.width, y - inner.y}, 7);
    }
}

void drawTextCard(const SlideDrawContext &context, const SlideBox &cardArea)
{
    const qreal s = context.s;
    const qreal height = textCardHeight(context.slide, context.deck, s);
    if (height <= 0)
        return;
    const SlideBox card{cardArea.x, cardArea.maxY() - height, std::min(cardArea.width, 760 * s),
                        height};
    context.canvas.fillRoundedRect(
        card, 18 * s,
        withAlpha(context.theme.background, context.theme.theme == Theme::dark ? 0.82 : 0.9));
    drawTextColumn(context, card);
}

void drawMediaText(const SlideDrawContext &context, const SlideBox &textBox)
{
    if (context.slide.position == SlidePosition::full)
        drawTextCard(context, textBox);
    else
        drawTextColumn(context, textBox);
}

void drawMediaSlide(const SlideDrawContext &context, const SlideBox &content)
{
    const qreal s = context.s;
    const QuickLookTheme &theme = context.theme;
    SlideCanvas &canvas = context.canvas;
    const ContentSplit split = splitContentBox(content, context.slide.position, s);
    canvas.fillRect(split.media, theme.mediaBackground);

    if (std::optional<QImage> image = decodeSlideImage(context.slide)) {
        const SlideBox target =
            aspectImageRect(image->size(), split.media, context.slide.imageFill);
        // Scaling down once, with filtering, beats leaving a large image to
        // the painter and is faster to blend.
        const QSizeF drawnSize = QSizeF(target.width, target.height) * canvas.deviceScale();
        if (image->width() > drawnSize.width() && image->height() > drawnSize.height()) {
            *image = image->scaled(
                QSize(int(std::ceil(drawnSize.width())), int(std::ceil(drawnSize.height()))),
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // The overlay is grey and so is the media background below the image,
        // so blending the image's own pixels before drawing gives the very
        // pixels a blend over the drawn media box would, on any painter.
        if (theme.theme == Theme::monochrome)
            *image = colorBlended(*image, theme.monochromeOverlay);
        canvas.drawImage(*image, target, split.media, theme.imageOpacity);
    } else {
        drawPlaceholder(context, split.media.inset(40 * s, 40 * s), u"photo",
                        QCoreApplication::translate("SlideSnapshot", "Image"));
    }
    drawMediaText(context, split.text);
}

} // namespace kestova
