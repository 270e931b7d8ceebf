#pragma once

#include <QString>
#include <Qt>

namespace kestova {

// A tool tip showing `text`, a sentence of the program's that may hold a
// server's words or deck text: as written, never as markup, its white space
// kept as `mode` says, and laid out left to right whatever those words hold
// (see leftToRightParagraphs).
QString plainTextToolTip(const QString &text, Qt::WhiteSpaceMode mode = Qt::WhiteSpacePre);

} // namespace kestova
