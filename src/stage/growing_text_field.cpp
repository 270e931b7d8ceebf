#include "growing_text_field.h"

#include "ui/shortcut_pass_through.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace kestova {

GrowingTextField::GrowingTextField(int maxLines, QWidget *parent)
    : QTextEdit(parent), m_maxLines(maxLines)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    // Every use writes the deck as the user types, and the document undoes
    // it: the field's own history would only go stale.
    setUndoRedoEnabled(false);
    // A field, not an editor: Tab goes on to the next control and Return
    // (keyPressEvent) types nothing.
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    ShortcutPassThrough::install(this, ShortcutPassThrough::Keys::documentEditing);
    connect(this, &QTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_settingText)
            emit textEdited(toPlainText());
    });
    fitHeight();
}

void GrowingTextField::setStoredText(const QString &text)
{
    if (text == toPlainText())
        return;
    const int caret = textCursor().position();
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(caret, int(text.size())));
    setTextCursor(cursor);
}

void GrowingTextField::setTextFont(const QFont &font, const QColor &color)
{
    if (font == this->font() && color == palette().color(QPalette::Text))
        return;
    setFont(font);
    document()->setDefaultFont(font);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    fitHeight();
}

void GrowingTextField::setHeightLimit(int height)
{
    if (height == m_heightLimit)
        return;
    m_heightLimit = height;
    fitHeight();
}

void GrowingTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void GrowingTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextField::fitHeight()
{
    // Lay the text out at the field's width and show as many of its lines as
    // allowed; an empty field shows one.
    document()->setTextWidth(viewport()->width());
    // Asking for the size finishes the layout of every block.
    document()->documentLayout()->documentSize();
    qreal height = 0;
    int lines = 0;
    const qreal limit = m_heightLimit - frameWidth() * 2;
    const auto fits = [&](const QTextLine &line) {
        // The first line always shows; the others only whole.
        return lines < m_maxLines && (lines == 0 || height + line.height() <= limit);
    };
    bool full = false;
    for (QTextBlock block = document()->begin(); block.isValid() && !full; block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount() && !full; ++i) {
            full = !fits(layout->lineAt(i));
            if (!full) {
                height += layout->lineAt(i).height();
                ++lines;
            }
        }
    }
    if (lines == 0)
        height = QFontMetricsF(font()).height();
    const int fitted = int(std::ceil(height)) + frameWidth() * 2;
    if (fitted != this->height())
        setFixedHeight(fitted);
}

} // namespace kestova
