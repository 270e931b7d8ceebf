#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

namespace kestova {

// What the header of a complete JPEG says: its size in pixels and its number
// of colour components (1 grey, 3 colour).
struct JpegHeader
{
    QSize size;
    int components = 0;

    bool operator==(const JpegHeader &) const = default;
};

// The header of a baseline or progressive 8-bit JPEG that runs to its end
// marker; nothing for anything else, a truncated file among them.
std::optional<JpegHeader> jpegHeader(const QByteArray &bytes);

// The size of a PNG that runs to its end chunk; nothing for anything else.
std::optional<QSize> pngSize(const QByteArray &bytes);

} // namespace kestova
