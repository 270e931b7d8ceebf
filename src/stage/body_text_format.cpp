/*
 * Converts slide body text between the model's AttributedText and the QTextDocument it is edited
 * in. Attributes are written into Qt formats twice: as Qt's own formatting, which the editor
 * draws, and as private user properties, which bodyAttributes reads back, so a document returns
 * the attributes it was given. Each '\n' of the model is a block break in the document and counts
 * as one character, so text offsets serve directly as document positions. editorForm normalises a
 * body before it is shown; writeChangedParagraphs then rewrites only the paragraphs where a new
 * text differs from the previous one, as one edit block.
 */
#include "body_text_format.h"

#include "model/slide_body_formatting.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kestova {

namespace {

// A property is set only when the model attribute is, so its absence reads back as an unset
// optional.
enum Property {
    fontTraitsProperty = QTextFormat::UserProperty + 1,
    colorProperty,
    alignmentProperty,
    blockKindProperty,
};

enum FontBits { boldBit = 1, italicBit = 2, monospacedBit = 4 };

// Where attributes of `a` and `b` first differ, counted from their starts
// (or, with `fromEnd`, from their ends) over the first `limit` characters.
qsizetype sameAttributes(const AttributedText &a, const AttributedText &b, qsizetype limit,
                         bool fromEnd)
{
    const auto &runsA = a.runs();
    const auto &runsB = b.runs();
    qsizetype i = fromEnd ? runsA.size() - 1 : 0;
    qsizetype j = fromEnd ? runsB.size() - 1 : 0;
    const qsizetype step = fromEnd ? -1 : 1;
    // Offsets counted from the side the walk starts at.
    const auto far = [&](const AttributedText &text, const AttributedText::Run &run) {
        // Walking from the end, a run's far edge is its start, taken as a distance from the text's
        // end.
        return fromEnd ? text.text().size() - run.start : run.start + run.length;
    };
    qsizetype done = 0;
    // The runs are walked in step and done is how far, from the walk's side, both texts agree;
    // whichever run ends at done advances, both when they end together. Example: a bold over 0–3
    // and plain 3–5, b bold 0–2 and plain 2–5: done becomes 2, then bold meets plain and 2 is
    // returned. Only attributes are compared, not characters.
    while (done < limit && i >= 0 && j >= 0 && i < runsA.size() && j < runsB.size()) {
        if (runsA[i].attributes != runsB[j].attributes)
            return done;
        const qsizetype endA = far(a, runsA[i]);
        const qsizetype endB = far(b, runsB[j]);
        done = std::min(endA, endB);
        if (endA == done)
            i += step;
        if (endB == done)
            j += step;
    }
    return std::min(done, limit);
}

SlideBodyAttributes attributesAt(const AttributedText &text, qsizetype pos)
{
    const QList<SlideBodyAttributes> attributes = text.attributesInRange(pos, 1);
    return attributes.isEmpty() ? SlideBodyAttributes{} : attributes.first();
}

// Breaks that end a paragraph of a body but stay inside a block of Qt's
// text engine, which holds one alignment and block kind per block.
bool breaksInsideBlocks(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator;
    });
}

// Gives the text behind such a break the alignment and block kind of the
// line it stands in, so that the text reads back from a document as it was.
AttributedText sameValuesInBlocks(const AttributedText &text)
{
    if (!breaksInsideBlocks(text.text()))
        return text;
    AttributedText result;
    SlideBodyAttributes line;
    for (const AttributedText::Run &run : text.runs()) {
        qsizetype from = run.start;
        const qsizetype end = run.start + run.length;
        // Each run is cut at every '\n', the break staying with the piece before it. A piece that
        // starts a line sets the line's values; later pieces of that line take its alignment and
        // block kind but keep their character attributes.
        while (from < end) {
            const qsizetype lineBreak = text.text().indexOf(u'\n', from);
            const qsizetype to = lineBreak < 0 || lineBreak >= end ? end : lineBreak + 1;
            SlideBodyAttributes attributes = run.attributes;
            if (from == 0 || text.text().at(from - 1) == u'\n') {
                line = attributes;
            } else {
                attributes.alignment = line.alignment;
                attributes.block = line.block;
            }
            result.append(text.text().sliced(from, to - from), attributes);
            from = to;
        }
    }
    return result;
}

} // namespace

AttributedText editorForm(const AttributedText &body)
{
    const QString &text = body.text();
    QList<TextReplacement> breaks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A CR, or a CR LF pair counted as one break, becomes '\n'; i then skips the LF.
        if (c == QLatin1Char('\r')) {
            const qsizetype length =
                i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n') ? 2 : 1;
            breaks.append({i, length, QStringLiteral("\n")});
            i += length - 1;
        } else if (c == QChar::ParagraphSeparator) {
            breaks.append({i, 1, QStringLiteral("\n")});
        }
    }
    const AttributedText unified =
        sameValuesInBlocks(breaks.isEmpty() ? body : body.replaced(breaks));
    return SlideBodyFormattingDefinition{}.constrained(unified).withChangedAttributes(
        [](SlideBodyAttributes &attributes) {
            attributes.inlinePresentationIntent = 0;
            attributes.link.reset();
        });
}

