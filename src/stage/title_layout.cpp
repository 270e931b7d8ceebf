/*
 * Lays out a slide as an eyebrow, a title and a body in one SlideContentLayout, and switches
 * between presenting and editing in place. setContent decides the mode. Presenting, the body is
 * cut by paragraphs and renderItems into lines and command blocks and handed to the PresentedBody,
 * step by step when the slide reveals. Editing, setEditing builds a body editor, a format bar and
 * shortcuts over the long-lived EditableSlideBody. Each body change goes through bodyTextChanged
 * to writeBody, which writes it to the slide, while list rewrites are queued with runSoon.
 * runPending runs the queue on the next event-loop turn, or sooner when input reaches the editor.
 * m_step names any body write that is not typing.
 */
#include "title_layout.h"

#include "model/body_formatting_operations.h"
#include "model/list_typing_rules.h"
#include "model/slide_functions.h"
#include "stage/body_text_format.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/format_bar.h"
#include "stage/growing_text_field.h"
#include "stage/slide_body_editor.h"
#include "stage/slide_label.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Space above the title, only when a title is shown; fitTitleField also reserves it.
constexpr int titleGap = 14;
constexpr int bodyGap = 24;
constexpr int minimumTitleHeight = 44;
// fitTitleField keeps this height free for the body editor below the title.
constexpr int minimumEditorHeight = 160;
// The bar's distance from the bottom edge; placeFormatBar adds the bar's shadow margin back.
constexpr int formatBarBottom = 24;

// Shift+Tab, which platforms report as Backtab; with Control or Alt it is
// left to the focus chain.
bool isOutdentKey(const QKeyEvent &key)
{
    // Tab with Shift counts as Backtab, since platforms differ in which they report.
    const bool backtab = key.key() == Qt::Key_Backtab ||
                         (key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ShiftModifier));
    // Combinations with Control, Alt or Meta fall to isFocusChainKey instead.
    return backtab &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Tab with Control, Alt or the logo key, Shift or not, is the focus chain's
