#pragma once

#include "document/deck_change.h"

#include <QPlainTextEdit>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace kestova {

class DeckDocument;
class PresentationState;

// True when there is no current slide or its notes are all white space.
bool currentNotesAreBlank(const PresentationState &state, const DeckDocument &document);
// The drawer shows while the author wants it or the slide has notes.
bool notesDrawerShown(const PresentationState &state, const DeckDocument &document);

// The editor's drawer of the current slide's presenter notes: a header that
// resizes the drawer when dragged and hides it with its close button, over
// a plain-text editor of the notes (or "No slide selected").
class NotesDrawer : public QWidget
{
    Q_OBJECT

public:
    static constexpr double defaultHeight = 120;
    static constexpr double smallestHeight = 80;
    static constexpr double largestHeight = 300;
    // The sizes of the header's "quote.bubble" and of the close button's "xmark".
    static constexpr int headerSymbolSize = 10;
    static constexpr int closeSymbolSize = 11;

    NotesDrawer(PresentationState *state, DeckDocument *document, QWidget *parent = nullptr);

    // The stored height, within the limits once a drag has ended.
    double notesHeight() const { return m_notesHeight; }
    // How far the running header drag has moved, downwards positive.
    double notesDragOffset() const { return m_notesDragOffset; }
    // The height the drawer takes now.
    int displayedHeight() const;

    QWidget *header() const { return m_header; }
    QToolButton *closeButton() const { return m_closeButton; }
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *placeholder() const { return m_placeholder; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows the current slide's notes. A change of the notes shown already
    // replaces only what changed: the caret and the scroll position stay
    // where they can, and after an undo or redo the caret stands where the
    // change was.
    void showCurrentNotes(std::optional<DeckChange::Cause> cause = std::nullopt);
    void writeNotes();
    void setDragOffset(double offset);

    PresentationState *m_state;
    DeckDocument *m_document;
    double m_notesHeight = defaultHeight;
    double m_notesDragOffset = 0;
    std::optional<double> m_dragStartY;
    // The slide whose notes the editor holds; typing writes to it.
    std::optional<QUuid> m_slideId;
    QWidget *m_header;
    QToolButton *m_closeButton;
    QPlainTextEdit *m_editor;
    QLabel *m_placeholder;
};

} // namespace kestova
