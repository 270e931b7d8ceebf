/*
 * Draws one-colour symbols from the application's SVG resources. paintSymbol renders the SVG into
 * an offscreen mask sized in device pixels, tints it, and draws it centred in the caller's
 * rectangle. symbolPixmap wraps paintSymbol in a transparent square pixmap, and symbolPath gives
 * the resource path both rely on.
 */
#include "symbol_icons.h"

#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

namespace kestova {

QString symbolPath(QStringView name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

bool hasSymbol(QStringView name)
{
    return QFile::exists(symbolPath(name));
}

void paintSymbol(QPainter &painter, QStringView name, const QRectF &rect, const QColor &color)
{
    QSvgRenderer renderer(symbolPath(name));
    if (!renderer.isValid() || rect.isEmpty())
        return;
    // The SVG's own size, scaled to fit: a 24×12 drawing in a 48×48 rectangle becomes 48×24 and
    // sits 12 pixels down, centred.
    QSizeF size = renderer.defaultSize();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);

    // Draw the shape into a mask first, then colour it, so the icons need no
    // colour of their own.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels and rounded up: 48×24 at ratio 1.5 gives a 72×36 mask, which the
    // ratio set below maps back to 48×24 logical pixels.
    QImage mask(std::ceil(size.width() * ratio), std::ceil(size.height() * ratio),
                QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return;
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&maskPainter, QRectF(QPointF(), size));
        // SourceIn keeps the fill only where the rendered shape has alpha.
        maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        maskPainter.fillRect(QRectF(QPointF(), size), color);
    }
    painter.drawImage(target, mask);
}

QPixmap symbolPixmap(QStringView name, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

} // namespace kestova
