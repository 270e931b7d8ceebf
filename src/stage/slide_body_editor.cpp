/*
 * Edits a slide body in a QTextEdit while an EditableSlideBody holds the text and the selection,
 * and keeps the two in step. Body changes reach the QTextDocument through showBodyText and
 * showBodySelection with m_writing set, so documentChanged and readSelection ignore the echo. User
 * edits go through documentChanged, which rereads the changed blocks, constrains their fonts,
 * splices them into m_shown and pushes the result with m_reading set, so showBodyText skips it.
 * Command lines are framed by block margins in frameCodeBlocks and get a rounded background in
 * paintEvent, both spaced by CodeBlockMetrics. Pastes become attributed text first.
 */
#include "slide_body_editor.h"

#include "model/list_typing_rules.h"
#include "model/slide_body_formatting.h"
#include "stage/body_text_format.h"
#include "stage/presented_body.h"
#include "ui/shortcut_pass_through.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>

namespace kestova {

SlideBodyEditor::SlideBodyEditor(EditableSlideBody *body, QWidget *parent)
    : QTextEdit(parent), m_body(body)
{
    setFrameShape(QFrame::NoFrame);
    // The QTextEdit keeps no undo stack of its own.
    setUndoRedoEnabled(false);
    setPlaceholderText(tr("Content…"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // No inset, so the text stands where the presented body draws it.
    document()->setDocumentMargin(0);
    ShortcutPassThrough::install(this, ShortcutPassThrough::Keys::bodyEditing);
    connect(document(), &QTextDocument::contentsChange, this, &SlideBodyEditor::documentChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &SlideBodyEditor::readSelection);
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        // An empty command line is framed only while it holds the caret.
        const QTextBlock left = document()->findBlockByNumber(m_caretBlock);
        const QTextBlock entered = textCursor().block();
        m_caretBlock = entered.blockNumber();
        // The block left and the block entered are both reframed, because an empty command line's
        // frame depends on where the caret is; frameCodeBlocks widens each to its neighbours as
        // well.
        if (left != entered) {
            frameCodeBlocks(left, left);
            frameCodeBlocks(entered, entered);
        }
    });
    connect(this, &QTextEdit::selectionChanged, this, &SlideBodyEditor::readSelection);
    connect(body, &EditableSlideBody::textChanged, this, &SlideBodyEditor::showBodyText);
    connect(body, &EditableSlideBody::selectionChanged, this, &SlideBodyEditor::showBodySelection);
    // Fills the document from the body right away.
    showBodyText();
}

void SlideBodyEditor::setTheme(const ThemeStyle &theme)
{
    setFont(theme.bodyFont);
    document()->setDefaultFont(theme.bodyFont);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, theme.primaryText);
    colors.setColor(QPalette::PlaceholderText, theme.mutedText);
    // A transparent base lets the slide behind show through the viewport, which fills no
    // background of its own.
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    // A change of background colour alone needs only the repaint at the end.
    m_codeBackground = theme.codeBlockBackground;
    if (theme.codeFont != m_codeFont || theme.codeBlockText != m_codeText) {
        m_codeFont = theme.codeFont;
        m_codeText = theme.codeBlockText;
        // Command lines take the new code font and colour.
        const AttributedText text = m_shown;
        m_writing = true;
        // The document is emptied and then refilled from the saved text, so every paragraph is
        // rewritten with the new code font and colour; m_writing keeps documentChanged from
        // reading these writes back.
        writeChangedParagraphs(document(), m_shown, AttributedText(), m_codeFont);
        writeChangedParagraphs(document(), AttributedText(), text, m_codeFont, m_codeText);
        frameCodeBlocks(document()->begin(), document()->lastBlock());
        m_writing = false;
        // The rebuild moved the caret, so the body's selection is put back.
        showBodySelection();
    }
    viewport()->update();
}

void SlideBodyEditor::setTextColor(const QColor &color)
{
    emit colorPicked(color);
}

