#pragma once

#include "attributed_text.h"

#include <QObject>

namespace kestova {

// The editor's selection in a text: anchor and cursor position in code units.
// Equal anchor and position is an insertion point, which may carry the
// attributes that text typed there receives; without them they come from the
// text around it.
struct AttributedTextSelection
{
    qsizetype anchor = 0;
    qsizetype position = 0;
    std::optional<SlideBodyAttributes> typingAttributes;

    bool isInsertionPoint() const { return anchor == position; }

    bool operator==(const AttributedTextSelection &) const = default;
};

// The attributes that text typed at `selection` in `text` receives.
SlideBodyAttributes typingAttributes(const AttributedText &text,
                                     const AttributedTextSelection &selection);

// The attributes over the selected text, run by run; for an insertion point
// its typing attributes.
QList<SlideBodyAttributes> selectedAttributes(const AttributedText &text,
                                              const AttributedTextSelection &selection);

// The body text and selection of a slide while it is edited on the stage.
// Each setter notifies only when the value really changes, and only the
// observers of its own field. Lives on the main thread.
class EditableSlideBody : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kestova::AttributedText text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(kestova::AttributedTextSelection selection READ selection WRITE setSelection NOTIFY
                   selectionChanged)

public:
    explicit EditableSlideBody(QObject *parent = nullptr);

    const AttributedText &text() const { return m_text; }
    void setText(const AttributedText &text);

    const AttributedTextSelection &selection() const { return m_selection; }
    void setSelection(const AttributedTextSelection &selection);

signals:
    void textChanged();
    void selectionChanged();

private:
    AttributedText m_text;
    AttributedTextSelection m_selection;
};

} // namespace kestova