// and the desktop's, never a tab in the body's text.
bool isFocusChainKey(const QKeyEvent &key)
{
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

TitleLayout::TitleLayout(StageContext *context, QWidget *parent)
    : SlideLayoutView(context, parent), m_layout(new SlideContentLayout(this)),
      m_eyebrow(new EyebrowView(context, this)), m_titleGap(new QSpacerItem(0, 0)),
      m_titleLabel(new SlideLabel(this)), m_titleBox(new QWidget(this)),
      m_titleField(new GrowingTextField(3, m_titleBox)), m_bodyGap(new QSpacerItem(0, bodyGap)),
      m_presentedBody(new PresentedBody(this)), m_bodyState(new EditableSlideBody(this))
{
    // Top to bottom in this order; setEditing later inserts the body editor just before
    // m_presentedBody, so it takes the body's place and stretch.
    m_layout->addWidget(m_eyebrow);
    m_layout->addItem(m_titleGap);
    m_layout->addWidget(m_titleLabel);
    m_layout->addWidget(m_titleBox);
    m_layout->addItem(m_bodyGap);
    m_layout->addWidget(m_presentedBody, 1);

    auto *titleBoxLayout = new QVBoxLayout(m_titleBox);
    titleBoxLayout->setContentsMargins(0, 0, 0, 0);
    // Top-aligned, so the growing field keeps its first line at the top of the box's minimum
    // height.
    titleBoxLayout->addWidget(m_titleField, 0, Qt::AlignTop);
    m_titleBox->setMinimumHeight(minimumTitleHeight);
    m_titleField->setPlaceholderText(tr("Slide title"));
    m_titleField->installEventFilter(this);
    connect(m_titleField, &GrowingTextField::textEdited, this, [this](const QString &text) {
        // There is no binding while presenting, so edits then write nothing.
        if (m_editing)
            m_editing->writeField(QStringLiteral("title"),
                                  [text](Slide &slide) { slide.title = text; });
    });
    connect(m_eyebrow, &EyebrowView::focusChanged, this, [this](bool focused) {
        // A focused eyebrow conceals the format bar, as a focused title does.
        m_eyebrowFocused = focused;
        updateConcealment();
    });
    connect(m_bodyState, &EditableSlideBody::textChanged, this, [this] {
        // m_lastText keeps the previous body so that the list rules can compare before and after;
        // it starts as an empty text.
        const AttributedText oldText = m_lastText;
        m_lastText = m_bodyState->text();
        bodyTextChanged(oldText, m_lastText);
    });
    connect(context, &StageContext::revealChanged, this, [this] {
        // Only a presented slide with content re-renders, and it animates the new step.
        if (!m_editing && m_hasContent)
            showPresentedBody(true);
    });
    // Later theme changes are picked up in setContent, which compares the context's theme with
    // m_theme.
    applyTheme();
}

TitleLayout::~TitleLayout() = default;

// Example: "a\r\nb" gives "a" (id 0; the \r is dropped) and "b" (id 1). An empty text gives one
// empty paragraph, and a trailing line feed gives a final empty one.
QList<AlignedParagraph> TitleLayout::paragraphs(const AttributedText &text)
{
    const QString &characters = text.text();
    QList<AlignedParagraph> result;
    qsizetype cursor = 0;
    for (qsizetype id = 0;; ++id) {
        const qsizetype lineBreak = characters.indexOf(QLatin1Char('\n'), cursor);
        qsizetype end = lineBreak < 0 ? characters.size() : lineBreak;
        // A carriage return in front of the line feed belongs to the break.
        if (end > cursor && characters.at(end - 1) == QLatin1Char('\r'))
            --end;
        AlignedParagraph paragraph;
        paragraph.id = id;
        paragraph.text = text.slice(cursor, end - cursor);
        // An empty line has no runs and keeps AlignedParagraph's default alignment and command
        // flag.
        if (!paragraph.text.runs().isEmpty()) {
            const SlideBodyAttributes &first = paragraph.text.runs().first().attributes;
            paragraph.alignment = first.alignment.value_or(SlideBodyAlignment::leading);
            paragraph.isCommand = first.block.has_value();
        }
        result.append(std::move(paragraph));
        if (lineBreak < 0)
            break;
        cursor = lineBreak + 1;
    }
    return result;
}

// Example: line, command, command, line, command becomes a paragraph, a block of two commands, a
// paragraph and a block of one.
QList<BodyRenderItem> TitleLayout::renderItems(const QList<AlignedParagraph> &paragraphs)
{
    QList<BodyRenderItem> items;
    QList<AlignedParagraph> pending;
    // std::exchange hands the gathered commands over and leaves pending empty for the next run.
    const auto flush = [&] {
        if (!pending.isEmpty())
            items.append({BodyRenderItem::Kind::commandBlock, std::exchange(pending, {})});
    };
    for (const AlignedParagraph &paragraph : paragraphs) {
        if (paragraph.isCommand) {
            pending.append(paragraph);
            continue;
        }
        flush();
        items.append({BodyRenderItem::Kind::paragraph, {paragraph}});
    }
    // Catches command lines at the end of the body.
    flush();
    return items;
}

QWidget *TitleLayout::firstField() const
{
    // The title, though the eyebrow stands above it: a slide is named first.
    return m_editing && isVisible() ? m_titleField : nullptr;
}

QWidget *TitleLayout::titleView() const
{
    // While editing, the field stands for the title even when the slide has none.
    return m_editing ? static_cast<QWidget *>(m_titleField) : m_titleLabel;
}

void TitleLayout::applyTheme()
{
    m_theme = context()->theme();
    setSlideLabelFont(m_titleLabel, m_theme.titleFont, m_theme.primaryText);
    m_titleField->setTextFont(m_theme.titleFont, m_theme.primaryText);
    if (m_bodyEditor)
        m_bodyEditor->setTheme(m_theme);
}

void TitleLayout::setContent(const Slide &slide, const QColor &accent,
                             const std::optional<SlideBinding> &editing)
{
    if (context()->theme() != m_theme)
        applyTheme();
    // True on the first call or when editing starts or ends. Only then is setEditing run, so
    // updates in the same mode keep the editor and the bar.
    const bool modeChanged = !m_hasContent || editing.has_value() != m_editing.has_value();
    m_slide = slide;
    m_editing = editing;
    m_hasContent = true;
    const bool presenting = !editing;
    m_layout->setPresenting(presenting);

    // While editing, the eyebrow always shows so that it can be filled.
    m_eyebrow->setVisible(!presenting || EyebrowView::hasContent(slide, context()->deckTitle()));
    m_eyebrow->setContent(slide, accent, editing);

    // Presenting an untitled slide collapses the gap and the label together.
    const bool hasTitle = !presenting || !slide.title.isEmpty();
    m_titleGap->changeSize(0, hasTitle ? titleGap : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_titleLabel->setVisible(presenting && hasTitle);
    m_titleBox->setVisible(!presenting);
    if (presenting)
        m_titleLabel->setText(slide.title);
    else
        m_titleField->setStoredText(slide.title);

    if (modeChanged)
        setEditing(!presenting);
    if (presenting) {
        showPresentedBody(false);
    } else {
        // editorForm runs only when the slide's body differs from the one it was last made from;
        // writeBody records its own writes, so their echo skips the conversion.
        if (slide.body != m_modelBodySource) {
            m_modelBodySource = slide.body;
            m_modelBody = editorForm(slide.body);
        }
        // Equal texts leave the editor untouched, so its selection stays.
        syncFromModel(m_modelBody);
    }
    // Run after the eyebrow's visibility is set, since the height limit depends on it.
    fitTitleField();
    m_layout->invalidate();
}

void TitleLayout::showPresentedBody(bool animated)
{
    const RevealState reveal = context()->reveal();
    QList<QList<BodyRenderItem>> steps;
    qsizetype shown = 0;
    // All at once: one step holding the whole body, or no step for an empty body.
    if (reveal.mode == RevealMode::all) {
        if (!m_slide.body.isEmpty())
            steps.append(renderItems(paragraphs(m_slide.body)));
        shown = steps.size();
    } else {
        for (const AttributedText &step : revealSteps(m_slide))
            steps.append(renderItems(paragraphs(step)));
        // Step k is hidden while the index is below k.
        shown = std::clamp<qint64>(reveal.index + 1, 0, steps.size());
    }
    const bool changed = reveal != m_reveal;
    m_reveal = reveal;
    m_presentedBody->setContent(steps, m_theme);
    // Animates only a real change of reveal state in reveal mode; setContent passes false, so new
    // content appears at once.
    m_presentedBody->setShownSteps(shown, animated && changed && reveal.mode == RevealMode::reveal);
}

void TitleLayout::setEditing(bool editing)
{
    m_presentedBody->setVisible(!editing);
    if (!editing) {
        // The shared m_bodyState is kept, so the body text outlives each editor.
        delete m_bodyEditor;
        m_bodyEditor = nullptr;
        delete m_formatBar;
        m_formatBar = nullptr;
        qDeleteAll(std::exchange(m_shortcuts, {}));
        // The title field is hidden now and may send no FocusOut, so a stale flag would conceal
        // the next bar.
        m_titleFocused = false;
        return;
    }
    m_bodyEditor = new SlideBodyEditor(m_bodyState, this);
    m_bodyEditor->setMinimumHeight(minimumEditorHeight);
    m_bodyEditor->setTheme(m_theme);
    m_layout->insertWidget(m_layout->indexOf(m_presentedBody), m_bodyEditor, 1);
    connect(m_bodyEditor, &SlideBodyEditor::colorPicked, this, &TitleLayout::applyTextColor);
    connect(m_bodyEditor, &SlideBodyEditor::pasteStarted, this, [this] {
        // The whole paste becomes one write named "Paste", cleared when the paste ends.
        m_step = Step{tr("Paste"), QString()};
    });
    connect(m_bodyEditor, &SlideBodyEditor::pasteFinished, this, [this] { m_step.reset(); });

    m_formatBar = new FormatBar(m_bodyState, this);
    m_formatBar->setCommandRunner([this](const std::function<void()> &command) {
        // Each format command is one "Format" write with no merge key.
        runAsStep(Step{tr("Format"), QString()}, command);
    });
    // Each opening of the colour panel starts a new session, whose number keys the colour writes
    // in applyTextColor.
    connect(m_formatBar, &FormatBar::colorPanelOpening, this, [this] { ++m_colorSession; });
    const std::pair<QKeySequence, FormatCommand> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_B), FormatCommand::bold},
        {QKeySequence(Qt::CTRL | Qt::Key_I), FormatCommand::italic},
        {QKeySequence(Qt::CTRL | Qt::Key_U), FormatCommand::underline},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X), FormatCommand::strikethrough}};
    for (const auto &[keys, command] : shortcuts) {
        auto *shortcut = new QShortcut(keys, this);
        // The shortcuts fire only while the focus is within this layout.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, command] { m_formatBar->perform(command); });
        m_shortcuts.append(shortcut);
    }
    // Keys reach the editor itself and mouse presses reach its viewport, so both are filtered.
    m_bodyEditor->installEventFilter(this);
    m_bodyEditor->viewport()->installEventFilter(this);
    m_formatBar->installEventFilter(this);
    m_formatBar->show();
    // The bar starts concealed if the title or eyebrow already has focus.
    updateConcealment();
    placeFormatBar();
}