void SlideBodyEditor::documentChanged(int position, int removed, int added)
{
    if (m_writing)
        return;
    QTextDocument *doc = document();
    // The change is reread as whole blocks, from the one holding `position` to the one holding the
    // end of what was added.
    const QTextBlock first = doc->findBlock(position);
    const QTextBlock last = doc->findBlock(position + added);
    const qsizetype start = first.position();
    // An end past the last block falls back to the last block.
    const AttributedText read = readBlocks(first, last.isValid() ? last : doc->lastBlock());
    // Qt's typing carries a paragraph's font on into the next one; the body
    // keeps only the fonts its lines allow, and so does what shows.
    const AttributedText paragraphs = SlideBodyFormattingDefinition{}.constrained(read);
    m_writing = true;
    if (paragraphs != read)
        reformatCharacters(doc, start, paragraphs, m_codeFont, m_codeText);
    frameCodeBlocks(first, last.isValid() ? last : doc->lastBlock());
    m_writing = false;
    const qsizetype newEnd = start + paragraphs.text().size();
    // m_shown "ab\ncd" with x typed before d (position 4, removed 0, added 1): start 3, reread
    // "cxd", newEnd 6, oldEnd 6 − 1 + 0 = 5, which gives "ab\n" + "cxd" + "" = "ab\ncxd". The
    // clamp keeps oldEnd inside the old text.
    const qsizetype oldEnd =
        std::clamp<qsizetype>(newEnd - added + removed, start, m_shown.text().size());
    AttributedText text = m_shown.slice(0, start);
    text.append(paragraphs);
    text.append(m_shown.slice(oldEnd, m_shown.text().size() - oldEnd));
    m_shown = text;
    // The caret first, so that the rules running on the new text find it.
    readSelection();
    // m_reading stops showBodyText from writing the body's own textChanged back into the document.
    m_reading = true;
    m_body->setText(text);
    m_reading = false;
}

void SlideBodyEditor::showBodyText()
{
    // Skips changes this editor made itself and texts already shown.
    if (m_reading || m_body->text() == m_shown)
        return;
    m_writing = true;
    // Only the paragraphs that differ between the old and the new text are rewritten.
    writeChangedParagraphs(document(), m_shown, m_body->text(), m_codeFont, m_codeText);
    m_shown = m_body->text();
    // Framing is redone over the whole document, since any line's kind may have changed.
    frameCodeBlocks(document()->begin(), document()->lastBlock());
    m_writing = false;
    // Qt moved the caret with the text; the body's selection stays as it was.
    showBodySelection();
}

void SlideBodyEditor::showBodySelection()
{
    const AttributedTextSelection &selection = m_body->selection();
    const int length = int(m_shown.text().size());
    QTextCursor cursor = textCursor();
    // Positions beyond the shown text are clamped: a selection end at 12 over a 10-character text
    // lands at 10.
    const int anchor = std::clamp(int(selection.anchor), 0, length);
    const int position = std::clamp(int(selection.position), 0, length);
    m_writing = true;
    // The cursor is set only when it differs, and m_writing makes readSelection ignore the cursor
    // signals this raises.
    if (cursor.anchor() != anchor || cursor.position() != position) {
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    const std::optional<SlideBodyAttributes> &typing = selection.typingAttributes;
    if (typing && selection.isInsertionPoint()) {
        // Typing attributes apply only at an insertion point, where they become the format of what
        // is typed next.
        setCurrentCharFormat(bodyCharFormat(*typing, m_codeFont, m_codeText));
        const QTextBlock block = cursor.block();
        // An empty last line takes the alignment and block kind here, where
        // the body has no character to hold them.
        if (block.length() == 1 && !block.next().isValid()) {
            cursor.setBlockFormat(bodyBlockFormat(*typing));
            frameCodeBlocks(block, block);
        }
    }
    m_writing = false;
    // The body tells what typing on an empty last line gives only as this
    // editor does.
    if (!typing && selection.isInsertionPoint()) {
        // Only when the body has no typing attributes of its own; the line's formats then become
        // them.
        if (const auto lineTyping = emptyLastLineTyping(cursor))
            m_body->setSelection({selection.anchor, selection.position, lineTyping});
    }
}

void SlideBodyEditor::readSelection()
{
    if (m_writing)
        return;
    const QTextCursor cursor = textCursor();
    const AttributedTextSelection &current = m_body->selection();
    // An unchanged selection is not sent again, so the body keeps its typing attributes.
    if (current.anchor == cursor.anchor() && current.position == cursor.position())
        return;
    m_body->setSelection({cursor.anchor(), cursor.position(), emptyLastLineTyping(cursor)});
}

std::optional<SlideBodyAttributes>
SlideBodyEditor::emptyLastLineTyping(const QTextCursor &cursor) const
{
    const QTextBlock block = cursor.block();
    // Only a caret with no selection on an empty last line that follows another line qualifies: a
    // length of 1 is the block separator alone, and a document's only empty line yields nothing.
    if (cursor.hasSelection() || block.length() > 1 || block.next().isValid() ||
        !block.previous().isValid())
        return std::nullopt;
    // The block's character and block formats give the attributes, limited to the fonts a body
    // allows.
    SlideBodyAttributes attributes = bodyAttributes(block.charFormat(), block.blockFormat());
    NormalizeFonts{}.constrain(attributes);
    return attributes;
}

bool SlideBodyEditor::canInsertFromMimeData(const QMimeData *source) const
{
    // Only text or HTML is accepted; other data, such as an image alone, is refused.
    return source->hasText() || source->hasHtml();
}

AttributedText SlideBodyEditor::pastedText(const QMimeData *source)
{
    const auto clean = [](QString text) {
        // CRLF is replaced first, so it becomes one line feed, not two.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        for (QChar &c : text) {
            // Lone carriage returns and Unicode paragraph separators left over become line feeds
            // too.
            if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator)
                c = QLatin1Char('\n');
        }
        // Images and table frames have no place in a body.
        text.remove(QChar::ObjectReplacementCharacter);
        text.remove(QChar(0xFDD0));
        text.remove(QChar(0xFDD1));
        return text;
    };
    if (!source->hasHtml())
        return AttributedText(clean(source->text()));
    QTextDocument html;
    html.setHtml(source->html());
    AttributedText text;
    for (QTextBlock block = html.begin(); block.isValid(); block = block.next()) {
        // Each block after the first starts with a line feed, so n blocks give n − 1 breaks.
        if (block != html.begin())
            text.append(QStringLiteral("\n"));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            SlideBodyAttributes attributes;
            // Weights from DemiBold up count as bold; the font attribute is set only for bold or
            // italic text.
            const bool bold = format.fontWeight() >= QFont::DemiBold;
            if (bold || format.fontItalic())
                attributes.font = SlideBodyFont{bold, format.fontItalic(), false};
            attributes.underline = format.fontUnderline();
            attributes.strikethrough = format.fontStrikeOut();
            // A colour is taken only when the fragment sets a foreground brush; rgb() drops its
            // alpha.
            if (format.foreground().style() != Qt::NoBrush)
                attributes.foregroundColor = format.foreground().color().rgb();
            text.append(clean(fragment.text()), attributes);
        }
    }
    return text;
}