CommonEnds commonEnds(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    CommonEnds ends;
    while (ends.prefix < shorter && a.at(ends.prefix) == b.at(ends.prefix))
        ++ends.prefix;
    // The suffix stops at shorter − prefix, so the two ends never overlap: "abc" and "abxc" give
    // prefix 2 and suffix 1.
    while (ends.suffix < shorter - ends.prefix &&
           a.at(a.size() - 1 - ends.suffix) == b.at(b.size() - 1 - ends.suffix))
        ++ends.suffix;
    return ends;
}

void applyPlainTextDiff(AttributedText &text, const QString &plain)
{
    const QString &a = text.text();
    const auto [p, s] = commonEnds(a, plain);
    // Only the differing middle is replaced, so characters of the common ends keep their
    // attributes, and equal texts change nothing. For "abc" to "abxc" the empty range at 2 is
    // replaced by "x".
    if (p < a.size() - s || p < plain.size() - s)
        text = text.replaced({{p, a.size() - s - p, plain.sliced(p, plain.size() - s - p)}});
}

QTextCharFormat bodyCharFormat(const SlideBodyAttributes &attributes, const QFont &codeFont,
                               const QColor &codeText)
{
    QTextCharFormat format;
    if (const auto &font = attributes.font) {
        // The traits go into the private property as well as Qt's weight and italic, so a font set
        // explicitly to plain still reads back as set.
        format.setProperty(fontTraitsProperty, (font->bold ? boldBit : 0) |
                                                   (font->italic ? italicBit : 0) |
                                                   (font->monospaced ? monospacedBit : 0));
        format.setFontWeight(font->bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(font->italic);
        if (font->monospaced) {
            format.setFontFamilies(codeFont.families());
            format.setFontFixedPitch(true);
            if (codeFont.pixelSize() > 0)
                format.setProperty(QTextFormat::FontPixelSize, codeFont.pixelSize());
        }
    }
    format.setFontUnderline(attributes.underline);
    format.setFontStrikeOut(attributes.strikethrough);
    if (attributes.foregroundColor) {
        format.setProperty(colorProperty, uint(*attributes.foregroundColor));
        format.setForeground(QColor::fromRgb(*attributes.foregroundColor));
    } else if (attributes.block && codeText.isValid()) {
        // Only drawn so: the colour property stays unset.
        format.setForeground(codeText);
    }
    return format;
}

QTextBlockFormat bodyBlockFormat(const SlideBodyAttributes &attributes)
{
    QTextBlockFormat format;
    // Qt always gets an alignment, left for none, while the property records whether the model had
    // one, so unset and leading stay apart on reading back.
    format.setAlignment(qtAlignment(attributes.alignment));
    if (attributes.alignment)
        format.setProperty(alignmentProperty, int(*attributes.alignment));
    if (attributes.block)
        format.setProperty(blockKindProperty, int(*attributes.block));
    return format;
}

SlideBodyAttributes bodyAttributes(const QTextCharFormat &format, const QTextBlockFormat &block)
{
    SlideBodyAttributes attributes;
    if (format.hasProperty(fontTraitsProperty)) {
        const int bits = format.intProperty(fontTraitsProperty);
        attributes.font = SlideBodyFont{(bits & boldBit) != 0, (bits & italicBit) != 0,
                                        (bits & monospacedBit) != 0};
    }
    attributes.underline = format.fontUnderline();
    attributes.strikethrough = format.fontStrikeOut();
    if (format.hasProperty(colorProperty))
        attributes.foregroundColor = QRgb(format.property(colorProperty).toUInt());
    if (block.hasProperty(alignmentProperty))
        attributes.alignment = SlideBodyAlignment(block.intProperty(alignmentProperty));
    if (block.hasProperty(blockKindProperty))
        attributes.block = SlideBodyBlockKind(block.intProperty(blockKindProperty));
    return attributes;
}

Qt::Alignment qtAlignment(std::optional<SlideBodyAlignment> alignment)
{
    switch (alignment.value_or(SlideBodyAlignment::leading)) {
    case SlideBodyAlignment::leading:
        break;
    case SlideBodyAlignment::center:
        return Qt::AlignHCenter;
    case SlideBodyAlignment::trailing:
        return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

AttributedText readBlocks(const QTextBlock &first, const QTextBlock &last)
{
    AttributedText text;
    // Walks from first through last inclusive, or to the document's end when last is never met.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QTextBlockFormat blockFormat = block.blockFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                text.append(fragment.text(), bodyAttributes(fragment.charFormat(), blockFormat));
        }
        // A block's char format is that of the paragraph break in front of it.
        if (block.next().isValid())
            text.append(QStringLiteral("\n"),
                        bodyAttributes(block.next().charFormat(), blockFormat));
        // The break after last is appended before this check, so the text ends in '\n' whenever a
        // block follows last.
        if (block == last)
            break;
    }
    return text;
}

bool isCommandBlock(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(blockKindProperty);
}

void reformatCharacters(QTextDocument *document, qsizetype start, const AttributedText &text,
                        const QFont &codeFont, const QColor &codeText)
{
    QTextCursor cursor(document);
    // One edit block makes this one undo step; positions are run offsets shifted by start, and the
    // characters are left as they are.
    cursor.beginEditBlock();
    for (const AttributedText::Run &run : text.runs()) {
        cursor.setPosition(int(start + run.start));
        cursor.setPosition(int(start + run.start + run.length), QTextCursor::KeepAnchor);
        cursor.setCharFormat(bodyCharFormat(run.attributes, codeFont, codeText));
    }
    cursor.endEditBlock();
}

void writeChangedParagraphs(QTextDocument *document, const AttributedText &previous,
                            const AttributedText &text, const QFont &codeFont,
                            const QColor &codeText)
{
    const QString &a = previous.text();
    const QString &b = text.text();
    const qsizetype shorter = std::min(a.size(), b.size());
    const CommonEnds characters = commonEnds(a, b);
    // The kept prefix must match in both characters and attributes; the suffix is looked for only
    // in what the prefix leaves of the shorter text, so the two do not overlap.
    const qsizetype prefix =
        std::min(characters.prefix, sameAttributes(previous, text, shorter, false));
    const qsizetype suffix =
        std::min(characters.suffix, sameAttributes(previous, text, shorter - prefix, true));
    // Equal texts with equal attributes leave the document untouched.
    if (prefix == a.size() && prefix == b.size())
        return;

    // Whole paragraphs: from the start of the first changed one to the break
    // that ends the last.
    const qsizetype start = prefix == 0 ? 0 : b.lastIndexOf(QLatin1Char('\n'), prefix - 1) + 1;
    // Example: previous "one\ntwo\nthree" and new "one\ntwX\nthree" give prefix 6, suffix 6, start
    // 4, lastChanged 6, newEnd 8 and oldEnd 8, so "two\n" is replaced by "twX\n". oldEnd keeps
    // newEnd's distance from the end, which holds because both texts share the suffix.
    const qsizetype lastChanged = std::max(start, b.size() - suffix - 1);
    const qsizetype lineEnd = b.indexOf(QLatin1Char('\n'), lastChanged);
    const qsizetype newEnd = lineEnd < 0 ? b.size() : lineEnd + 1;
    const qsizetype oldEnd = std::clamp<qsizetype>(newEnd - b.size() + a.size(), start, a.size());

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(int(start));
    cursor.setPosition(int(oldEnd), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const AttributedText segment = text.slice(start, newEnd - start);
    for (const AttributedText::Run &run : segment.runs()) {
        const QTextCharFormat format = bodyCharFormat(run.attributes, codeFont, codeText);
        const QStringView characters = QStringView(segment.text()).sliced(run.start, run.length);
        qsizetype from = 0;
        // Each run's text is cut at '\n'; pieces are inserted with the run's character format, and
        // each break becomes a new block with the run's block format and that character format,
        // the break format readBlocks reads back. Empty pieces insert nothing.
        while (from <= characters.size()) {
            const qsizetype lineBreak = characters.indexOf(QLatin1Char('\n'), from);
            const qsizetype to = lineBreak < 0 ? characters.size() : lineBreak;
            if (to > from)
                cursor.insertText(characters.sliced(from, to - from).toString(), format);
            if (lineBreak < 0)
                break;
            cursor.insertBlock(bodyBlockFormat(run.attributes), format);
            from = lineBreak + 1;
        }
    }
    // Every paragraph written, and the one behind them, takes its own values.
    QTextBlock block = document->findBlock(int(start));
    // insertBlock gives a new block the values of the break in front of it, not of its own
    // paragraph, so each block from start through the one at newEnd is reset from the attributes
    // at its first position, the defaults when that is the text's end. At the document's last
    // block pos goes past newEnd and the walk stops.
    for (qsizetype pos = start; block.isValid() && pos <= newEnd; block = block.next()) {
        QTextCursor(block).setBlockFormat(bodyBlockFormat(attributesAt(text, pos)));
        pos = block.next().isValid() ? block.next().position() : newEnd + 1;
    }
    cursor.endEditBlock();
}

} // namespace kestova