void TitleLayout::resizeEvent(QResizeEvent *event)
{
    SlideLayoutView::resizeEvent(event);
    fitTitleField();
    placeFormatBar();
}

void TitleLayout::fitTitleField()
{
    // Where the slide is too short for the title's lines above the body
    // editor's least height, the title shows fewer lines whole, not one cut.
    const QMargins insets = m_layout->contentsMargins();
    // isVisibleTo counts the eyebrow even before this layout is on screen. Example: height 500,
    // margins 40 and 40, eyebrow 20: 500-80-20-14-24-160 leaves 202 for the title.
    const int eyebrow = m_eyebrow->isVisibleTo(this) ? m_eyebrow->height() : 0;
    m_titleField->setHeightLimit(height() - insets.top() - insets.bottom() - eyebrow - titleGap -
                                 bodyGap - minimumEditorHeight);
}

bool TitleLayout::eventFilter(QObject *watched, QEvent *event)
{
    // The bar keeps its own size; it is centred again whenever that changes.
    if (watched == m_formatBar && event->type() == QEvent::Resize)
        placeFormatBar();
    if (m_bodyEditor && (watched == m_bodyEditor || watched == m_bodyEditor->viewport())) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
            // Queued rewrites run before the input changes the text, since a rewrite made for an
            // older text is dropped.
            runPending();
            break;
        default:
            break;
        }
        // Shift+Tab undoes what Tab does in a list item, as the bar's
        // outdent does; the editor would pass it on, and the focus would
        // leave the body with the next words.
        if (event->type() == QEvent::KeyPress && isOutdentKey(*static_cast<QKeyEvent *>(event))) {
            m_formatBar->perform(FormatCommand::outdent);
            // Consumed here, so the editor never sees it.
            return true;
        }
        // Kept from the editor, which would take it for a tab, and left
        // unaccepted, so that it goes on to the widgets around the body.
        if (event->type() == QEvent::KeyPress &&
            isFocusChainKey(*static_cast<QKeyEvent *>(event))) {
            event->ignore();
            return true;
        }
    }
    if (watched == m_titleField &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Title focus conceals the format bar, as the eyebrow's does.
        m_titleFocused = event->type() == QEvent::FocusIn;
        updateConcealment();
    }
    return SlideLayoutView::eventFilter(watched, event);
}