void SlideBodyEditor::insertFromMimeData(const QMimeData *source)
{
    const AttributedText pasted = pastedText(source);
    emit pasteStarted();
    QTextCursor cursor = textCursor();
    // One edit block groups the removal and every insertion.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (const AttributedText::Run &run : pasted.runs()) {
        const QStringView characters = QStringView(pasted.text()).sliced(run.start, run.length);
        // Plain text takes the formatting in front of it, as typing does.
        const std::optional<QTextCharFormat> format =
            source->hasHtml()
                ? std::optional(bodyCharFormat(run.attributes, m_codeFont, m_codeText))
                : std::nullopt;
        qsizetype from = 0;
        // The `<=` allows one more pass after a trailing line feed: "a\n" inserts "a" and a new
        // block, then finds an empty piece and stops.
        while (from <= characters.size()) {
            const qsizetype lineBreak = characters.indexOf(QLatin1Char('\n'), from);
            const qsizetype to = lineBreak < 0 ? characters.size() : lineBreak;
            const QString piece = characters.sliced(from, to - from).toString();
            if (!piece.isEmpty()) {
                if (format)
                    cursor.insertText(piece, *format);
                else
                    cursor.insertText(piece);
            }
            if (lineBreak < 0)
                break;
            // Each line feed becomes a new block rather than a character.
            cursor.insertBlock();
            from = lineBreak + 1;
        }
    }
    cursor.endEditBlock();
    // The caret goes after the pasted text.
    setTextCursor(cursor);
    emit pasteFinished();
}

void SlideBodyEditor::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter with no modifier but the keypad one; Shift+Return and the like go to
    // QTextEdit.
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                             !(event->modifiers() & ~Qt::KeypadModifier);
    // When the empty command line is left, the key is consumed and no new line is inserted.
    if (plainReturn && leaveEmptyCommandLine()) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool SlideBodyEditor::leaveEmptyCommandLine()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    // Only a caret, with no selection, in a command line qualifies.
    if (cursor.hasSelection() || !isCommandBlock(block))
        return false;
    // Return behind an empty item ends its list, as the list rules do; in a
    // code block it ends the block as well, whatever follows.
    const bool emptyItem = cursor.atBlockEnd() && isEmptyListItem(block.text());
    // A line with text that is not an empty item keeps the usual Return.
    if (block.length() > 1 && !emptyItem)
        return false;
    // The line stays where it is, now an ordinary one: what is typed next
    // starts a paragraph below the code block, as a second Return does in a
    // list.
    SlideBodyAttributes attributes = bodyAttributes(block.charFormat(), block.blockFormat());
    // Dropping the block kind turns the line back into an ordinary one.
    attributes.block.reset();
    NormalizeFonts{}.constrain(attributes);
    const QTextCharFormat format = bodyCharFormat(attributes, m_codeFont, m_codeText);
    cursor.beginEditBlock();
    if (emptyItem) {
        // Deletes the item's text from the block's start up to the caret.
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.setBlockFormat(bodyBlockFormat(attributes));
    cursor.setBlockCharFormat(format);
    cursor.endEditBlock();
    setCurrentCharFormat(format);
    const qsizetype offset = cursor.position();
    // The body learns the caret and the ordinary attributes, so what is typed next is plain text.
    m_body->setSelection({offset, offset, attributes});
    return true;
}

