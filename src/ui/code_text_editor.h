#pragma once

#include <QPlainTextEdit>

namespace kestova {

// A plain-text editor for code-like text (scripts, request bodies): the text
// arrives exactly as typed, in a monospaced font.
//
// It stands in a two-way binding with a text owned elsewhere: typing reports
// the whole text through textEdited(), and the owner pushes its value back
// with setText(), which leaves the editor alone while it already shows that
// text or while an input method is composing characters in it.
class CodeTextEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CodeTextEditor(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text);

    // True while an input method has characters in composition.
    bool isComposing() const;

signals:
    // The user changed the text; `text` is the whole of it.
    void textEdited(const QString &text);

private:
    bool m_settingText = false;
};

} // namespace kestova
