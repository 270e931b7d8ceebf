#pragma once

#include "enum_names.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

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
            result.append(m_text.sliced(run.start, run.length), attributes);
        }
        return result;
    }

    // The characters from `start`, `length` code units long, with their attributes.
    AttributedText slice(qsizetype start, qsizetype length) const;

    const QString &text() const { return m_text; }
    const QList<Run> &runs() const { return m_runs; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // True when no run carries any attribute.
    bool isPlain() const;

    bool operator==(const AttributedText &) const = default;

private:
    void appendRun(QStringView text, const SlideBodyAttributes &attributes);

    QString m_text;
    QList<Run> m_runs;
};

} // namespace kestova
