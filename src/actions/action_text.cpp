/*
 * Cuts text after a number of user-perceived characters with Qt's grapheme boundary finder, and
 * flattens text onto one line by replacing each control, line-separator and paragraph-separator
 * code unit with a space.
 */
#include "actions/action_text.h"

#include <QTextBoundaryFinder>

namespace kestova {

QString leadingGraphemes(QStringView text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype taken = 0;
    while (taken < count && finder.toNextBoundary() != -1)
        ++taken;
    // With fewer boundaries than asked, the whole text is kept; a count of 0 takes no boundary and
    // yields an empty string.
    const qsizetype end = taken < count ? text.size() : finder.position();
    return text.first(end).toString();
}

QString singleLine(QStringView text)
{
    QString line = text.toString();
    for (QChar &c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return line;
}

} // namespace kestova
