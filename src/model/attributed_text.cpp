#include "attributed_text.h"

#include <algorithm>

namespace kestova {

qsizetype lineBreakLength(QStringView text, qsizetype pos)
{
    if (pos < 0 || pos >= text.size())
        return 0;
    switch (text[pos].unicode()) {
    case 0x000D:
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
    const SlideBodyAttributes none;
    for (const Run &run : m_runs) {
        if (run.attributes != none)
            return false;
    }
    return true;
}

void AttributedText::append(const QString &text, const SlideBodyAttributes &attributes)
{
    const QStringView view(text);
    // The part up to the first paragraph end continues the last paragraph when
    // that one is unfinished, or when it completes a carriage return and line
    // feed pair split between the two texts.
    const bool lastParagraphOpen =
        !m_text.isEmpty() && lineBreakLength(m_text, m_text.size() - 1) == 0;
    const bool completesPair = m_text.endsWith(u'\r') && view.startsWith(u'\n');
    qsizetype pos = 0;
    if (completesPair) {
        pos = 1;
    } else if (lastParagraphOpen) {
        while (pos < view.size()) {
            const qsizetype breakLength = lineBreakLength(view, pos);
            pos += qMax<qsizetype>(breakLength, 1);
            if (breakLength > 0)
                break;
        }
    }
    if (pos > 0) {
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
    if (text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes) {
        m_runs.last().length += text.size();
    } else {
        m_runs.append(Run{m_text.size(), text.size(), attributes});
    }
    m_text.append(text);
}

qsizetype AttributedText::runIndexAt(qsizetype pos) const
{
    const auto after = std::upper_bound(m_runs.cbegin(), m_runs.cend(), pos,
                                        [](qsizetype p, const Run &run) { return p < run.start; });
    return std::distance(m_runs.cbegin(), after) - 1;
}

bool AttributedText::isLineBreakAt(qsizetype pos) const
{
    return lineBreakLength(m_text, pos) > 0;
}

void AttributedText::appendRange(const AttributedText &source, qsizetype start, qsizetype end)
{
    if (start >= end)
        return;
    for (qsizetype i = source.runIndexAt(start); i < source.m_runs.size(); ++i) {
        const Run &run = source.m_runs[i];
        if (run.start >= end)
            break;
        const qsizetype from = qMax(run.start, start);
        const qsizetype to = qMin(run.start + run.length, end);
        append(source.m_text.sliced(from, to - from), run.attributes);
    }
}

std::pair<qsizetype, qsizetype> AttributedText::paragraphRange(qsizetype start, qsizetype end) const
{
    start = qBound<qsizetype>(0, start, m_text.size());
    end = qBound<qsizetype>(start, end, m_text.size());
    qsizetype paragraphStart = start;
    while (paragraphStart > 0 && !isLineBreakAt(paragraphStart - 1))
        --paragraphStart;
    qsizetype paragraphEnd = end > start ? end - 1 : start;
    while (paragraphEnd < m_text.size() && !isLineBreakAt(paragraphEnd))
        ++paragraphEnd;
    paragraphEnd = qMin(m_text.size(), paragraphEnd + lineBreakLength(m_text, paragraphEnd));
    return {paragraphStart, qMax(paragraphEnd, end)};
}

SlideBodyAttributes AttributedText::attributesForReplacement(qsizetype start,
                                                             qsizetype length) const
{
    if (m_runs.isEmpty())
        return {};
    start = qBound<qsizetype>(0, start, m_text.size());
    const bool replacesCharacters = length > 0 && start < m_text.size();
    const qsizetype neighbour = replacesCharacters || start == 0 ? start : start - 1;
    SlideBodyAttributes attributes = m_runs[runIndexAt(neighbour)].attributes;
    // In front of a paragraph's first character the new characters join that
    // paragraph, not the one whose line break stands before them.
    if (start > 0 && start < m_text.size() && isLineBreakAt(start - 1)) {
        const SlideBodyAttributes &paragraph = m_runs[runIndexAt(start)].attributes;
        attributes.alignment = paragraph.alignment;
        attributes.block = paragraph.block;
    }
    return attributes;
}

AttributedText AttributedText::replaced(const QList<TextReplacement> &replacements) const
{
    AttributedText result;
    qsizetype copied = 0;
    for (const TextReplacement &replacement : replacements) {
        const qsizetype start = qBound(copied, replacement.start, m_text.size());
        const qsizetype end = qBound(start, replacement.start + replacement.length, m_text.size());
        result.appendRange(*this, copied, start);
        result.append(replacement.text, attributesForReplacement(start, end - start));
        copied = end;
    }
    result.appendRange(*this, copied, m_text.size());
    return result;
}

QList<SlideBodyAttributes> AttributedText::attributesInRange(qsizetype start,
                                                             qsizetype length) const
{
    QList<SlideBodyAttributes> result;
    start = qBound<qsizetype>(0, start, m_text.size());
    const qsizetype end = qBound<qsizetype>(start, start + length, m_text.size());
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
        if (from < to)
            result.appendRun(QStringView(m_text).sliced(from, to - from), run.attributes);
    }
    return result;
}

} // namespace kestova
