#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace kestova {

// Lists in a slide body are plain text: leading tabs give an item's depth, a
// marker follows them. These are the one definition of the marker forms that
// both the format bar's list buttons and the typing rules use. Offsets are
// UTF-16 code units; lines are cut at U+000A only.

// The bullet marker: a bullet and a space.
inline constexpr QStringView bulletMarker = u"\u2022 ";

// The numbered marker as written for item `number`: its decimal digits, ". ".
QString numberedMarker(qint64 number);

// True when a cut at `pos` keeps every user-perceived character (grapheme
// cluster) of `text` whole. The ends of the text are boundaries.
bool isGraphemeBoundary(QStringView text, qsizetype pos);

// The code point at `pos` (a lone surrogate stands for itself) and its length
// in code units.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype pos);

// The offset at which the line holding `pos` starts: behind the last U+000A
// before it, or 0.
qsizetype lineStartBefore(QStringView text, qsizetype pos);

// The nearest grapheme cluster boundary at or before `pos` (clamped into the
// text).
qsizetype graphemeBoundaryAtOrBefore(QStringView text, qsizetype pos);

// The number of tab characters at the start of a line; spaces do not count.
qsizetype leadingTabCount(QStringView line);

// True when `text` begins with the bullet marker as two whole characters.
bool startsWithBulletMarker(QStringView text);

// Length of the recognised numbered marker at the start of `text`: one or
// more decimal digits of any script, a full stop and one white-space
// character, as "^\d+\.\s" matches with Unicode properties; 0 when there is
// none or it would end inside a character.
qsizetype numberedMarkerLength(QStringView text);

enum class ListItemKind { none, bullet, numbered };

// What a line is: behind its leading tabs a bullet marker, else a recognised
// numbered marker, else no list item.
ListItemKind listItemKind(QStringView line);

// The number of characters taken by all markers that follow each other
// directly behind the line's leading tabs.
qsizetype listMarkerLength(QStringView line);

// The text cut at every U+000A, empty pieces kept: an empty text is one empty
// line and a text ending with a line break has an empty last line.
QList<QStringView> bodyListLines(QStringView text);

// The offset at which line `index` starts: the lengths of the lines before it
// plus one line break each.
qsizetype lineStartOffset(const QList<QStringView> &lines, qsizetype index);

// The first and last line touched by the offsets lower and upper; a range
// that ends just behind a line break takes the line that follows it too.
struct LineRange
{
    qsizetype first = 0;
    qsizetype last = 0;

    bool operator==(const LineRange &) const = default;
};
LineRange selectedLineRange(QStringView plain, qsizetype lower, qsizetype upper);

// Where `offset` lands after each line's prefix changed in length by
// `edits[i]` (one entry per line of `lines`, the text before the change). An
// offset inside a line's tabs or old markers keeps its place; one behind them
// moves with its line; later lines move by the sum of the changes above them.
qsizetype mapOffsetAcrossLineEdits(qsizetype offset, const QList<QStringView> &lines,
                                   const QList<qsizetype> &edits);

} // namespace kestova
