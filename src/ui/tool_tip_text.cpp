/*
 * Turns plain text into tool-tip rich text after forcing its paragraphs left to right.
 */
#include "ui/tool_tip_text.h"

#include "model/bidi_text.h"

#include <QTextDocument>

namespace kestova {

QString plainTextToolTip(const QString &text, Qt::WhiteSpaceMode mode)
{
    return Qt::convertFromPlainText(leftToRightParagraphs(text), mode);
}

} // namespace kestova
