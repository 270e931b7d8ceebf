#pragma once

#include "enum_names.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <iterator>
#include <optional>
#include <utility>

namespace kestova {

enum class SlideBodyAlignment { leading, center, trailing };
enum class SlideBodyBlockKind { command };

template <> struct EnumNames<SlideBodyAlignment>
{
    static constexpr std::array<std::u16string_view, 3> names{u"leading", u"center", u"trailing"};
};
template <> struct EnumNames<SlideBodyBlockKind>
{
    static constexpr std::array<std::u16string_view, 1> names{u"command"};
};

// The character style of a run as traits over the theme's base font. A body
// keeps at most bold and italic on ordinary paragraphs and monospaced alone on
// command paragraphs (see NormalizeFonts); other combinations only come in from
// outside and are normalised by the editor.
struct SlideBodyFont
{
    bool bold = false;
    bool italic = false;
    bool monospaced = false;

    bool operator==(const SlideBodyFont &) const = default;
};

// Bits of the inline presentation intent that old bodies carry.
namespace InlinePresentationIntent {
constexpr quint64 emphasized = 1;
constexpr quint64 stronglyEmphasized = 2;
constexpr quint64 strikethrough = 32;
} // namespace InlinePresentationIntent

// Everything one run of a slide body may carry. Alignment and block kind are
// paragraph-bounded: AttributedText keeps one value of each per paragraph.
struct SlideBodyAttributes
{
    std::optional<SlideBodyFont> font;
    bool underline = false;
    bool strikethrough = false;
    std::optional<QRgb> foregroundColor; // opaque RGB
    std::optional<SlideBodyAlignment> alignment;
    std::optional<SlideBodyBlockKind> block;
    // Carried only by bodies of old packages, until they are cleaned up.
    quint64 inlinePresentationIntent = 0;
    std::optional<QString> link;

    bool operator==(const SlideBodyAttributes &) const = default;
};

// Length of the line break at `pos` in code units (2 for a carriage return and
// line feed pair), or 0 when no line break starts there.
qsizetype lineBreakLength(QStringView text, qsizetype pos);

// Plain characters put in place of `length` characters at `start`.
struct TextReplacement
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;

    bool operator==(const TextReplacement &) const = default;
};

// Rich text: characters divided into runs of attributes. Adjacent runs with
// equal attributes are always merged and no run is empty, so two texts are
// equal exactly when they hold the same characters with the same attributes
// on the same ranges.
class AttributedText
{
public:
    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        SlideBodyAttributes attributes;

        bool operator==(const Run &) const = default;
    };

    AttributedText() = default;
    // Plain text without attributes.
    explicit AttributedText(const QString &text);

    // Appends text with the given attributes. Text that continues the last,
    // unfinished paragraph takes that paragraph's alignment and block kind:
    // a paragraph's values are those of its first run.
    void append(const QString &text, const SlideBodyAttributes &attributes = {});
    void append(const AttributedText &other);

    // The same characters with the attributes of every run changed by `change`,
    // a callable taking SlideBodyAttributes&.
    template <typename Change> AttributedText withChangedAttributes(Change change) const
    {
        AttributedText result;
        for (const Run &run : m_runs) {
            SlideBodyAttributes attributes = run.attributes;
            change(attributes);
            result.appendText(QStringView(m_text).sliced(run.start, run.length), attributes);
        }
        return result;
    }

    // The same characters with `change` applied to the attributes of the
    // characters from `start`, `length` code units long. Alignment and block
    // kind cover whole paragraphs, so the paragraphs the range touches take
    // the values `change` gives them; an empty range changes only those of the
    // paragraph holding it, when that paragraph has characters.
    template <typename Change>
    AttributedText withChangedAttributes(qsizetype start, qsizetype length, Change change) const
    {
        start = qBound<qsizetype>(0, start, m_text.size());
        const qsizetype end = qBound<qsizetype>(start, start + length, m_text.size());
        const auto [paragraphStart, paragraphEnd] = paragraphRange(start, end);
        AttributedText result;
        for (const Run &run : m_runs) {
            const qsizetype runEnd = run.start + run.length;
            const auto cut = [&](qsizetype pos) { return qBound(run.start, pos, runEnd); };
            const qsizetype cuts[] = {run.start, cut(paragraphStart), cut(start),
                                      cut(end),  cut(paragraphEnd),   runEnd};
            for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
                const qsizetype from = cuts[i];
                const qsizetype to = cuts[i + 1];
                if (from >= to)
                    continue;
                SlideBodyAttributes attributes = run.attributes;
                if (from >= start && to <= end) {
                    change(attributes);
                } else if (from >= paragraphStart && to <= paragraphEnd) {
                    SlideBodyAttributes changed = attributes;
                    change(changed);
                    attributes.alignment = changed.alignment;
                    attributes.block = changed.block;
                }
                result.appendText(QStringView(m_text).sliced(from, to - from), attributes);
            }
        }
        return result;
    }

    // The start and end of the paragraphs (each up to and including its line
    // break) holding the characters from `start` to `end`; for an empty range,
    // the paragraph holding that position, empty when it has no characters.
    std::pair<qsizetype, qsizetype> paragraphRange(qsizetype start, qsizetype end) const;

    // The characters from `start`, `length` code units long, with their attributes.
    AttributedText slice(qsizetype start, qsizetype length) const;

    // The attributes that characters put in place of `length` characters at
    // `start` receive: those of the first replaced character; when nothing is
    // replaced, those of the character before, at the very start those of
    // the character after. Alignment and block kind are always those of the
    // paragraph the characters land in.
    SlideBodyAttributes attributesForReplacement(qsizetype start, qsizetype length) const;

    // The text with each replacement made, every one by the rule above and
    // with offsets of this text. Replacements come in ascending order without
    // overlap; offsets are clamped into the text.
    AttributedText replaced(const QList<TextReplacement> &replacements) const;

    // The attributes of each run that overlaps the characters from `start`,
    // `length` code units long, in order.
    QList<SlideBodyAttributes> attributesInRange(qsizetype start, qsizetype length) const;

    const QString &text() const { return m_text; }
    const QList<Run> &runs() const { return m_runs; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // True when no run carries any attribute.
    bool isPlain() const;

    bool operator==(const AttributedText &) const = default;

private:
    // append() without a copy of the characters.
    void appendText(QStringView text, const SlideBodyAttributes &attributes);
    void appendRun(QStringView text, const SlideBodyAttributes &attributes);
    // Appends the characters of `source` from `start` to `end` with their
    // attributes; `hint` as for runIndexAt.
    void appendRange(const AttributedText &source, qsizetype start, qsizetype end, qsizetype hint);
    // The index of the run holding the character at `pos` (inside the text).
    // A `hint` is a run at or before it, from which a pass in ascending order
    // walks on instead of searching.
    qsizetype runIndexAt(qsizetype pos, qsizetype hint = -1) const;
    SlideBodyAttributes attributesForReplacement(qsizetype start, qsizetype length,
                                                 qsizetype hint) const;
    bool isLineBreakAt(qsizetype pos) const;

    QString m_text;
    QList<Run> m_runs;
};

} // namespace kestova
