#include "eyebrow_text_field.h"

#include "stage/slide_label.h"
#include "ui/color_tokens.h"
#include "ui/shortcut_pass_through.h"

#include <QFocusEvent>
#include <QFontMetricsF>

namespace kestova {

EyebrowTextField::EyebrowTextField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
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
    if (!m_editing) {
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
    if (!m_editing)
        showAtRest();
}

void EyebrowTextField::showAtRest()
{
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
    if (!m_editing)
        showAtRest();
}

void EyebrowTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // A context menu of the field takes focus for a moment; the user is
    // still editing.
    if (event->reason() == Qt::PopupFocusReason || m_editing)
        return;
    m_editing = true;
    if (text() != m_trueCaseText)
        setText(m_trueCaseText);
    // Focus by keyboard selects everything; the caret goes to the end instead.
    if (!text().isEmpty() && selectedText().size() == text().size())
        setCursorPosition(int(text().size()));
    emit focusChanged(true);
}

void EyebrowTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || !m_editing)
        return;
    m_editing = false;
    m_trueCaseText = text();
    showAtRest();
    emit focusChanged(false);
}

} // namespace kestova
