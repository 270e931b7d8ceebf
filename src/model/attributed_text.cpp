/*
 * Keeps rich text as one string plus a list of runs, each a start, a length and attributes, and
 * builds every changed text by appending to an empty one. appendRun drops empty pieces and merges
 * a piece into an equal last run, and appendText on top of it carries the open paragraph's
 * alignment and block kind onto the characters that continue it. replaced copies the untouched
 * ranges with appendRange and appends each replacement's characters with the attributes
 * attributesForReplacement picks. Paragraph bounds everywhere come from lineBreakLength.
 */
#include "attributed_text.h"

#include <algorithm>

namespace kestova {

qsizetype lineBreakLength(QStringView text, qsizetype pos)
{
    // Positions outside the text count as no break, so callers may probe one past either end.
    if (pos < 0 || pos >= text.size())
        return 0;
    switch (text[pos].unicode()) {
    case 0x000D:
        // A carriage return at the very end, or before anything but a line feed, is a break of
        // length 1; the line feed of a pair, probed on its own, is also a break of 1, which the
        // backward scan in paragraphRange relies on.
        return pos + 1 < text.size() && text[pos + 1] == u'\n' ? 2 : 1;
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return 1;
    default:
        return 0;
    }
}

AttributedText::AttributedText(const QString &text)
{
    append(text);
}

bool AttributedText::isPlain() const
{
    // Compares against default-constructed attributes, so any field set, an old inline
    // presentation intent included, makes the text non-plain.
    const SlideBodyAttributes none;
    for (const Run &run : m_runs) {
        if (run.attributes != none)
            return false;
    }
    return true;
}

void AttributedText::append(const QString &text, const SlideBodyAttributes &attributes)
{
    appendText(text, attributes);
}

void AttributedText::appendText(QStringView view, const SlideBodyAttributes &attributes)
{
    // The part up to the first paragraph end continues the last paragraph when
    // that one is unfinished, or when it completes a carriage return and line
    // feed pair split between the two texts.
    const bool lastParagraphOpen =
        !m_text.isEmpty() && lineBreakLength(m_text, m_text.size() - 1) == 0;
    // A text ending in a carriage return is not open, since that return is a break; a view
    // starting with its line feed still belongs to that paragraph.
    const bool completesPair = m_text.endsWith(u'\r') && view.startsWith(u'\n');
    if (lastParagraphOpen && !completesPair &&
        m_runs.last().attributes.alignment == attributes.alignment &&
        m_runs.last().attributes.block == attributes.block) {
        // Already the open paragraph's values: nothing to carry over.
        appendRun(view, attributes);
        return;
    }
    qsizetype pos = 0;
    if (completesPair) {
        // Only the line feed joins the earlier paragraph; the rest of the view keeps its own
        // values.
        pos = 1;
    } else if (lastParagraphOpen) {
        while (pos < view.size()) {
            // Most characters lie between the line breaks of ASCII and NEL.
            if (const char16_t c = view[pos].unicode(); c > 0x0D && c < 0x85) {
                ++pos;
                continue;
            }
            const qsizetype breakLength = lineBreakLength(view, pos);
            // A CR LF pair is taken whole; other characters advance by one. With no break in the
            // view, pos ends at its size and the whole view continues the paragraph.
            pos += qMax<qsizetype>(breakLength, 1);
            if (breakLength > 0)
                break;
        }
    }
    if (pos > 0) {
        // Example: appending "cd\nef" with trailing alignment after a centred "ab" gives "cd\n"
        // centred and "ef" trailing; the view's other attributes stay.
        SlideBodyAttributes continued = attributes;
        continued.alignment = m_runs.last().attributes.alignment;
        continued.block = m_runs.last().attributes.block;
        appendRun(view.first(pos), continued);
    }
    appendRun(view.sliced(pos), attributes);
}

void AttributedText::append(const AttributedText &other)
{
    for (const Run &run : other.m_runs)
        append(other.m_text.mid(run.start, run.length), run.attributes);
}

void AttributedText::appendRun(QStringView text, const SlideBodyAttributes &attributes)
{
    // Dropping empty pieces and merging into an equal last run keep no run empty and no two
    // adjacent runs equal.
    if (text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes) {
        m_runs.last().length += text.size();
    } else {
        m_runs.append(Run{m_text.size(), text.size(), attributes});
    }
    m_text.append(text);
}

qsizetype AttributedText::runIndexAt(qsizetype pos, qsizetype hint) const
{
    // The hint counts only when its run starts at or before pos; walking forward from it is
    // cheaper than searching when positions ascend.
    if (hint >= 0 && hint < m_runs.size() && m_runs[hint].start <= pos) {
        while (hint + 1 < m_runs.size() && m_runs[hint + 1].start <= pos)
            ++hint;
        return hint;
    }
    // The first run starting after pos, minus one, holds pos. Example: runs starting at 0, 5 and 9
    // give index 1 for pos 7; a negative pos or no runs give -1.
    const auto after = std::upper_bound(m_runs.cbegin(), m_runs.cend(), pos,
                                        [](qsizetype p, const Run &run) { return p < run.start; });
    return std::distance(m_runs.cbegin(), after) - 1;
}

bool AttributedText::isLineBreakAt(qsizetype pos) const
{
    return lineBreakLength(m_text, pos) > 0;
}

void AttributedText::appendRange(const AttributedText &source, qsizetype start, qsizetype end,
                                 qsizetype hint)
{
    if (start >= end)
        return;
    // The first pieces may continue a paragraph of other values, which
    // appendText carries over. Once a piece keeps its own attributes, the
    // source's runs behind it are already merged with one value per
    // paragraph, and are copied as they are.
    bool settled = false;
    for (qsizetype i = source.runIndexAt(start, hint);
         i < source.m_runs.size() && source.m_runs[i].start < end; ++i) {
        const Run &run = source.m_runs[i];
        const qsizetype from = qMax(run.start, start);
        const qsizetype to = qMin(run.start + run.length, end);
        const QStringView piece = QStringView(source.m_text).sliced(from, to - from);
        // Adjacent source runs differ and the settled piece ended in its run's own attributes, so
        // appending without a merge check cannot put two equal runs side by side.
        if (settled) {
            m_runs.append(Run{m_text.size(), piece.size(), run.attributes});
            m_text.append(piece);
        } else {
            appendText(piece, run.attributes);
            // When appendText carried a paragraph's values over, the last run differs from the
            // source run and the next piece goes through appendText again.
            settled = m_runs.last().attributes == run.attributes;
        }
    }
}

std::pair<qsizetype, qsizetype> AttributedText::paragraphRange(qsizetype start, qsizetype end) const
{
    start = qBound<qsizetype>(0, start, m_text.size());
    end = qBound<qsizetype>(start, end, m_text.size());
    qsizetype paragraphStart = start;
    while (paragraphStart > 0 && !isLineBreakAt(paragraphStart - 1))
        --paragraphStart;
    // Scanning from a range's last character keeps a range ending just after a break from taking
    // in the next paragraph.
    qsizetype paragraphEnd = end > start ? end - 1 : start;
    while (paragraphEnd < m_text.size() && !isLineBreakAt(paragraphEnd))
        ++paragraphEnd;
    // Includes the break, both units of a CR LF pair. Example: in "ab\ncd" the range 1 to 2 gives
    // 0 to 3; an empty range at the end of "a\n" gives 2 to 2.
    paragraphEnd = qMin(m_text.size(), paragraphEnd + lineBreakLength(m_text, paragraphEnd));
    return {paragraphStart, qMax(paragraphEnd, end)};
}

SlideBodyAttributes AttributedText::attributesForReplacement(qsizetype start,
                                                             qsizetype length) const
{
    return attributesForReplacement(start, length, -1);
}

SlideBodyAttributes AttributedText::attributesForReplacement(qsizetype start, qsizetype length,
                                                             qsizetype hint) const
{
    if (m_runs.isEmpty())
        return {};
    start = qBound<qsizetype>(0, start, m_text.size());
    const bool replacesCharacters = length > 0 && start < m_text.size();
    // Example: in "abc", inserting at 2 takes the attributes of 'b', replacing at 2 those of 'c',
    // inserting at 0 those of 'a'; anything starting at the end takes the last character's.
    const qsizetype neighbour = replacesCharacters || start == 0 ? start : start - 1;
    SlideBodyAttributes attributes = m_runs[runIndexAt(neighbour, hint)].attributes;
    // In front of a paragraph's first character the new characters join that
    // paragraph, not the one whose line break stands before them.
    if (start > 0 && start < m_text.size() && isLineBreakAt(start - 1)) {
        const SlideBodyAttributes &paragraph = m_runs[runIndexAt(start, hint)].attributes;
        attributes.alignment = paragraph.alignment;
        attributes.block = paragraph.block;
    }
    return attributes;
}

AttributedText AttributedText::replaced(const QList<TextReplacement> &replacements) const
{
    AttributedText result;
    result.m_text.reserve(m_text.size() + replacements.size() * 4);
    result.m_runs.reserve(m_runs.size() + replacements.size() * 2);
    qsizetype copied = 0;
    qsizetype hint = -1;
    for (const TextReplacement &replacement : replacements) {
        // Clamping to copied makes an unsorted or overlapping replacement start where the previous
        // one ended, so no characters are copied twice.
        const qsizetype start = qBound(copied, replacement.start, m_text.size());
        const qsizetype end = qBound(start, replacement.start + replacement.length, m_text.size());
        result.appendRange(*this, copied, start, hint);
        // The run before the replacement point lies at or before every later lookup, so runIndexAt
        // can walk forward from it.
        if (start > 0)
            hint = runIndexAt(start - 1, hint);
        // Appended through append, so when a replacement removes a line break, the tail copied
        // next continues the paragraph before it with that paragraph's values.
        result.append(replacement.text, attributesForReplacement(start, end - start, hint));
        copied = end;
    }
    result.appendRange(*this, copied, m_text.size(), hint);
    return result;
}

QList<SlideBodyAttributes> AttributedText::attributesInRange(qsizetype start,
                                                             qsizetype length) const
{
    QList<SlideBodyAttributes> result;
    start = qBound<qsizetype>(0, start, m_text.size());
    const qsizetype end = qBound<qsizetype>(start, start + length, m_text.size());
    // An empty range yields no attributes, even inside a run.
    if (start == end)
        return result;
    for (qsizetype i = runIndexAt(start); i < m_runs.size() && m_runs[i].start < end; ++i)
        result.append(m_runs[i].attributes);
    return result;
}

AttributedText AttributedText::slice(qsizetype start, qsizetype length) const
{
    start = qBound<qsizetype>(0, start, m_text.size());
    const qsizetype end = qBound<qsizetype>(start, start + length, m_text.size());
    AttributedText result;
    for (const Run &run : m_runs) {
        const qsizetype from = qMax(run.start, start);
        const qsizetype to = qMin(run.start + run.length, end);
        // appendRun is enough: the source already keeps one alignment and block kind per
        // paragraph, so nothing needs carrying over.
        if (from < to)
            result.appendRun(QStringView(m_text).sliced(from, to - from), run.attributes);
    }
    return result;
}

} // namespace kestova
