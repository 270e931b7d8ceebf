#pragma once

#include "model/editable_slide_body.h"
#include "ui/palette_color_panel.h"
#include "ui/theme_style.h"

#include <QTextEdit>

namespace kestova {

// The rich-text editor of a slide body, mirroring an EditableSlideBody both
// ways: what the user does in it becomes the body's text and selection, and
// a text or selection set on the body shows in it. Only the paragraphs that
// differ are written or read again, so long bodies stay quick to type in.
// Paste and drop bring in only what a body may hold, and what is typed takes
// only the fonts a body allows. Command lines show as the presented slide
// draws them, in code blocks; Return on an empty command line, or behind an
// empty list item in one, turns the line into an ordinary one.
class SlideBodyEditor : public QTextEdit, public TextColorTarget
{
    Q_OBJECT

public:
    SlideBodyEditor(EditableSlideBody *body, QWidget *parent = nullptr);

    EditableSlideBody *body() const { return m_body; }
    void setTheme(const ThemeStyle &theme);

    // The characters and the body-scope formatting of a paste.
    static AttributedText pastedText(const QMimeData *source);

    // A colour picked in the shared colour dialog while this editor has the
    // focus; hides QTextEdit's own, which would bypass the body.
    void setTextColor(const QColor &color) override;

signals:
    void colorPicked(const QColor &color);
    // Around a paste or drop: its change is one step of its own.
    void pasteStarted();
    void pasteFinished();

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool leaveEmptyCommandLine();
    // A command line is framed as part of a code block when it has
    // characters or holds the caret, where typing makes it one.
    bool isFramed(const QTextBlock &block) const;
    // Spaces the framed lines from `first` to `last` (and their neighbours)
    // as the presented code blocks are spaced.
    void frameCodeBlocks(QTextBlock first, QTextBlock last);
    void documentChanged(int position, int removed, int added);
    void showBodyText();
    void showBodySelection();
    void readSelection();
    // What is typed at `cursor` receives when it stands on an empty last
    // line: the body holds no character of that line, so its alignment and
    // block kind live only here until typing gives it some. Nothing
    // elsewhere, where the body's own text tells.
    std::optional<SlideBodyAttributes> emptyLastLineTyping(const QTextCursor &cursor) const;

    EditableSlideBody *m_body;
    // The text the document holds, in body form.
    AttributedText m_shown;
    QFont m_codeFont;
    QColor m_codeText;
    QColor m_codeBackground;
    // The block that held the caret when it last moved.
    int m_caretBlock = -1;
    // Set while the document is written from the body.
    bool m_writing = false;
    // Set while the body is written from the document.
    bool m_reading = false;
};

} // namespace kestova
