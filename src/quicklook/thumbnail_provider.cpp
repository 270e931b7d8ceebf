/*
 * Makes the PNG thumbnail of a deck package. provideThumbnail first reads the package's
 * QuickLook/Thumbnail.png and hands it to fittedThumbnail, which can only shrink it. When that
 * file cannot be read, renderThumbnailFile loads just the first slide and drawThumbnailImage
 * paints it in the theme's palette: a media panel first, then eyebrow, title and subtitle through
 * drawTextBox. Output reaches disk only through writeAtomically.
 */
#include "thumbnail_provider.h"

#include "package_file.h"
#include "preview_provider.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace kestova {

namespace {

// Drawn thumbnails are never smaller than this; an absent size, passed as 0x0, becomes exactly
// 320x180.
constexpr int minimumWidth = 320;
constexpr int minimumHeight = 180;

QColor white(qreal level)
{
    return QColor::fromRgbF(level, level, level);
}

QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

// Only the formats the application writes are decoded: other decoders could
// be led by crafted bytes to read further files.
QImage decodedImage(const QByteArray &bytes)
{
    // Unknown bytes give a null image, which drawMediaPanel leaves as an empty panel.
    switch (imageKind(bytes)) {
    case ImageKind::png:
        return QImage::fromData(bytes, "PNG");
    case ImageKind::jpeg:
        return QImage::fromData(bytes, "JPEG");
    case ImageKind::unknown:
        break;
    }
    return QImage();
}

// The package's own thumbnail, made smaller when it is larger than asked for.
QuickLookResult<QByteArray> fittedThumbnail(const QByteArray &png,
                                            const std::optional<QSize> &maximumSize)
{
    const QuickLookError notAnImage{
        QStringLiteral("\"QuickLook/Thumbnail.png\" does not hold a readable PNG image")};
    if (imageKind(png) != ImageKind::png)
        return notAnImage;
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "PNG");
    // Only the PNG header is needed for the size; a header without a valid size is reported as not
    // an image.
    const QSize size = reader.size();
    if (!size.isValid())
        return notAnImage;
    // Without a maximum, or when the image already fits, the original bytes are returned
    // untouched, with no decoding or re-encoding.
    if (!maximumSize ||
        (size.width() <= maximumSize->width() && size.height() <= maximumSize->height()))
        return png;
    // The reader decodes straight to the smaller size while keeping the proportions; for example,
    // 600x400 asked into 512x512 becomes 512x341.
    reader.setScaledSize(size.scaled(*maximumSize, Qt::KeepAspectRatio));
    const QImage scaled = reader.read();
    if (scaled.isNull())
        return notAnImage;
    if (auto encoded = encodePNG(scaled))
        return *encoded;
    return QuickLookError{QStringLiteral("the thumbnail could not be encoded as PNG")};
}

} // namespace

ThumbnailPalette ThumbnailPalette::forTheme(const QString &theme)
{
    if (theme == u"dark")
        return {white(0.08), white(0.96), white(0.68), white(0.14)};
    if (theme == u"editorial")
        return {QColor::fromRgbF(0.97, 0.96, 0.93), QColor::fromRgbF(0.10, 0.08, 0.06),
                QColor::fromRgbF(0.42, 0.38, 0.33), QColor::fromRgbF(0.90, 0.88, 0.82)};
    return {white(0.98), white(0.08), white(0.45), white(0.93)};
}

std::optional<QuickLookError>
provideThumbnail(const QUrl &package, const std::optional<QSize> &maximumSize, const QUrl &output)
{
    // Any failure to read the file, such as its absence, a link on the way or a size over
    // maximumMediaFileBytes, is dropped and leads to a drawing.
    const auto ready =
        readPackageFile(package, packageFileURL(package, QStringLiteral("QuickLook/Thumbnail.png")),
                        maximumMediaFileBytes);
    if (const auto *png = std::get_if<QByteArray>(&ready)) {
        // A thumbnail that is present but unreadable is an error here, not a reason to draw one
        // instead.
        const auto fitted = fittedThumbnail(*png, maximumSize);
        if (const auto *error = std::get_if<QuickLookError>(&fitted))
            return *error;
        return writeAtomically(output, std::get<QByteArray>(fitted));
    }
    return renderThumbnailFile(package, maximumSize.value_or(QSize(0, 0)), output);
}

