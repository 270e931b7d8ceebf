#pragma once

#include <QLineEdit>

namespace kestova {

// A frameless, transparent one-line field that shows its text in upper case
// while at rest (when asked to) and in its true case while the user edits it.
// At rest it shows its text from the start, cut with "…" where it does not
// fit, and nothing edits what it shows there: while text is dragged over it,
// it shows the true case, as when editing, and a drop goes into that.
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
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Whether the field shows the text as typed: while editing, and while
    // a drag hovers over it.
    bool showsTrueCase() const { return m_editing || m_dragHovering; }
    void showTrueCase();
    void showAtRest();

    QString m_trueCaseText;
    QString m_placeholder;
    bool m_uppercase = false;
    bool m_editing = false;
    bool m_dragHovering = false;
    // Editing began by a press that is yet to arrive.
    bool m_focusingPressDue = false;
    // The button of that press is still down.
    bool m_focusingPressHeld = false;
};

} // namespace kestova
