#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace kestova {

// The longest side, in pixels, of an image kept in a deck.
constexpr int maximumStoredImageSide = 2048;

// What a decode accepts: the PNG or JPEG bytes a deck keeps (told by their
// signature, so that no other decoder reads crafted bytes), or any format an
// imported file may have.
enum class ImageBytes { slide, imported };

// Decodes image bytes, turned upright by their orientation tag, within one
// allocation limit for every image the application decodes. Nothing when
// they are no image of the accepted kind, or one too large to decode safely.
// Uses no GUI-thread object, so it may run on any thread.
std::optional<QImage> decodeImage(const QByteArray &bytes, ImageBytes kind = ImageBytes::slide);
// The same for an imported file, read by the decoder as it needs it rather
// than whole into memory first.
std::optional<QImage> decodeImageFile(const QString &path);

// True when the image has an alpha channel, whether or not a pixel uses it.
bool imageHasAlpha(const QImage &image);

// The bytes of a slide image as the deck keeps it: scaled down so that its
// longest side is at most 2048 pixels, then JPEG (quality 85) when opaque,
// PNG otherwise. Nothing for an image without pixels. Uses no GUI-thread
// object, so it may run on any thread.
std::optional<QByteArray> imageStorageData(const QImage &image);

// The same for encoded image bytes (an imported file). Nothing when they are
// no image or one too large to decode safely.
std::optional<QByteArray> imageStorageData(const QByteArray &encoded);

} // namespace kestova
