#pragma once

#include "editable_slide_body.h"

#include <set>

namespace kestova {

// The operations behind the format bar: each reads the body's text and
// selection when called, computes, and writes the results back. Character
// styles at an insertion point change only its typing attributes.

enum class FontTrait { bold, italic };
enum class LineStyleKey { underline, strikethrough };

// The lower and upper offset of a selection.
struct SelectionBounds
{
    qsizetype lower = 0;
    qsizetype upper = 0;

    bool operator==(const SelectionBounds &) const = default;
};
SelectionBounds selectionBounds(const AttributedTextSelection &selection);
// The same with each bound raised to at least 0.
SelectionBounds clampedSelectionBounds(const AttributedTextSelection &selection);

// `string` inserted at `offset` (clamped into the text), taking the attributes
// of its neighbourhood.
AttributedText insertPlainText(const AttributedText &text, const QString &string, qsizetype offset);
// `count` characters at `offset` removed, clamped into the text.
AttributedText removeCharacters(const AttributedText &text, qsizetype offset, qsizetype count);

// The bold or italic button is active: the typing attributes hold that trait's
// font or bold italic.
bool formatIsFontActive(const EditableSlideBody &body, FontTrait trait);
bool isLineStyleActive(const EditableSlideBody &body, LineStyleKey key);
std::set<SlideBodyBlockKind> selectedBlockKinds(const EditableSlideBody &body);
bool isCommandBlockActive(const EditableSlideBody &body);
std::set<SlideBodyAlignment> selectedAlignments(const EditableSlideBody &body);
// Left is active without any alignment too; mixed alignments make none active.
bool isAlignmentActive(const EditableSlideBody &body, SlideBodyAlignment alignment);

// These write the selection, then the text.
void toggleBoldItalic(EditableSlideBody &body, FontTrait trait);
void toggleLineStyle(EditableSlideBody &body, LineStyleKey key);
void toggleCommandBlock(EditableSlideBody &body);
void setAlignment(EditableSlideBody &body, SlideBodyAlignment alignment);

// These write the text at once and put the selection back on a later turn of
// the event loop, mapped across the changed line prefixes.
void toggleList(EditableSlideBody &body, bool numbered);
void changeListIndent(EditableSlideBody &body, bool outdent);

// Selects lower..upper, clamped into the text as it is now and never inside a
// character.
void selectRange(EditableSlideBody &body, qsizetype lower, qsizetype upper);

} // namespace kestova
