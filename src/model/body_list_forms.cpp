/*
 * Implements the plain-text list rules. Code-point and grapheme-cluster helpers feed the marker
 * recognisers, which classify lines, measure their markers and map offsets after the list buttons
 * rewrite line prefixes. Grapheme checks take a fast path for text below U+0300 and otherwise run
 * a boundary finder over only the line that holds the position, since no cluster crosses a line
 * feed. Markers are read code point by code point, so decimal digits of any script count, and a
 * marker is refused when its last character would be split from a following mark. Every function
 * is stateless and works on views into the caller's text.
 */
#include "body_list_forms.h"

#include <QTextBoundaryFinder>

#include <array>

namespace kestova {

namespace {

// White space as "\s" matches it with Unicode properties: the five ASCII
// controls from tab to carriage return and every separator.
bool isRegexSpace(char32_t c)
{
    // ASCII gets a direct test. Above it, a character is space only when its general category is
    // one of the three separators, so U+00A0 counts and the control U+0085 does not.
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

// Requires 0 <= pos < text.size(). A high surrogate followed by a low one decodes to one
// supplementary code point of length 2. Any other unit, a lone surrogate included, comes back as
// itself with length 1.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype pos)
{
    const QChar c = text[pos];
    if (c.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[pos + 1]), 2};
    return {c.unicode(), 1};
}

// The search starts at pos - 1, so a line feed at pos belongs to the line that pos ends. In
// "ab\ncd", pos 3 finds the feed at 2 and gives 3, while pos 2 finds none and gives 0. A pos past
// the end is clamped to the size first.
qsizetype lineStartBefore(QStringView text, qsizetype pos)
{
    // lastIndexOf counts a negative start from the end of the text.
    return pos > 0 ? text.lastIndexOf(u'\n', qMin(pos, text.size()) - 1) + 1 : 0;
}

// Fills the buffer from its end: the space, the full stop, then the digits from least significant
// up, so 42 becomes "42. " and 0 becomes "0. ". 22 units hold the 19 digits of the largest qint64
// plus the two marker characters.
QString numberedMarker(qint64 number)
{
    Q_ASSERT(number >= 0);
    // Written for every line a list button numbers: plain digits are much
    // cheaper here than number formatting through the locale machinery.
    std::array<char16_t, 22> buffer;
    auto pos = buffer.end();
    *--pos = u' ';
    *--pos = u'.';
    do {
        *--pos = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    return QStringView(pos, buffer.end()).toString();
}

bool isGraphemeBoundary(QStringView text, qsizetype pos)
{
    if (pos <= 0 || pos >= text.size())
        return true;
    const char16_t before = text[pos - 1].unicode();
    const char16_t after = text[pos].unicode();
    // CR LF is one cluster, so a cut between them is never a boundary.
    if (before == u'\r' && after == u'\n')
        return false;
    // Nothing below U+0300 extends a cluster or joins the next character, so
    // the common case needs no boundary analysis.
    if (before < 0x300 && after < 0x300)
        return true;
    // Clusters never span a line feed: analysing the line around `pos` is enough.
    const qsizetype from = lineStartBefore(text, pos);
    // The slice stops before the next line feed, or runs to the end of the text when there is
    // none.
    qsizetype to = text.indexOf(u'\n', pos);
    if (to < 0)
        to = text.size();
    // The finder sees only the line slice, so pos is made relative to its start.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, to - from);
    finder.setPosition(pos - from);
    return finder.isAtBoundary();
}

// Clamping first bounds the loop: both ends of the text count as boundaries, so it stops at 0 at
// the latest.
qsizetype graphemeBoundaryAtOrBefore(QStringView text, qsizetype pos)
{
    pos = qBound<qsizetype>(0, pos, text.size());
    while (!isGraphemeBoundary(text, pos))
        --pos;
    return pos;
}

qsizetype leadingTabCount(QStringView line)
{
    qsizetype count = 0;
    while (count < line.size() && line[count] == u'\t')
        ++count;
    return count;
}

// The cut after the space must be a boundary, so a bullet whose space carries a combining mark is
// no marker.
bool startsWithBulletMarker(QStringView text)
{
    return text.size() >= 2 && text[0] == bulletMarker[0] && text[1] == bulletMarker[1] &&
           isGraphemeBoundary(text, bulletMarker.size());
}

// Example: "12. x" has digits up to 2, a full stop at 2 and a space at 3, giving 4. "12." alone
// gives 0, because the unit after the full stop must lie inside the text.
qsizetype numberedMarkerLength(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        const auto [c, length] = codePointAt(text, pos);
        const bool digit =
            c < 0x80 ? (c >= u'0' && c <= u'9') : QChar::category(c) == QChar::Number_DecimalDigit;
        if (!digit)
            break;
        pos += length;
    }
    if (pos == 0 || pos + 1 >= text.size() || text[pos] != u'.')
        return 0;
    const auto [space, spaceLength] = codePointAt(text, pos + 1);
    if (!isRegexSpace(space))
        return 0;
    const qsizetype end = pos + 1 + spaceLength;
    // A space followed by a combining mark forms one cluster that the marker would split, so it
    // counts as no marker.
    return isGraphemeBoundary(text, end) ? end : 0;
}

ListItemKind listItemKind(QStringView line)
{
    const QStringView body = line.sliced(leadingTabCount(line));
    if (startsWithBulletMarker(body))
        return ListItemKind::bullet;
    return numberedMarkerLength(body) > 0 ? ListItemKind::numbered : ListItemKind::none;
}

// Counts markers that follow each other. "\t• 1. x" gives 2 for the bullet plus 3 for "1. ", which
// is 5; the tab is excluded. A line without a marker gives 0.
qsizetype listMarkerLength(QStringView line)
{
    const qsizetype start = leadingTabCount(line);
    qsizetype pos = start;
    while (pos < line.size()) {
        const QStringView rest = line.sliced(pos);
        if (startsWithBulletMarker(rest)) {
            pos += bulletMarker.size();
        } else if (const qsizetype numbered = numberedMarkerLength(rest); numbered > 0) {
            pos += numbered;
        } else {
            break;
        }
    }
    return pos - start;
}

QList<QStringView> bodyListLines(QStringView text)
{
    return text.split(u'\n', Qt::KeepEmptyParts);
}

// An index past the last line sums every line, giving the text's size plus one.
qsizetype lineStartOffset(const QList<QStringView> &lines, qsizetype index)
{
    qsizetype offset = 0;
    for (qsizetype i = 0; i < index && i < lines.size(); ++i)
        offset += lines[i].size() + 1;
    return offset;
}

// The first line is the number of line feeds before lower; the last adds those between lower and
// upper, with upper clamped to at least lower. In "a\nb\nc", 0..2 covers "a\n" with one feed and
// gives {0, 1}.
LineRange selectedLineRange(QStringView plain, qsizetype lower, qsizetype upper)
{
    const qsizetype lowerEnd = qBound<qsizetype>(0, lower, plain.size());
    const qsizetype upperEnd = qBound<qsizetype>(lowerEnd, upper, plain.size());
    const qsizetype a = plain.first(lowerEnd).count(u'\n') + 1;
    const qsizetype b = a + plain.sliced(lowerEnd, upperEnd - lowerEnd).count(u'\n');
    return {a - 1, b - 1};
}

qsizetype mapOffsetAcrossLineEdits(qsizetype offset, const QList<QStringView> &lines,
                                   const QList<qsizetype> &edits)
{
    qsizetype shift = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (offset < start)
            break;
        const QStringView line = lines[i];
        const qsizetype end = start + line.size() + (i + 1 < lines.size() ? 1 : 0);
        const qsizetype edit = i < edits.size() ? edits[i] : 0;
        if (offset < end) {
            if (offset >= start + leadingTabCount(line) + listMarkerLength(line))
                shift += edit;
            break;
        }
        shift += edit;
        start = end;
    }
    return offset + shift;
}

} // namespace kestova
