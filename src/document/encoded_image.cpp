#include "encoded_image.h"

namespace kestova {

namespace {

quint32 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) << 8 | quint8(bytes[at + 1]);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

} // namespace

std::optional<JpegHeader> jpegHeader(const QByteArray &bytes)
{
    if (!bytes.startsWith("\xFF\xD8") || !bytes.endsWith("\xFF\xD9"))
        return std::nullopt;
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (quint8(bytes[at]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // markers without a segment
            continue;
        }
        const qsizetype length = bigEndian16(bytes, at + 2);
        if (length < 2 || at + 2 + length > bytes.size())
            return std::nullopt;
        // Baseline, extended and progressive frames, the ones every PDF reader
        // decodes; any other frame, or scan data before a frame, is refused.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (length < 8 || quint8(bytes[at + 4]) != 8)
                return std::nullopt;
            const JpegHeader header{
                QSize(int(bigEndian16(bytes, at + 7)), int(bigEndian16(bytes, at + 5))),
                quint8(bytes[at + 9])};
            if (header.size.isEmpty() || (header.components != 1 && header.components != 3))
                return std::nullopt;
            return header;
        }
        if ((marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC) ||
            marker == 0xD9 || marker == 0xDA) {
            return std::nullopt;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<QSize> pngSize(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray end("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    // The signature, then the header chunk: length 13, "IHDR", width, height.
    if (bytes.size() < 33 + end.size() || !bytes.startsWith(signature) || !bytes.endsWith(end) ||
        bigEndian32(bytes, 8) != 13 || bytes.mid(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const quint32 width = bigEndian32(bytes, 16);
    const quint32 height = bigEndian32(bytes, 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    return QSize(int(width), int(height));
}

} // namespace kestova
