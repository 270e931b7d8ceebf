#pragma once

#include <QLineEdit>

namespace kestova {

// A frameless, transparent one-line field that shows its text in upper case
// while at rest (when asked to) and in its true case while the user edits it.
// At rest it shows its text from the start, cut with "…" where it does not
// fit.
// Only the true case is ever reported, and the document's echo of the user's
// own typing never rewrites the field under the caret.
class EyebrowTextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit EyebrowTextField(QWidget *parent = nullptr);

    // The stored text. While editing, a text that differs from what the
    // field shows (an undo, another surface) replaces it, caret kept.
    void setTrueCaseText(const QString &text);
    const QString &trueCaseText() const { return m_trueCaseText; }
    void setPlaceholder(const QString &placeholder);
    // The font gets `tracking` pixels of letter spacing.
    void setAppearance(const QFont &font, const QColor &textColor, bool uppercase, qreal tracking);
    bool isEditing() const { return m_editing; }

    // The text as shown at rest.
    static QString displayText(const QString &text, bool uppercase);

signals:
    // The user changed the text; `text` is in its true case.
    void trueCaseTextEdited(const QString &text);
    void focusChanged(bool focused);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showAtRest();

    QString m_trueCaseText;
    QString m_placeholder;
    bool m_uppercase = false;
    bool m_editing = false;
};

} // namespace kestova