std::optional<QuickLookError> renderThumbnailFile(const QUrl &package, QSize maximumSize,
                                                  const QUrl &output)
{
    // Only the first slide is drawn, so only its image is read.
    const auto deck = loadLiteDeck(package, {1, maximumMediaFileBytes});
    if (const auto *error = std::get_if<QuickLookError>(&deck))
        return *error;
    // Each side is raised to its minimum: -s 128 gives 320x180, and -s 256 gives 320x256.
    const QSize size(std::max(maximumSize.width(), minimumWidth),
                     std::max(maximumSize.height(), minimumHeight));
    const auto png = encodePNG(drawThumbnailImage(std::get<LiteDeck>(deck), size));
    if (!png)
        return QuickLookError{QStringLiteral("the thumbnail could not be encoded as PNG")};
    return writeAtomically(output, *png);
}

QImage drawThumbnailImage(const LiteDeck &deck, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const ThumbnailPalette palette = ThumbnailPalette::forTheme(deck.theme);
    const LiteSlide &slide = deck.slides.isEmpty() ? LiteSlide::placeholder() : deck.slides.first();

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    painter.fillRect(image.rect(), palette.background);

    // Every measurement is given for a 960-pixel-wide card and multiplied by s. At 320 wide, s is
    // 1/3, so the 82-pixel side margin becomes about 27.
    const qreal s = size.width() / 960.0;
    const QRectF content = QRectF(image.rect()).adjusted(82 * s, 58 * s, -82 * s, -58 * s);
    drawMediaPanel(painter, slide, content, s, palette.muted, palette.mediaBackground);

    const QString eyebrow = shownEyebrow(slide, deck);
    if (!eyebrow.isEmpty())
        drawTextBox(painter, eyebrow.toUpper(), systemFont(12 * s, QFont::Medium), palette.muted,
                    Qt::AlignLeft, QRectF(content.left(), content.top(), content.width(), 24 * s),
                    1);
    drawTextBox(painter, shownTitle(slide), systemFont(34 * s, QFont::DemiBold), palette.text,
                Qt::AlignLeft,
                QRectF(content.left(), content.top() + 44 * s, 0.72 * content.width(), 88 * s), 2);
    if (!slide.subtitle.isEmpty())
        drawTextBox(painter, slide.subtitle, systemFont(18 * s, QFont::Normal), palette.muted,
                    Qt::AlignLeft,
                    QRectF(content.left(), content.top() + 148 * s, 0.6 * content.width(), 42 * s),
                    2);
    return image;
}

std::optional<QByteArray> encodePNG(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (image.isNull() || !writer.write(image))
        return std::nullopt;
    return buffer.data();
}

// Scales imageSize uniformly and centres it on the target. With fill it takes the larger factor,
// covering and overhanging the target; otherwise it takes the smaller one and fits inside. For
// 400x200 into 100x100, fit gives 100x50 and fill gives 200x100. A size with a side of zero or
// less returns the target itself.
QRectF aspectRect(QSizeF imageSize, const QRectF &target, bool fill)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return target;
    const qreal sx = target.width() / imageSize.width();
    const qreal sy = target.height() / imageSize.height();
    const qreal k = fill ? std::max(sx, sy) : std::min(sx, sy);
    QRectF placed(QPointF(), imageSize * k);
    placed.moveCenter(target.center());
    return placed;
}

