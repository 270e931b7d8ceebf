#pragma once

#include <QFont>

namespace kestova {

// The system font at `size` points and `weight`; the kit's fonts and the few
// one-off sizes of its components are all made this way.
QFont systemFont(int size, QFont::Weight weight = QFont::Normal);

const QFont &headingFont();
const QFont &labelFont();
const QFont &regularTextFont();
const QFont &captionFont();
const QFont &sectionCaptionFont();

} // namespace kestova
