/*
 * Works out list edits from the plain text before and after one change, returning the rewritten
 * text and its caret. continueList finds the first difference and tries autoBullet on that line
 * first. It then tries a line break typed beside the caret through continueListAtNewline, and
 * otherwise reads a single inserted break from the texts alone. Both continuation paths end in
 * applyItemRule, which either removes an empty item or inserts the next marker.
 * indentListItemOnTab finds a typed tab and moves it to the line start, and the doubled-marker
 * functions scan one line, or each line in turn, for a run of markers.
 */
#include "list_typing_rules.h"

#include "body_list_forms.h"

#include <limits>

namespace kestova {

namespace {

// The end of the line holding `pos`: the next line break at or after it, or
// the end of the text.
qsizetype lineEndFrom(QStringView text, qsizetype pos)
{
    const qsizetype end = text.indexOf(u'\n', pos);
    return end < 0 ? text.size() : end;
}

// The marker text with full stops, spaces and tabs taken off both ends, read
// as a decimal number; 0 when it does not read (other scripts, overflow).
qint64 itemNumber(QStringView marker)
{
    const auto trimmed = [](QChar c) { return c == u'.' || c == u' ' || c == u'\t'; };
    qsizetype from = 0;
    qsizetype to = marker.size();
    while (from < to && trimmed(marker[from]))
        ++from;
    while (to > from && trimmed(marker[to - 1]))
        --to;
    bool ok = false;
    // For example " 12. " trims to "12" and gives 12; a marker that trims to nothing fails to read
    // and gives 0.
    const qint64 number = marker.sliced(from, to - from).toLongLong(&ok, 10);
    return ok ? number : 0;
}

// True when newText is oldText with `character` added at pos as a character of its own: one unit
// longer, equal before pos and after it, with grapheme boundaries on both sides. For old "ab" and
// new "a\tb" only pos 1 passes.
bool holdsInsertedCharacter(QStringView oldText, QStringView newText, qsizetype pos,
                            QChar character)
{
    return newText.size() == oldText.size() + 1 && pos >= 0 && pos < newText.size() &&
           newText[pos] == character && isGraphemeBoundary(newText, pos) &&
           isGraphemeBoundary(newText, pos + 1) && newText.first(pos) == oldText.first(pos) &&
           newText.sliced(pos + 1) == oldText.sliced(pos);
}

// Return on the line lineStart..lineEnd: an empty item is removed up to
// `removalEnd`; any other item gets its successor inserted at `insertAt`.
std::optional<ListRewrite> applyItemRule(const QString &text, qsizetype lineStart,
                                         qsizetype lineEnd, qsizetype insertAt,
                                         qsizetype removalEnd)
{
    // The line without its break; the tabs before the marker are kept apart so that a new item can
    // repeat them.
    const QStringView line = QStringView(text).sliced(lineStart, lineEnd - lineStart);
    const qsizetype tabs = leadingTabCount(line);
    const QStringView body = line.sliced(tabs);
    const bool empty = isEmptyListItem(line);
    QString marker;
    if (startsWithBulletMarker(body)) {
        marker = bulletMarker.toString();
    } else if (const qsizetype length = numberedMarkerLength(body); length > 0) {
        const qint64 number = itemNumber(body.first(length));
        // The largest number has no successor: Return then stays as typed.
        if (!empty && number == std::numeric_limits<qint64>::max())
            return std::nullopt;
        // itemNumber gives 0 for a marker it cannot read, so such an item is followed by number 1,
        // while item 3 is followed by 4.
        marker = numberedMarker(number + 1);
    } else {
        return std::nullopt;
    }
    QString result = text;
    if (empty) {
        // Callers put removalEnd just past the typed break, so the empty line and that break both
        // go and the caret lands where the line began.
        result.remove(lineStart, removalEnd - lineStart);
        return ListRewrite{result, lineStart};
    }
    // The successor repeats the item's leading tabs, so it stays at the same depth, and the caret
    // goes right after its marker.
    const QString inserted = line.first(tabs).toString() + marker;
    result.insert(insertAt, inserted);
    return ListRewrite{result, insertAt + inserted.size()};
}

} // namespace

bool isEmptyListItem(QStringView line)
{
    const QStringView body = line.sliced(leadingTabCount(line));
    // Empty means the marker and nothing after it, not even another space.
    if (startsWithBulletMarker(body))
        return body.size() == bulletMarker.size();
    const qsizetype marker = numberedMarkerLength(body);
    return marker > 0 && body.size() == marker;
}

std::optional<qsizetype> firstDifferenceIndex(QStringView oldText, QStringView newText)
{
    const qsizetype common = qMin(oldText.size(), newText.size());
    qsizetype index = 0;
    while (index < common && oldText[index] == newText[index])
        ++index;
    // A difference inside a character is one at the character's start.
    qsizetype start = index;
    while (start > 0 && !(isGraphemeBoundary(oldText, start) && isGraphemeBoundary(newText, start)))
        --start;
    // Nothing is returned only when the scan reached the end of the new text without backing up,
    // so new equals old or is a prefix of it. For old "abc" and new "ab" the scan stops at 2, the
    // size, so nothing; for old "ab" and new "abc" it gives 2.
    if (start == index && index == newText.size())
        return std::nullopt;
    return start;
}

std::optional<qsizetype> insertedCharacterIndex(QStringView oldText, QStringView newText,
                                                std::optional<qsizetype> caret, QChar character)
{
    if (caret) {
        // The caret usually sits just after a typed character, so caret minus one comes first.
        // When the character repeats its neighbour several positions pass the check, and the first
        // difference would only give the earliest of them.
        for (const qsizetype candidate : {*caret - 1, *caret}) {
            if (holdsInsertedCharacter(oldText, newText, candidate, character))
                return candidate;
        }
    }
    const auto difference = firstDifferenceIndex(oldText, newText);
    if (difference && holdsInsertedCharacter(oldText, newText, *difference, character))
        return difference;
    return std::nullopt;
}

std::optional<qsizetype> insertedNewlineIndex(QStringView oldText, QStringView newText,
                                              qsizetype caret)
{
    // There is no fallback to the first difference here; continueList reads that case from the
    // texts itself.
    for (const qsizetype candidate : {caret - 1, caret}) {
        if (holdsInsertedCharacter(oldText, newText, candidate, u'\n'))
            return candidate;
    }
    return std::nullopt;
}

std::optional<ListRewrite> autoBullet(const QString &newText, qsizetype difference)
{
    const QStringView text(newText);
    // Clamped so that a difference at or past the end still names a line of the new text.
    const qsizetype lineStart =
        lineStartBefore(text, qBound<qsizetype>(0, difference, text.size()));
    const qsizetype pos = lineStart + leadingTabCount(text.sliced(lineStart));
    // The trigger is checked whatever the change was, so any edit on a line that still starts with
    // "- " or "* " after its tabs converts it.
    for (const QStringView trigger : {QStringView(u"- "), QStringView(u"* ")}) {
        // The trigger's space must end a grapheme, so a space joined to a following combining mark
        // is not read as a trigger.
        if (!text.sliced(pos).startsWith(trigger) ||
            !isGraphemeBoundary(text, pos + trigger.size()))
            continue;
        // An item that already has a marker behind the trigger is left alone,
        // looking on into the following lines when this one ends there.
        const QStringView rest = text.sliced(pos + trigger.size());
        const QStringView restBody = rest.sliced(leadingTabCount(rest));
        if (startsWithBulletMarker(restBody) || numberedMarkerLength(restBody) > 0)
            continue;
        QString result = newText;
        // Only the trigger's two characters are replaced; the caret goes just past the bullet
        // marker, wherever on the line the change was.
        result.replace(pos, trigger.size(), bulletMarker.toString());
        return ListRewrite{result, pos + bulletMarker.size()};
    }
    return std::nullopt;
}

std::optional<ListRewrite> continueListAtNewline(const QString &newText, qsizetype newline)
{
    if (newline < 0 || newline >= newText.size())
        return std::nullopt;
    const qsizetype after = newline + 1;
    // Return typed in front of other text of the line splits it; a split is
    // never continued.
    if (after < newText.size() && newText[after] != u'\n')
        return std::nullopt;
    const qsizetype lineStart = lineStartBefore(newText, newline);
    // The item is the line ending at the typed break; its successor goes right after the break,
    // and an empty item is removed through it.
    return applyItemRule(newText, lineStart, newline, after, after);
}

std::optional<ListRewrite> continueList(const QString &oldText, const QString &newText,
                                        const CaretOffsetQuery &caret)
{
    if (oldText == newText)
        return std::nullopt;
    const auto difference = firstDifferenceIndex(oldText, newText);
    if (!difference)
        return std::nullopt;
    // A bullet conversion wins over continuation for the same change.
    if (auto bullet = autoBullet(newText, *difference))
        return bullet;
    if (newText.size() == oldText.size() + 1) {
        if (const auto caretOffset = caret()) {
            if (const auto newline = insertedNewlineIndex(oldText, newText, *caretOffset))
                return continueListAtNewline(newText, *newline);
        }
    }
    // Without a caret next to a typed line break, decide from the texts alone.
    const qsizetype d = *difference;
    // From here the first difference must itself be a line break.
    if (d >= newText.size() || newText[d] != u'\n')
        return std::nullopt;
    // When several breaks stand together the typed one cannot be told apart, so runStart goes back
    // to the first of them, right behind the item's line.
    qsizetype runStart = d;
    while (runStart > 0 && newText[runStart - 1] == u'\n')
        --runStart;
    // A lone break with old text still at d was typed in front of that text, a split; one at the
    // end of the old text was appended.
    if (runStart == d && d < oldText.size())
        return std::nullopt;
    // The rest must match exactly, so that the change was one break inserted at d and nothing
    // else.
    if (QStringView(oldText).sliced(d) != QStringView(newText).sliced(d + 1))
        return std::nullopt;
    // A break added after breaks at the very end was typed on an empty line below the item. For
    // old "1. a\n" and new "1. a\n\n", d is 5, runStart 4 and d the last offset, so nothing
    // changes.
    if (runStart < d && d == newText.size() - 1)
        return std::nullopt;
    const qsizetype lineStart = lineStartBefore(newText, runStart);
    // In a run the successor goes at d and removal runs through the run's first break. A lone
    // break at the end puts the successor after it, at d + 1. For old "1. a\nb" and new "1.
    // a\n\nb", d is 5 and runStart 4, so the new item goes in at 5, between the two breaks.
    return applyItemRule(newText, lineStart, runStart, runStart == d ? d + 1 : d, runStart + 1);
}

std::optional<ListRewrite> indentListItemOnTab(const QString &oldText, const QString &newText,
                                               const CaretOffsetQuery &caret)
{
    if (newText.size() != oldText.size() + 1)
        return std::nullopt;
    // Without a caret only the first difference is tried.
    const auto tab = insertedCharacterIndex(oldText, newText, caret(), u'\t');
    if (!tab)
        return std::nullopt;
    const QStringView text(newText);
    const qsizetype lineStart = lineStartBefore(text, *tab);
    const qsizetype lineEnd = lineEndFrom(text, *tab);
    // The line as it was before the tab, rebuilt by leaving the tab out, so the item is judged by
    // its own text.
    QString lineBefore = text.sliced(lineStart, *tab - lineStart).toString();
    lineBefore.append(text.sliced(*tab + 1, lineEnd - *tab - 1));
    // A tab typed among or right behind the leading tabs stays where it was typed.
    if (leadingTabCount(lineBefore) >= *tab - lineStart)
        return std::nullopt;
    if (listItemKind(lineBefore) == ListItemKind::none)
        return std::nullopt;
    QString result = newText;
    // The tab moves to the line start and the text between shifts right by one, so the caret at
    // tab + 1 stays just before the character that followed the tab. For "1. ab" with a tab typed
    // at 3, the result is "\t1. ab" with the caret at 4, before 'a'.
    result.remove(*tab, 1);
    result.insert(lineStart, u'\t');
    return ListRewrite{result, *tab + 1};
}

std::optional<DoubledMarkerRange> doubledMarkerRange(QStringView line)
{
    // Markers are read from after the leading tabs and must follow each other with nothing
    // between.
    qsizetype pos = leadingTabCount(line);
    std::optional<DoubledMarkerRange> range;
    int markers = 0;
    while (pos < line.size()) {
        qsizetype end = -1;
        if (startsWithBulletMarker(line.sliced(pos))) {
            end = pos + bulletMarker.size();
        } else {
            // Any numeric character counts here, and exactly one space must
            // follow the full stop.
            qsizetype digitsEnd = pos;
            while (digitsEnd < line.size()) {
                // Whole code points are read and their unit length added, so a digit stored as a
                // surrogate pair advances by two.
                const auto [c, length] = codePointAt(line, digitsEnd);
                if (!QChar::isNumber(c))
                    break;
                digitsEnd += length;
            }
            // Both the full stop and the space must exist, and the space must not join what
            // follows into one character.
            if (digitsEnd > pos && digitsEnd + 1 < line.size() && line[digitsEnd] == u'.' &&
                line[digitsEnd + 1] == u' ' && isGraphemeBoundary(line, digitsEnd + 2))
                end = digitsEnd + 2;
        }
        if (end < 0)
            break;
        // The first marker's end fixes `from` and each later marker moves `to`. For "1. 2. x" the
        // ends are 3 and 6, so deleting 3..6 leaves "1. x".
        if (markers++ == 0)
            range = DoubledMarkerRange{end, end};
        range->to = end;
        pos = end;
    }
    if (markers < 2)
        return std::nullopt;
    return range;
}

std::optional<DoubledMarkerRange> firstDoubledMarkerRange(QStringView text)
{
    // Lines are split on '\n' only, and each line's range is shifted by its start. An empty text
    // is checked as one empty line.
    qsizetype start = 0;
    while (true) {
        const qsizetype end = lineEndFrom(text, start);
        if (auto range = doubledMarkerRange(text.sliced(start, end - start)))
            return DoubledMarkerRange{range->from + start, range->to + start};
        if (end == text.size())
            return std::nullopt;
        start = end + 1;
    }
}

std::optional<DoubledMarkerRange> doubledMarkerRangeAtCaret(QStringView text, qsizetype caret)
{
    // The caret may equal the text's size, the end of the last line.
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    const qsizetype start = lineStartBefore(text, caret);
    const qsizetype end = lineEndFrom(text, caret);
    const auto range = doubledMarkerRange(text.sliced(start, end - start));
    if (!range)
        return std::nullopt;
    return DoubledMarkerRange{range->from + start, range->to + start};
}

} // namespace kestova
