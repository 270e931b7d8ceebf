#pragma once

#include <QByteArray>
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
std::optional<QByteArray> imagePagesPdf(const QList<QByteArray> &jpegPages, QSizeF pageSize,
                                        const QString &title);

} // namespace kestova