void TitleLayout::placeFormatBar()
{
    if (!m_formatBar)
        return;
    m_formatBar->setCompact(isCompact(width()));
    const QSize size = m_formatBar->sizeHint();
    // Centred horizontally. Example: width 800 and a bar 300 wide give x = 250.
    m_formatBar->move((width() - size.width()) / 2,
                      height() - formatBarBottom - size.height() + FormatBar::shadowMargin);
    // The bar floats over the body editor, so it is kept on top.
    m_formatBar->raise();
}

void TitleLayout::updateConcealment()
{
    if (m_formatBar)
        m_formatBar->setConcealed(m_titleFocused || m_eyebrowFocused);
}

void TitleLayout::runAsStep(const Step &step, const std::function<void()> &change)
{
    // Only writes made synchronously inside change carry the step; tasks queued by runSoon write
    // as typing.
    m_step = step;
    change();
    m_step.reset();
}

void TitleLayout::applyTextColor(const QColor &color)
{
    // Alpha is dropped; only the colour is written.
    const QRgb rgb = qRgb(color.red(), color.green(), color.blue());
    // Example: in session 2 the key is fieldKey("body-color-2"), shared by every colour picked
    // while that panel is open. The key is empty when not editing.
    const Step step{tr("Text Color"),
                    m_editing
                        ? m_editing->fieldKey(QStringLiteral("body-color-%1").arg(m_colorSession))
                        : QString()};
    runAsStep(step, [this, rgb] {
        const AttributedTextSelection selection = m_bodyState->selection();
        const AttributedText &text = m_bodyState->text();
        // With no selection, only the attributes of the next typed characters change; the text
        // stays.
        if (selection.isInsertionPoint()) {
            AttributedTextSelection typing = selection;
            typing.typingAttributes = typingAttributes(text, selection);
            typing.typingAttributes->foregroundColor = rgb;
            m_bodyState->setSelection(typing);
            return;
        }
        // Otherwise the colour is set over the clamped selected range.
        const SelectionBounds bounds = clampedSelectionBounds(selection);
        m_bodyState->setText(text.withChangedAttributes(
            bounds.lower, bounds.upper - bounds.lower,
            [rgb](SlideBodyAttributes &attributes) { attributes.foregroundColor = rgb; }));
    });
}