bool SlideBodyEditor::isFramed(const QTextBlock &block) const
{
    // An empty command line counts as framed only while the caret is in it.
    return block.isValid() && isCommandBlock(block) &&
           (block.length() > 1 || block == textCursor().block());
}

void SlideBodyEditor::frameCodeBlocks(QTextBlock first, QTextBlock last)
{
    if (!first.isValid() || !last.isValid())
        return;
    // A neighbour's spacing depends on whether the changed lines are framed.
    if (first.previous().isValid())
        first = first.previous();
    if (last.next().isValid())
        last = last.next();
    // Saving and restoring the flag lets a caller that already set m_writing find it still set
    // afterwards.
    const bool writing = std::exchange(m_writing, true);
    QTextCursor cursor(document());
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        qreal top = 0;
        qreal bottom = 0;
        qreal side = 0;
        if (isFramed(block)) {
            using M = CodeBlockMetrics;
            side = M::paddingX;
            // The first line of a run takes margin plus padding above it (16) and each later line
            // the 2-pixel line spacing; the run's last line takes 16 below and the others 0.
            // Unframed lines go back to no margins.
            top = isFramed(block.previous()) ? M::lineSpacing : M::margin + M::paddingY;
            bottom = isFramed(block.next()) ? 0 : M::margin + M::paddingY;
        }
        // Formats are written only when a margin differs, so unchanged lines raise no change.
        if (format.topMargin() != top || format.bottomMargin() != bottom ||
            format.leftMargin() != side || format.rightMargin() != side) {
            format.setTopMargin(top);
            format.setBottomMargin(bottom);
            format.setLeftMargin(side);
            format.setRightMargin(side);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
        // The loop stops at `last`, which is the neighbour below the changed lines when there is
        // one.
        if (block == last)
            break;
    }
    // Qt lays the first block out without its top margin; the document's
    // own margin spaces a code block at the very top as presenting does.
    if (first == document()->begin()) {
        QTextFrameFormat root = document()->rootFrame()->frameFormat();
        const qreal top =
            isFramed(first) ? CodeBlockMetrics::margin + CodeBlockMetrics::paddingY : 0;
        if (root.topMargin() != top) {
            root.setTopMargin(top);
            document()->rootFrame()->setFrameFormat(root);
        }
    }
    m_writing = writing;
}

void SlideBodyEditor::paintEvent(QPaintEvent *event)
{
    {
        // The painter lives in this inner scope, so it ends before QTextEdit paints the text over
        // the backgrounds on the same viewport.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        // Translating by the scroll offsets turns document coordinates into viewport ones.
        painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        // The background spans the document's text width when one is set, else the viewport's
        // width.
        const qreal width =
            document()->textWidth() > 0 ? document()->textWidth() : viewport()->width();
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            if (!isFramed(block))
                continue;
            const QTextBlock first = block;
            // Consecutive framed lines share one background.
            while (isFramed(block.next()))
                block = block.next();
            // The background spans the lines' own extent and the padding
            // around them; the margins outside it stay the slide's.
            const QTextLayout *firstLines = first.layout();
            const QTextLayout *lastLines = block.layout();
            // A layout with no lines gives no extent to draw from.
            if (firstLines->lineCount() == 0 || lastLines->lineCount() == 0)
                continue;
            const QTextLine lastLine = lastLines->lineAt(lastLines->lineCount() - 1);
            // A run's first line has margin plus paddingY above it, so the background starts one
            // margin below the text before it.
            const qreal top =
                firstLines->position().y() + firstLines->lineAt(0).y() - CodeBlockMetrics::paddingY;
            const qreal bottom = lastLines->position().y() + lastLine.y() + lastLine.height() +
                                 CodeBlockMetrics::paddingY;
            QPainterPath shape;
            shape.addRoundedRect(QRectF(0, top, width, bottom - top), CodeBlockMetrics::radius,
                                 CodeBlockMetrics::radius);
            painter.fillPath(shape, m_codeBackground);
        }
    }
    QTextEdit::paintEvent(event);
}

} // namespace kestova
