#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kestova {

// Rules that make lists behave while a body is typed: "- " or "* " at the
// start of a line becomes a bullet, Return continues or ends an item, Tab in
// an item indents it, a second marker typed behind the first is taken out.
// Each is a pure function of the plain text before and after one change;
// offsets are UTF-16 code units and never fall inside a character.

// A new plain text and the caret offset the editor must take with it.
struct ListRewrite
{
    QString text;
    qsizetype caret = 0;

    bool operator==(const ListRewrite &) const = default;
};

// The characters to delete, from..to, so that only the first of several
// markers in a row remains.
struct DoubledMarkerRange
{
    qsizetype from = 0;
    qsizetype to = 0;

    bool operator==(const DoubledMarkerRange &) const = default;
};

// Asked for the caret offset in the new text only when a rule needs it; may
// have none when the editor's selection holds no position.
using CaretOffsetQuery = std::function<std::optional<qsizetype>()>;

// Where the new text first differs from the old one; nothing when the new text
// ran out first or both are equal.
std::optional<qsizetype> firstDifferenceIndex(QStringView oldText, QStringView newText);

// Where `character` was inserted: tried at the caret minus one, at the caret,
// then at the first difference.
std::optional<qsizetype> insertedCharacterIndex(QStringView oldText, QStringView newText,
                                                std::optional<qsizetype> caret, QChar character);

// Where a line break was typed next to the caret.
std::optional<qsizetype> insertedNewlineIndex(QStringView oldText, QStringView newText,
                                              qsizetype caret);

// "- " or "* " at the start of the line of `difference` becomes a bullet.
std::optional<ListRewrite> autoBullet(const QString &newText, qsizetype difference);

// A line that is a list item holding nothing but its marker: Return at its
// end ends the list.
bool isEmptyListItem(QStringView line);

// Return typed at the end of an item at `newline`: the next item, or the end
// of the list when the item was empty.
std::optional<ListRewrite> continueListAtNewline(const QString &newText, qsizetype newline);

// The bullet and continuation rules for one change.
std::optional<ListRewrite> continueList(const QString &oldText, const QString &newText,
                                        const CaretOffsetQuery &caret);

// A tab typed inside an item indents the whole item instead.
std::optional<ListRewrite> indentListItemOnTab(const QString &oldText, const QString &newText,
                                               const CaretOffsetQuery &caret);

// The doubled markers of one line, offsets within the line.
std::optional<DoubledMarkerRange> doubledMarkerRange(QStringView line);
// The doubled markers of the first line that has them, in text offsets.
std::optional<DoubledMarkerRange> firstDoubledMarkerRange(QStringView text);
// The doubled markers of the line holding the caret, in text offsets.
std::optional<DoubledMarkerRange> doubledMarkerRangeAtCaret(QStringView text, qsizetype caret);

} // namespace kestova
