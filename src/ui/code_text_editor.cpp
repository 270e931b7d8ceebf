/*
 * A monospaced plain-text editor bound both ways to a text held elsewhere. Edits go out whole
 * through textEdited(). setText() writes the owner's value back with m_settingText raised, so the
 * textChanged handler drops that change instead of echoing it.
 */
#include "code_text_editor.h"

#include "snapshots/quick_look_theme.h"

#include <QFontDatabase>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>

namespace kestova {

CodeTextEditor::CodeTextEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    setFont(monospacedFont(font));

    setUndoRedoEnabled(true);
    // Keep input methods from predicting or capitalising: code must arrive
    // as typed.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setViewportMargins(2, 4, 2, 4);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            emit textEdited(toPlainText());
    });
}

bool CodeTextEditor::isComposing() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void CodeTextEditor::setText(const QString &text)
{
    // setPlainText resets the cursor and clears the undo history, so an unchanged text is left as
    // it is, and so is a text under input-method composition.
    if (text == toPlainText() || isComposing())
        return;
    const QScopedValueRollback guard(m_settingText, true);
    setPlainText(text);
}

} // namespace kestova
