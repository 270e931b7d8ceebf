#pragma once

#include "document/encoded_image.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kestova {

// A PDF of one page of `pageSize` points for each JPEG, in order, the image
// drawn over the whole page. The JPEG bytes are embedded as they are, since
// every PDF reader decodes them itself: nothing is decoded or encoded again,
// so assembling the file costs little more than copying the bytes. Bytes
// that are no complete JPEG give no page; nothing when no page is left.
//
// A page's key, when it has one, is kept in its page dictionary under
// /KestovaRenderKey. PDF readers ignore dictionary keys they do not know,
// so the file shows the same to every one of them.
std::optional<QByteArray> imagePagesPdf(const QList<KeyedImage> &jpegPages, QSizeF pageSize,
                                        const QString &title);

// A page of a PDF that imagePagesOfPdf read: its JPEG, where it lies among
// the file's bytes (valid while they are), and its key.
struct PdfPageImage
{
    QByteArrayView bytes;
    QByteArray key;
};

// The pages of a PDF exactly as imagePagesPdf writes them for `pageSize` and
// `title`; nothing for any other file, so that a file another program
// changed in any way, or cut short, gives nothing. The pages are not copied
// out of the file, which may be most of what a save reads.
std::optional<QList<PdfPageImage>> imagePagesOfPdf(const QByteArray &pdf, QSizeF pageSize,
                                                   const QString &title);

} // namespace kestova
