/*
 * Works out the attributes that typing or a selection carries, from an AttributedText and an
 * AttributedTextSelection. Also holds the edited text and selection as a QObject whose setters
 * store a value and emit its own signal only when it differs from the stored one.
 */
#include "editable_slide_body.h"

namespace kestova {

SlideBodyAttributes typingAttributes(const AttributedText &text,
                                     const AttributedTextSelection &selection)
{
    if (selection.isInsertionPoint() && selection.typingAttributes)
        return *selection.typingAttributes;
    // Anchor lies after position when the selection was made backwards, and min and max give the
    // same range either way: anchor 7 and position 3 give start 3 and length 4. An insertion point
    // without typing attributes asks for a replacement of length 0.
    const qsizetype start = qMin(selection.anchor, selection.position);
    const qsizetype end = qMax(selection.anchor, selection.position);
    return text.attributesForReplacement(start, end - start);
}

QList<SlideBodyAttributes> selectedAttributes(const AttributedText &text,
                                              const AttributedTextSelection &selection)
{
    if (selection.isInsertionPoint())
        return {typingAttributes(text, selection)};
    const qsizetype start = qMin(selection.anchor, selection.position);
    return text.attributesInRange(start, qAbs(selection.position - selection.anchor));
}

EditableSlideBody::EditableSlideBody(QObject *parent) : QObject(parent)
{}

void EditableSlideBody::setText(const AttributedText &text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void EditableSlideBody::setSelection(const AttributedTextSelection &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

} // namespace kestova