void TitleLayout::syncFromModel(const AttributedText &body)
{
    if (m_bodyState->text() == body)
        return;
    // Set before setText so that the textChanged it causes skips the list rules. It is cleared on
    // the next run of the queue, after that change has been handled.
    m_isApplyingModelSync = true;
    m_bodyState->setText(body);
    runSoon([this] { m_isApplyingModelSync = false; });
}

void TitleLayout::writeBody(const AttributedText &text)
{
    // A text equal to the slide's body, such as the echo of syncFromModel, writes nothing.
    if (!m_editing || text == m_modelBody)
        return;
    const auto change = [text](Slide &slide) { slide.body = text; };
    // A named step writes with its name and merge key; plain typing goes through the binding's
    // "body" field.
    if (m_step)
        m_editing->write(change, m_step->name, m_step->mergeKey);
    else
        m_editing->writeField(QStringLiteral("body"), change);
    // The document now holds this body; its echo needs no conversion.
    m_modelBodySource = text;
    m_modelBody = text;
}

void TitleLayout::bodyTextChanged(const AttributedText &oldText, const AttributedText &newText)
{
    // Written before the list rules run, so the slide holds what was typed even if a rewrite
    // follows.
    writeBody(newText);
    if (m_isApplyingModelSync)
        return;
    const QString &oldPlain = oldText.text();
    const QString &newPlain = newText.text();
    const CaretOffsetQuery caret = [this] { return caretOffset(); };
    // Continuing a list on Return is tried first, then indenting a list item on Tab.
    std::optional<ListRewrite> rewrite = continueList(oldPlain, newPlain, caret);
    if (!rewrite)
        rewrite = indentListItemOnTab(oldPlain, newPlain, caret);
    if (rewrite) {
        // Never inside the editor's own change: the rewrite runs next.
        runSoon([this, rewrite = *rewrite, newText] {
            applyBodyRewrite(rewrite.text, rewrite.caret, newText);
        });
        return;
    }
    // Nothing to do unless the new text has a doubled marker and the text actually changed.
    if (!firstDoubledMarkerRange(newPlain) || oldPlain == newPlain)
        return;
    const std::optional<qsizetype> offset = caretOffset();
    if (!offset)
        return;
    const std::optional<DoubledMarkerRange> range = doubledMarkerRangeAtCaret(newPlain, *offset);
    if (!range)
        return;
    // Only markers the change itself made are taken out: a keystroke elsewhere
    // in a line such as "• 3. Results" keeps its "3. ".
    const auto [prefix, suffix] = commonEnds(oldPlain, newPlain);
    // lastIndexOf returns -1 when no line feed comes before, which makes the start 0.
    const qsizetype lineStart = newPlain.lastIndexOf(QLatin1Char('\n'), range->from - 1) + 1;
    // The change must reach into the marker's line and not lie wholly after the marker.
    if (prefix > range->to || newPlain.size() - suffix < lineStart)
        return;
    runSoon(
        [this, newText, range = *range] { removeDoubledMarkers(newText, range.from, range.to); });
}

