#include "eyebrow_text_field.h"

#include "stage/slide_label.h"
#include "ui/color_tokens.h"
#include "ui/shortcut_pass_through.h"

#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QTimer>

namespace kestova {

EyebrowTextField::EyebrowTextField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    showAtRest();
    ShortcutPassThrough::install(this, ShortcutPassThrough::Keys::documentEditing);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_trueCaseText = text;
        emit trueCaseTextEdited(text);
    });
}

QString EyebrowTextField::displayText(const QString &text, bool uppercase)
{
    // QString::toUpper is the full Unicode mapping ("ß" becomes "SS") and
    // ignores the user's locale.
    return uppercase ? text.toUpper() : text;
}

void EyebrowTextField::setTrueCaseText(const QString &text)
{
    m_trueCaseText = text;
    if (!showsTrueCase()) {
        showAtRest();
        return;
    }
    if (text == this->text())
        return;
    const int caret = cursorPosition();
    setText(text);
    setCursorPosition(std::min(caret, int(text.size())));
}

void EyebrowTextField::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    setPlaceholderText(displayText(placeholder, m_uppercase));
}

void EyebrowTextField::setAppearance(const QFont &font, const QColor &textColor, bool uppercase,
                                     qreal tracking)
{
    QFont tracked = font;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    setFont(tracked);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, textColor);
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::PlaceholderText, secondaryTextColor().resolved(colors));
    setPalette(colors);
    m_uppercase = uppercase;
    setPlaceholder(m_placeholder);
    if (!showsTrueCase())
        showAtRest();
}

void EyebrowTextField::showTrueCase()
{
    setReadOnly(false);
    if (text() != m_trueCaseText)
        setText(m_trueCaseText);
}

void EyebrowTextField::showAtRest()
{
    // What it shows at rest is upper-cased and cut: an edit there (a paste
    // from a context menu that opened without giving it the focus, say)
    // would go into that, not into the text.
    if (!isReadOnly()) {
        setReadOnly(true);
        // Still a field to click into.
        setCursor(Qt::IBeamCursor);
    }
    // From its start, and ending in "…" where it does not fit; the line edit
    // keeps 2 pixels on each side and the caret's width free.
    const qreal room = contentsRect().marginsRemoved(textMargins()).width() - 5;
    const QString atRest =
        fittedText(QFontMetricsF(font()), displayText(m_trueCaseText, m_uppercase), room);
    if (text() != atRest)
        setText(atRest);
    setCursorPosition(0);
}

void EyebrowTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (!showsTrueCase())
        showAtRest();
}

void EyebrowTextField::focusInEvent(QFocusEvent *event)
{
    // A context menu of the field takes focus for a moment; the user is
    // still editing.
    const bool begins = event->reason() != Qt::PopupFocusReason && !m_editing;
    if (begins) {
        m_editing = true;
        showTrueCase();
    }
    QLineEdit::focusInEvent(event);
    if (!begins)
        return;
    // Editing begins with the caret at the end and nothing selected: focus
    // by keyboard selects everything, and a click was aimed at the text
    // shown at rest, not at the one now in its place.
    setCursorPosition(int(text().size()));
    if (event->reason() == Qt::MouseFocusReason) {
        // The press that gave the focus comes right after, in the same turn.
        m_focusingPressDue = true;
        QTimer::singleShot(0, this, [this] { m_focusingPressDue = false; });
    }
    emit focusChanged(true);
}

void EyebrowTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || !m_editing)
        return;
    m_editing = false;
    m_focusingPressDue = false;
    m_trueCaseText = text();
    showAtRest();
    emit focusChanged(false);
}

void EyebrowTextField::mousePressEvent(QMouseEvent *event)
{
    // The press that began editing leaves the caret at the end; a right
    // press goes on to the context menu.
    if (std::exchange(m_focusingPressDue, false) && event->button() != Qt::RightButton) {
        m_focusingPressHeld = true;
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void EyebrowTextField::mouseMoveEvent(QMouseEvent *event)
{
    // The pointer moving under that press selects nothing.
    if (m_focusingPressHeld) {
        event->accept();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void EyebrowTextField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        m_focusingPressHeld = false;
    // A middle click pastes the selection at the caret.
    QLineEdit::mouseReleaseEvent(event);
}

void EyebrowTextField::dragEnterEvent(QDragEnterEvent *event)
{
    // At rest the dragged text is shown going into the text as typed, as
    // while editing, and it drops there.
    if (!m_editing) {
        m_dragHovering = true;
        showTrueCase();
    }
    QLineEdit::dragEnterEvent(event);
    // Not text: no drop, and no leave to end the hovering.
    if (!event->isAccepted() && std::exchange(m_dragHovering, false))
        showAtRest();
}

void EyebrowTextField::dragLeaveEvent(QDragLeaveEvent *event)
{
    QLineEdit::dragLeaveEvent(event);
    if (std::exchange(m_dragHovering, false))
        showAtRest();
}

void EyebrowTextField::dropEvent(QDropEvent *event)
{
    // The drop reports the text as typed with the dropped text in it.
    QLineEdit::dropEvent(event);
    if (std::exchange(m_dragHovering, false))
        showAtRest();
}

} // namespace kestova
