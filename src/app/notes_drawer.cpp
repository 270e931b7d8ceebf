/*
 * Shows and edits the presenter notes of the current slide: a header with a caption and close
 * button, then a plain-text editor or, when no slide is current, a placeholder. Each edit in the
 * editor is written to the document as a slide edit, and document or selection changes come back
 * through showCurrentNotes, which replaces only the part of the text that differs so the caret and
 * scroll position stay. Dragging the header resizes the drawer: its height is the stored height
 * minus the live drag offset, clamped, and the result is stored on release.
 */
#include "notes_drawer.h"

#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "stage/body_text_format.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/section_caption.h"
#include "ui/shortcut_pass_through.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestova {

namespace {

double limitedHeight(double height)
{
    // Keeps every height between the drawer's smallest and largest, for the live drag and for the
    // stored height alike.
    return std::clamp(height, NotesDrawer::smallestHeight, NotesDrawer::largestHeight);
}

// The header's fill with a hairline along its top edge.
class NotesHeader : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The fill and the one-pixel top hairline take the token colours resolved for this widget.
        painter.fillRect(rect(), subtleFillColor().resolved(this));
        painter.fillRect(QRect(0, 0, width(), 1), hairlineColor().resolved(this));
    }
};

} // namespace

bool currentNotesAreBlank(const PresentationState &state, const DeckDocument &document)
{
    const std::optional<Slide> slide = state.currentSlide(document.deck().slides);
    // Blank means no current slide, or notes holding nothing but whitespace.
    return !slide || slide->notes.trimmed().isEmpty();
}

bool notesDrawerShown(const PresentationState &state, const DeckDocument &document)
{
    // Hidden notes still show while the current slide has notes, so the drawer is gone only when
    // notes are hidden and blank.
    return !state.notesHidden() || !currentNotesAreBlank(state, document);
}

NotesDrawer::NotesDrawer(PresentationState *state, DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_state(state), m_document(document), m_header(new NotesHeader(this)),
      m_closeButton(new QToolButton(m_header)), m_editor(new QPlainTextEdit(this)),
      m_placeholder(new QLabel(tr("No slide selected"), this))
{
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(5);
    // Resolved once at construction; the symbol pixmaps below are drawn in this colour.
    const QColor secondaryColor = secondaryTextColor().resolved(this);
    auto *icon = new QLabel(m_header);
    icon->setObjectName(QStringLiteral("notesSymbol"));
    icon->setPixmap(
        symbolPixmap(u"quote.bubble", headerSymbolSize, secondaryColor, devicePixelRatioF()));
    // This palette is given to the placeholder further down.
    QPalette secondary = icon->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor);
    secondary.setColor(QPalette::ButtonText, secondaryColor);
    headerRow->addWidget(icon);
    headerRow->addWidget(new SectionCaption(tr("Presenter Notes"), m_header));
    headerRow->addStretch();
    m_closeButton->setIcon(
        QIcon(symbolPixmap(u"xmark", closeSymbolSize, secondaryColor, devicePixelRatioF())));
    m_closeButton->setIconSize(QSize(closeSymbolSize, closeSymbolSize));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFixedSize(24, 24);
    FocusRingStyle::apply(m_closeButton);
    m_closeButton->setToolTip(
        tr("Hide Presenter Notes (%1)")
            .arg(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I).toString(QKeySequence::NativeText)));
    // The arrow over the button lies on top of the header's resize cursor.
    m_closeButton->setCursor(Qt::ArrowCursor);
    headerRow->addWidget(m_closeButton);
    // The header shows the resize cursor and its mouse events reach eventFilter, which turns a
    // left-button drag into a new height.
    m_header->setCursor(Qt::SizeVerCursor);
    m_header->installEventFilter(this);

    m_editor->setFont(regularTextFont());
    m_editor->setFrameShape(QFrame::NoFrame);
    // With the viewport unfilled and a transparent base, the editor shows the surface that
    // paintEvent fills.
    m_editor->viewport()->setAutoFillBackground(false);
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Text, primaryTextColor().resolved(this));
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(editorPalette);
    m_placeholder->setFont(systemFont(12));
    m_placeholder->setPalette(secondary);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Inside the body's padding of 8 above and below: 16 on every side.
    m_placeholder->setContentsMargins(0, 8, 0, 8);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 8);
    body->addWidget(m_editor);
    body->addWidget(m_placeholder);
    column->addLayout(body, 1);
    // The drawer's height is fixed, and changes only through setDragOffset.
    setFixedHeight(displayedHeight());

    // The button only marks the notes hidden in the presentation state.
    connect(m_closeButton, &QToolButton::clicked, this, [this] { m_state->setNotesHidden(true); });
    // The document undoes the notes; the editor's own history would go stale.
    m_editor->setUndoRedoEnabled(false);
    ShortcutPassThrough::install(m_editor, ShortcutPassThrough::Keys::documentEditing);
    // Each text change writes the notes; showCurrentNotes blocks the editor's signals, so its own
    // updates never write back.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &NotesDrawer::writeNotes);
    connect(m_state, &PresentationState::currentChanged, this, [this] { showCurrentNotes(); });
    // The change's cause is passed on, so undo and redo can move the caret to the text they
    // changed.
    connect(m_document, &DeckDocument::changed, this,
            [this](const DeckChange &change) { showCurrentNotes(change.cause); });
    showCurrentNotes();
}