std::optional<qsizetype> TitleLayout::caretOffset() const
{
    const AttributedTextSelection &selection = m_bodyState->selection();
    const qsizetype offset = std::min(selection.anchor, selection.position);
    // A range gives its start; the result is clamped to the text's length.
    return std::clamp<qsizetype>(selection.isInsertionPoint() ? selection.position : offset, 0,
                                 m_bodyState->text().text().size());
}

void TitleLayout::applyBodyRewrite(const QString &plain, qsizetype caret,
                                   const AttributedText &madeFor)
{
    // Dropped if editing ended or the text changed since the rewrite was queued.
    if (!m_editing || m_bodyState->text() != madeFor)
        return;
    AttributedText patched = madeFor;
    applyPlainTextDiff(patched, plain);
    m_bodyState->setText(patched);
    writeBody(patched);
    // The caret moves in a later task, after the editor has taken the new text.
    placeCaretLater(patched, caret);
}

void TitleLayout::removeDoubledMarkers(const AttributedText &madeFor, qsizetype from, qsizetype to)
{
    if (!m_editing || m_bodyState->text() != madeFor)
        return;
    // Removes the characters from `from` to `to`; the caret then goes where they began.
    const AttributedText result = madeFor.replaced({{from, to - from, QString()}});
    m_bodyState->setText(result);
    writeBody(result);
    placeCaretLater(result, from);
}

void TitleLayout::placeCaretLater(const AttributedText &madeFor, qsizetype caret)
{
    runSoon([this, madeFor, caret] {
        // A newer text since then makes the caret position meaningless, so it is left alone.
        if (m_bodyState->text() != madeFor)
            return;
        const qsizetype offset = std::clamp<qsizetype>(caret, 0, madeFor.text().size());
        m_bodyState->setSelection({offset, offset, std::nullopt});
    });
}

void TitleLayout::runSoon(std::function<void()> task)
{
    m_pending.append(std::move(task));
    // Only the first task of a batch starts a timer; later ones join it until the queue is
    // drained.
    if (m_pending.size() == 1)
        QTimer::singleShot(0, this, &TitleLayout::runPending);
}

void TitleLayout::runPending()
{
    // Tasks queue their follow-ups here too; they run in the same pass.
    while (!m_pending.isEmpty())
        m_pending.takeFirst()();
}

} // namespace kestova
