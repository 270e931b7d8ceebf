/*
 * Formatting commands for an editable slide body, with queries that read the attributes at the
 * selection to tell which font traits, line styles, block kind and alignment are on. Attribute
 * commands go through transformAttributes, which changes the selected runs, or at a caret the
 * typing attributes and the caret's paragraph, then constrains fonts by the formatting definition
 * and stores selection and text. List and indent commands work on the body's plain lines instead,
 * editing markers and tabs as plain replacements. They then queue the selection, mapped across
 * those edits, to be set once the event loop runs again.
 */
#include "body_formatting_operations.h"

#include "body_list_forms.h"
#include "slide_body_formatting.h"

#include <QTimer>

#include <functional>

namespace kestova {

namespace {

// hasTrait recognises only these exact fonts, so a font with monospaced set has neither trait.
constexpr SlideBodyFont defaultBold{.bold = true};
constexpr SlideBodyFont defaultItalic{.italic = true};
constexpr SlideBodyFont defaultBoldItalic{.bold = true, .italic = true};

bool hasTrait(const std::optional<SlideBodyFont> &font, FontTrait trait)
{
    if (!font)
        return false;
    // Example: {bold, italic} has both traits, {bold} only bold, {bold, monospaced} neither.
    return *font == defaultBoldItalic ||
           *font == (trait == FontTrait::bold ? defaultBold : defaultItalic);
}

bool &lineStyle(SlideBodyAttributes &attributes, LineStyleKey key)
{
    // Returns a reference so toggleLineStyle can flip the field in place.
    return key == LineStyleKey::underline ? attributes.underline : attributes.strikethrough;
}

// Applies `change` to the selected text, or at an insertion point to its
// typing attributes and to the paragraph values of its paragraph; the body
// editor's formatting definition then constrains the fonts.
void transformAttributes(EditableSlideBody &body,
                         const std::function<void(SlideBodyAttributes &)> &change)
{
    const AttributedText &text = body.text();
    AttributedTextSelection selection = body.selection();
    // Negative ends are raised to 0; upper ends past the text are clamped later by
    // withChangedAttributes.
    const SelectionBounds bounds = clampedSelectionBounds(selection);
    const SlideBodyFormattingDefinition definition;
    // At a caret the change applies to the attributes typingAttributes gives for it, so the next
    // characters typed carry it.
    if (bounds.lower == bounds.upper) {
        SlideBodyAttributes typing = typingAttributes(text, selection);
        change(typing);
        definition.body.constrain(typing);
        selection.typingAttributes = typing;
    } else {
        // A range selection keeps no typing attributes of its own.
        selection.typingAttributes.reset();
    }
    // With an empty range this still changes the alignment and block of the caret's paragraph when
    // it has characters; the definition then constrains the whole text.
    const AttributedText changed = definition.constrained(
        text.withChangedAttributes(bounds.lower, bounds.upper - bounds.lower, change));
    body.setSelection(selection);
    body.setText(changed);
}

// Queues the selection's return after a list or indent edit: its bounds
// before the edit mapped across the line edits, clamped into the new text now
// and by selectRange again when it runs.
void restoreSelectionLater(EditableSlideBody &body, const SelectionBounds &before,
                           const QList<QStringView> &lines, const QList<qsizetype> &edits)
{
    const qsizetype count = body.text().text().size();
    // Upper is clamped to at least lower, so the bounds cannot cross even when the edits move them
    // unequally.
    const qsizetype lower =
        qBound<qsizetype>(0, mapOffsetAcrossLineEdits(before.lower, lines, edits), count);
    const qsizetype upper =
        qBound<qsizetype>(lower, mapOffsetAcrossLineEdits(before.upper, lines, edits), count);
    // With the body as context object the call is dropped if the body is destroyed first;
    // selectRange clamps again against the text current then.
    QTimer::singleShot(0, &body,
                       [target = &body, lower, upper] { selectRange(*target, lower, upper); });
}

// The body's lines and the lines its selection touches.
struct SelectedLines
{
    // Taken before any edit, so after setText replaces the body's text these lines are still the
    // ones the offsets and edits refer to.
    QString plain; // owns the characters `lines` views
    QList<QStringView> lines;
    SelectionBounds before;
    LineRange range;
};

SelectedLines selectedLines(const EditableSlideBody &body)
{
    SelectedLines result;
    result.plain = body.text().text();
    result.lines = bodyListLines(result.plain);
    // Kept unclamped; restoreSelectionLater clamps after mapping.
    result.before = selectionBounds(body.selection());
    const SelectionBounds bounds = clampedSelectionBounds(body.selection());
    result.range = selectedLineRange(result.plain, bounds.lower, bounds.upper);
    return result;
}

} // namespace

SelectionBounds selectionBounds(const AttributedTextSelection &selection)
{
    return {qMin(selection.anchor, selection.position), qMax(selection.anchor, selection.position)};
}

SelectionBounds clampedSelectionBounds(const AttributedTextSelection &selection)
{
    const SelectionBounds bounds = selectionBounds(selection);
    // Only negatives are clamped; an upper end past the text passes through.
    return {qMax<qsizetype>(0, bounds.lower), qMax<qsizetype>(0, bounds.upper)};
}

AttributedText insertPlainText(const AttributedText &text, const QString &string, qsizetype offset)
{
    // Through replaced, so the inserted characters take the attributes of the character before
    // them, or at offset 0 of the one after.
    return text.replaced({TextReplacement{offset, 0, string}});
}

AttributedText removeCharacters(const AttributedText &text, qsizetype offset, qsizetype count)
{
    // A negative count removes nothing.
    return text.replaced({TextReplacement{offset, qMax<qsizetype>(0, count), {}}});
}

bool formatIsFontActive(const EditableSlideBody &body, FontTrait trait)
{
    return hasTrait(typingAttributes(body.text(), body.selection()).font, trait);
}

bool isLineStyleActive(const EditableSlideBody &body, LineStyleKey key)
{
    SlideBodyAttributes typing = typingAttributes(body.text(), body.selection());
    return lineStyle(typing, key);
}

std::set<SlideBodyBlockKind> selectedBlockKinds(const EditableSlideBody &body)
{
    std::set<SlideBodyBlockKind> kinds;
    for (const SlideBodyAttributes &attributes :
         selectedAttributes(body.text(), body.selection())) {
        if (attributes.block)
            kinds.insert(*attributes.block);
    }
    return kinds;
}

bool isCommandBlockActive(const EditableSlideBody &body)
{
    // Runs without a block add nothing, so a selection mixing command and ordinary paragraphs
    // counts as a command block.
    return selectedBlockKinds(body) == std::set{SlideBodyBlockKind::command};
}

std::set<SlideBodyAlignment> selectedAlignments(const EditableSlideBody &body)
{
    std::set<SlideBodyAlignment> alignments;
    for (const SlideBodyAttributes &attributes :
         selectedAttributes(body.text(), body.selection())) {
        if (attributes.alignment)
            alignments.insert(*attributes.alignment);
    }
    return alignments;
}

bool isAlignmentActive(const EditableSlideBody &body, SlideBodyAlignment alignment)
{
    const std::set<SlideBodyAlignment> alignments = selectedAlignments(body);
    // Text without an alignment is left-aligned.
    if (alignment == SlideBodyAlignment::leading && alignments.empty())
        return true;
    // Example: a selection of centred and unaligned paragraphs makes only center active.
    return alignments == std::set{alignment};
}

void toggleBoldItalic(EditableSlideBody &body, FontTrait trait)
{
    // Flips only the toggled trait: {bold} toggled italic becomes {bold, italic}, {bold} toggled
    // bold loses its font, {monospaced} toggled bold becomes {bold}.
    transformAttributes(body, [trait](SlideBodyAttributes &attributes) {
        // Any other font counts as neither bold nor italic.
        const bool bold = hasTrait(attributes.font, FontTrait::bold) != (trait == FontTrait::bold);
        const bool italic =
            hasTrait(attributes.font, FontTrait::italic) != (trait == FontTrait::italic);
        if (bold || italic)
            attributes.font = SlideBodyFont{.bold = bold, .italic = italic};
        else
            attributes.font.reset();
    });
}

void toggleLineStyle(EditableSlideBody &body, LineStyleKey key)
{
    transformAttributes(body, [key](SlideBodyAttributes &attributes) {
        // Flipped run by run, so in a mixed selection underlined runs lose the line and the others
        // gain it.
        bool &style = lineStyle(attributes, key);
        style = !style;
    });
}

void toggleCommandBlock(EditableSlideBody &body)
{
    // Read once before the change, so every paragraph gets the same block, unlike the per-run flip
    // of line styles.
    const bool active = isCommandBlockActive(body);
    transformAttributes(body, [active](SlideBodyAttributes &attributes) {
        if (active)
            attributes.block.reset();
        else
            attributes.block = SlideBodyBlockKind::command;
    });
}

void setAlignment(EditableSlideBody &body, SlideBodyAlignment alignment)
{
    transformAttributes(
        body, [alignment](SlideBodyAttributes &attributes) { attributes.alignment = alignment; });
}

void toggleList(EditableSlideBody &body, bool numbered)
{
    const SelectedLines selected = selectedLines(body);
    const QList<QStringView> &lines = selected.lines;
    const LineRange range = selected.range;
    // A selection starting past the last line leaves the body unchanged.
    if (range.first >= lines.size())
        return;
    // Each line's change in length, used to map the old selection onto the new text.
    QList<qsizetype> edits(lines.size(), 0);

    // A caret on an empty line starts a list there, unless the line above
    // already is an item of the same kind.
    if (range.first == range.last && lines[range.first].isEmpty()) {
        if (range.first > 0) {
            const QStringView previous = lines[range.first - 1];
            const ListItemKind kind = listItemKind(previous);
            if (kind == (numbered ? ListItemKind::numbered : ListItemKind::bullet))
                return;
        }
        // A list started here always begins at 1.
        const QString marker = numbered ? numberedMarker(1) : bulletMarker.toString();
        body.setText(insertPlainText(body.text(), marker, lineStartOffset(lines, range.first)));
        edits[range.first] = marker.size();
        restoreSelectionLater(body, selected.before, lines, edits);
        return;
    }

    const ListItemKind wanted = numbered ? ListItemKind::numbered : ListItemKind::bullet;
    bool allMarked = true;
    // If every selected line already is the wanted kind the command removes the markers; otherwise
    // each line with content gets the wanted marker, replacing any other.
    for (qsizetype i = range.first; i <= range.last && allMarked; ++i)
        allMarked = listItemKind(lines[i]) == wanted;

    QList<TextReplacement> replacements;
    replacements.reserve(range.last - range.first + 1);
    qsizetype lineStart = lineStartOffset(lines, range.first);
    qint64 number = 1;
    for (qsizetype i = range.first; i <= range.last; ++i) {
        const QStringView line = lines[i];
        // An empty line restarts the numbering. Example: lines "a", "", "b" become items 1 and 1,
        // the empty line left unmarked.
        if (numbered && i > range.first && lines[i - 1].isEmpty())
            number = 1;
        // The replaced marker starts after the line's leading tabs, so a line keeps its indent.
        const qsizetype markerLength = listMarkerLength(line);
        QString marker;
        // A line holding nothing but markers loses them.
        if (!allMarked && line.size() > markerLength)
            marker = numbered ? numberedMarker(number++) : bulletMarker.toString();
        // The whole marker run goes, so doubled markers collapse into one.
        if (markerLength > 0 || !marker.isEmpty())
            replacements.append({lineStart + leadingTabCount(line), markerLength, marker});
        edits[i] = marker.size() - markerLength;
        // Steps over one separating character after each line.
        lineStart += line.size() + 1;
    }
    // Every replacement uses offsets of the text before the edit, in ascending order, as replaced
    // requires.
    body.setText(body.text().replaced(replacements));
    restoreSelectionLater(body, selected.before, lines, edits);
}

void changeListIndent(EditableSlideBody &body, bool outdent)
{
    const SelectedLines selected = selectedLines(body);
    const QList<QStringView> &lines = selected.lines;
    const LineRange range = selected.range;
    if (range.first >= lines.size())
        return;
    QList<qsizetype> edits(lines.size(), 0);
    QList<TextReplacement> replacements;
    qsizetype lineStart = lineStartOffset(lines, range.first);
    for (qsizetype i = range.first; i <= range.last; ++i) {
        const QStringView line = lines[i];
        // Only list items change; other lines keep their indent.
        if (listItemKind(line) != ListItemKind::none) {
            if (!outdent) {
                // Indenting adds one tab at the very start of the line.
                replacements.append({lineStart, 0, QStringLiteral("\t")});
                edits[i] = 1;
            } else if (line.startsWith(u'\t')) {
                replacements.append({lineStart, 1, {}});
                edits[i] = -1;
            }
        }
        lineStart += line.size() + 1;
    }
    body.setText(body.text().replaced(replacements));
    restoreSelectionLater(body, selected.before, lines, edits);
}

void selectRange(EditableSlideBody &body, qsizetype lower, qsizetype upper)
{
    const QString &text = body.text().text();
    // Both ends move back to a grapheme boundary, upper raised to lower first so the selection
    // cannot invert.
    lower = graphemeBoundaryAtOrBefore(text, lower);
    upper = graphemeBoundaryAtOrBefore(text, qMax(lower, upper));
    body.setSelection({lower, upper});
}

} // namespace kestova