int NotesDrawer::displayedHeight() const
{
    // A stored height of 200 with a drag offset of 30 (the mouse moved 30 down) shows 170, clamped
    // to the allowed range.
    return qRound(limitedHeight(m_notesHeight - m_notesDragOffset));
}

void NotesDrawer::showCurrentNotes(std::optional<DeckChange::Cause> cause)
{
    const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    m_editor->setVisible(slide.has_value());
    m_placeholder->setVisible(!slide);
    const std::optional<QUuid> slideId = slide ? std::optional(slide->id) : std::nullopt;
    // Compared before m_slideId is updated: a new slide or a change between a slide and none
    // replaces the whole text below.
    const bool sameSlide = slideId == m_slideId;
    m_slideId = slideId;
    const QString notes = slide ? slide->notes : QString();
    // Text the editor already holds stays, so typing keeps its cursor.
    const QString shown = m_editor->toPlainText();
    // Identical text leaves the editor untouched, caret and scroll included.
    if (shown == notes)
        return;
    const QSignalBlocker quiet(m_editor);
    if (!sameSlide) {
        m_editor->setPlainText(notes);
        return;
    }
    // Only the middle between the shared start and end is replaced: "abc" becoming "abXc" has
    // prefix 2 and suffix 1, so inserted = 4 − 1 − 2 = 1 and the empty range at 2 gets "X".
    const auto [prefix, suffix] = commonEnds(shown, notes);
    const qsizetype inserted = notes.size() - suffix - prefix;
    QScrollBar *scroll = m_editor->verticalScrollBar();
    const int scrolled = scroll->value();
    QTextCursor change(m_editor->document());
    change.setPosition(int(prefix));
    change.setPosition(int(shown.size() - suffix), QTextCursor::KeepAnchor);
    change.insertText(notes.sliced(prefix, inserted));
    // After undo or redo the caret goes to the end of the changed text; for other changes the
    // scroll position from before the edit is put back, as the insertion may have scrolled.
    if (cause == DeckChange::Cause::undo || cause == DeckChange::Cause::redo) {
        QTextCursor caret = m_editor->textCursor();
        caret.setPosition(int(prefix + inserted));
        m_editor->setTextCursor(caret);
    } else {
        scroll->setValue(scrolled);
    }
}

void NotesDrawer::writeNotes()
{
    // With no current slide there is nowhere to write.
    if (!m_slideId)
        return;
    const QString notes = m_editor->toPlainText();
    const QUuid id = *m_slideId;
    // The whole editor text replaces the slide's notes, under the label "Typing" and a key built
    // from the slide's id.
    m_document->editSlide(
        id, [&notes](Slide &slide) { slide.notes = notes; }, tr("Typing"),
        QStringLiteral("notes:") + id.toString());
}

void NotesDrawer::setDragOffset(double offset)
{
    m_notesDragOffset = offset;
    // Resizing happens live on every mouse move of the drag.
    setFixedHeight(displayedHeight());
}

bool NotesDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_header)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Window coordinates stay put while the header moves with the drawer's new height, which
        // local coordinates would not; buttons other than the left fall through.
        m_dragStartY = mouse->scenePosition().y();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragStartY) {
            // Moving up gives a negative offset and a taller drawer: from y 500 to 470, offset
            // −30, and 200 becomes 230.
            setDragOffset(static_cast<QMouseEvent *>(event)->scenePosition().y() - *m_dragStartY);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragStartY) {
            const double offset =
                static_cast<QMouseEvent *>(event)->scenePosition().y() - *m_dragStartY;
            m_dragStartY.reset();
            // The stored height takes the clamped result, and resetting the offset to 0 makes the
            // shown height equal it.
            m_notesHeight = limitedHeight(m_notesHeight - offset);
            setDragOffset(0);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void NotesDrawer::paintEvent(QPaintEvent *)
{
    // Fills the whole drawer with the surface colour, which shows through the transparent editor.
    QPainter(this).fillRect(rect(), surfaceColor().resolved(this));
}

} // namespace kestova
