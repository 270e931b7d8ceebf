#include "encoded_image.h"

#include <QSysInfo>

#include <array>
#include <csetjmp>
// Before jpeglib.h, which names FILE.
#include <cstdio>

#include <jpeglib.h>

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo is needed: it reads 32-bit pixels without converting them first"
#endif

namespace kestova {

namespace {

quint32 bigEndian16(QByteArrayView bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) << 8 | quint8(bytes[at + 1]);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

// A failure inside libjpeg returns to the setjmp in compressed(); its
// messages are not printed.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->failed, 1);
}

void ignoreMessage(j_common_ptr)
{}

// Writes into a buffer that grows as needed and is kept between images.
struct BufferDestination
{
    jpeg_destination_mgr manager;
    QByteArray *buffer;

    static BufferDestination *of(j_compress_ptr info)
    {
        return reinterpret_cast<BufferDestination *>(info->dest);
    }
    static void start(j_compress_ptr info)
    {
        QByteArray &buffer = *of(info)->buffer;
        if (buffer.size() < 64 * 1024)
            buffer.resize(64 * 1024);
        info->dest->next_output_byte = reinterpret_cast<JOCTET *>(buffer.data());
        info->dest->free_in_buffer = size_t(buffer.size());
    }
    static boolean grow(j_compress_ptr info)
    {
        // Called when the whole buffer is full.
        QByteArray &buffer = *of(info)->buffer;
        const qsizetype used = buffer.size();
        buffer.resize(used * 2);
        info->dest->next_output_byte = reinterpret_cast<JOCTET *>(buffer.data() + used);
        info->dest->free_in_buffer = size_t(buffer.size() - used);
        return TRUE;
    }
    static void finish(j_compress_ptr) {}
};

// Compresses the 32-bit RGB image into `buffer`; the number of bytes written,
// 0 on failure. Nothing here may need destroying when libjpeg jumps back.
qsizetype compressed(const QImage &image, int quality, QByteArray &buffer)
{
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveOnError;
    errors.manager.output_message = ignoreMessage;
    BufferDestination destination{
        {nullptr, 0, BufferDestination::start, BufferDestination::grow, BufferDestination::finish},
        &buffer};
    if (setjmp(errors.failed)) {
        jpeg_destroy_compress(&info);
        return 0;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.manager;
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    // QImage::Format_RGB32 holds each pixel as one 0xffRRGGBB word.
    info.in_color_space =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // A pass that counts the symbols first, so that the tables fit the
    // image: a third smaller for the large flat areas of a slide.
    info.optimize_coding = TRUE;
    info.density_unit = 1;
    info.X_density = UINT16(qBound(1, qRound(image.dotsPerMeterX() * 0.0254), 65535));
    info.Y_density = UINT16(qBound(1, qRound(image.dotsPerMeterY() * 0.0254), 65535));
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const qsizetype written = buffer.size() - qsizetype(destination.manager.free_in_buffer);
    jpeg_destroy_compress(&info);
    return written;
}

// The CRC-32 of PNG chunks (ISO 3309), over the chunk's type and data.
quint32 pngCrc(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian32Bytes(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, sizeof bytes);
}

// Ancillary, private, unsafe to copy.
constexpr char keyChunkType[] = "ksRK";
constexpr qsizetype pngEndChunkBytes = 12;
// Length, type and CRC around a chunk's data.
constexpr qsizetype pngChunkFrameBytes = 12;

} // namespace

QByteArray encodedJpeg(const QImage &image, int quality)
{
    if (image.isNull())
        return {};
    const QImage pixels = image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    // A page takes tens of kilobytes: the buffer each thread keeps spares
    // growing a new one for every page, and the bytes returned are just
    // what was written.
    thread_local QByteArray buffer;
    const qsizetype written = compressed(pixels, quality, buffer);
    return written > 0 ? QByteArray(buffer.constData(), written) : QByteArray();
}

std::optional<JpegHeader> jpegHeader(QByteArrayView bytes)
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

QByteArray pngWithKey(const QByteArray &png, const QByteArray &key)
{
    if (!pngSize(png) || key.isEmpty())
        return png;
    const QByteArray typeAndData = keyChunkType + key;
    QByteArray keyed = png.left(png.size() - pngEndChunkBytes);
    keyed += bigEndian32Bytes(quint32(key.size())) + typeAndData +
             bigEndian32Bytes(pngCrc(typeAndData)) + png.right(pngEndChunkBytes);
    return keyed;
}

std::optional<KeyedImage> keyedPng(const QByteArray &bytes)
{
    if (!pngSize(bytes))
        return std::nullopt;
    // The chunks are walked from the signature on, to the one before the end.
    qsizetype at = 8;
    qsizetype keyAt = -1;
    while (at + pngChunkFrameBytes <= bytes.size() - pngEndChunkBytes) {
        const qint64 length = bigEndian32(bytes, at);
        const qsizetype next = at + pngChunkFrameBytes + length;
        if (length > 0x7FFFFFFF || next > bytes.size() - pngEndChunkBytes)
            return std::nullopt;
        keyAt = bytes.mid(at + 4, 4) == keyChunkType ? at : -1;
        at = next;
    }
    if (keyAt < 0 || at != bytes.size() - pngEndChunkBytes)
        return std::nullopt;
    const qsizetype length = at - keyAt - pngChunkFrameBytes;
    const QByteArray typeAndData = bytes.mid(keyAt + 4, length + 4);
    if (length == 0 || bigEndian32(bytes, at - 4) != pngCrc(typeAndData))
        return std::nullopt;
    return KeyedImage{bytes.left(keyAt) + bytes.right(pngEndChunkBytes), typeAndData.mid(4)};
}

} // namespace kestova
