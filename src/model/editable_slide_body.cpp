#include "editable_slide_body.h"

namespace kestova {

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