void drawMediaPanel(QPainter &painter, const LiteSlide &slide, const QRectF &content, qreal scale,
                    const QColor &muted, const QColor &mediaBackground)
{
    const bool image = slide.layout == u"image";
    if (!image && slide.layout != u"web")
        return;
    // "full" uses the whole content; any other position takes its right half, from the centre line
    // to the right edge.
    const QRectF panel = slide.position == u"full" ? content
                                                   : QRectF(content.center().x(), content.top(),
                                                            content.width() / 2, content.height());
    QPainterPath outline;
    outline.addRoundedRect(panel, 14 * scale, 14 * scale);
    painter.fillPath(outline, mediaBackground);

    if (image) {
        const QImage picture = slide.imageData ? decodedImage(*slide.imageData) : QImage();
        if (picture.isNull())
            return;
        // Not clipped to the panel: a filled image overhangs it where the
        // proportions differ.
        painter.drawImage(aspectRect(picture.size(), panel, slide.imageFill), picture);
        return;
    }
    // Only the host is shown, so no user name or password in the address reaches the image.
    // Without a URL or a host, the panel reads "Web".
    const QString host = slide.url ? slide.url->host(QUrl::FullyEncoded) : QString();
    drawTextBox(painter, host.isEmpty() ? QStringLiteral("Web") : host,
                systemFont(18 * scale, QFont::Medium), muted, Qt::AlignHCenter,
                panel.adjusted(20 * scale, 20 * scale, -20 * scale, -20 * scale), 2);
}

void drawTextBox(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
                 Qt::Alignment alignment, const QRectF &box, int lines)
{
    const QFontMetricsF metrics(font, painter.device());
    // Two pixels of spacing are added to the font's own height between rows.
    const qreal lineHeight = metrics.ascent() + metrics.descent() + 2;
    // The area is never taller than the asked lines; for example, a 24-pixel box with one 20-pixel
    // line becomes 20 high.
    const QRectF area(box.left(), box.top(), box.width(),
                      std::min(box.height(), lines * lineHeight));
    // Only whole lines are shown; the first is clipped rather than dropped.
    const int shown = std::max(1, std::min(lines, int(area.height() / lineHeight + 1e-6)));

    QString flowing = text;
    // Each kind of line break becomes one Unicode line separator, which QTextLayout breaks at
    // within a single paragraph. "\r\n" goes first so it does not become two breaks.
    flowing.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator))
        .replace(QLatin1Char('\n'), QChar::LineSeparator)
        .replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(flowing, font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QString> rows;
    for (int i = 0; i < shown; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        const bool last = i + 1 == shown;
        const qsizetype end = line.textStart() + line.textLength();
        if (!last || end >= flowing.size()) {
            rows.append(flowing.mid(line.textStart(), line.textLength()));
            continue;
        }
        // Text is left over: the last row takes what it can and an ellipsis.
        QString rest = flowing.mid(line.textStart());
        // Text after a line break is never shown on the last row: the text is cut there and marked
        // with an ellipsis, and elidedText then shortens the row to the width.
        const qsizetype breakAt = rest.indexOf(QChar::LineSeparator);
        if (breakAt >= 0)
            rest = rest.left(breakAt) + QChar(0x2026);
        rows.append(metrics.elidedText(rest, Qt::ElideRight, area.width()));
    }
    layout.endLayout();

    painter.save();
    // Drawing is clipped to the area, so a first row taller than a short box is cut rather than
    // spilling outside it.
    painter.setClipRect(area);
    painter.setFont(font);
    painter.setPen(color);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        // Trailing spaces and separators are chopped so they do not widen a row and shift centred
        // text.
        while (!row.isEmpty() && (row.back().isSpace() || row.back() == QChar::LineSeparator))
            row.chop(1);
        painter.drawText(QRectF(area.left(), area.top() + i * lineHeight, area.width(), lineHeight),
                         int(alignment | Qt::AlignTop | Qt::TextSingleLine), row);
    }
    painter.restore();
}

} // namespace kestova
