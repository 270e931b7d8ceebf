/*
 * Runs a modal sheet that edits one action of one slide, finding both each time by their ids in
 * the document's deck. Each control's signal goes through edit() or write(), which read the
 * current stored action, change one field and replace the whole action through editSlide(). The
 * document's changed signal brings the edit back through follow() into showAction(), which updates
 * all controls, or closes the sheet once the action is gone. The Test button hands a copy of the
 * action to an ActionRunner, whose state the result line shows. The form's height is fitted
 * between its content and the room the screen leaves.
 */
#include "sheets/action_editor_sheet.h"

#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "sheets/action_automation_section.h"
#include "sheets/action_form_kit.h"
#include "sheets/action_request_sections.h"
#include "ui/button_styles.h"
#include "ui/code_text_editor.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/screen_fit.h"
#include "ui/symbol_tile.h"
#include "ui/tool_tip_text.h"

#include "snapshots/quick_look_theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kestova {

namespace {

// Returns a pointer into the deck, or null when no slide has that id; callers use it before the
// deck can change.
const Slide *findSlide(const Deck &deck, const QUuid &slideId)
{
    for (const Slide &slide : deck.slides) {
        if (slide.id == slideId)
            return &slide;
    }
    return nullptr;
}

// The same search over the slide's actions; the first action with the id wins.
const SlideAction *findAction(const Slide &slide, const QUuid &actionId)
{
    for (const SlideAction &action : slide.actions) {
        if (action.id == actionId)
            return &action;
    }
    return nullptr;
}

// A one-pixel line filled with the hairline colour, spanning the width the layout gives it.
QWidget *fullWidthDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, hairlineColor().resolved(line));
    line->setPalette(palette);
    return line;
}

void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// One half of the kind picker; it is checkable so it can show which kind is chosen.
QToolButton *segment(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setFont(systemFont(12, QFont::Medium));
    FocusRingStyle::apply(button);
    return button;
}

// The secondary button look with a symbol before the label, which the kit's
// styles leave out.
class SymbolButtonStyle : public SecondaryButtonStyle
{
public:
    static constexpr int symbolSize = 10;
    static constexpr int symbolGap = 6;

    explicit SymbolButtonStyle(QString symbol, QObject *parent) : m_symbol(std::move(symbol))
    {
        // The style becomes a child of parent and is deleted with it.
        setParent(parent);
    }

    void apply(QAbstractButton *button) { applyTo(button, this); }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // Push buttons are drawn in two passes: the base style draws the button with its text
        // removed, then the symbol and label are painted as one unit centred on the button. Other
        // elements and other options go straight to the base style.
        const auto *buttonOption = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element != CE_PushButton || !buttonOption) {
            SecondaryButtonStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionButton shape = *buttonOption;
        shape.text.clear();
        SecondaryButtonStyle::drawControl(element, &shape, painter, widget);

        const bool enabled = option->state & State_Enabled;
        const QFontMetricsF metrics(labelFont());
        const qreal labelWidth = metrics.horizontalAdvance(buttonOption->text);
        const QRectF rect = option->rect;
        // With a 40-pixel label and a centre at x 60, left is 60 - (10 + 6 + 40) / 2 = 32: the
        // symbol covers 32 to 42 and the label starts at 48.
        const qreal left = rect.center().x() - (symbolSize + symbolGap + labelWidth) / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A pressed button paints its symbol and label at the style's pressed opacity.
        painter->setOpacity(option->state & State_Sunken ? pressedOpacity() : 1.0);
        const QColor color = labelColor(option->palette, enabled);
        paintSymbol(*painter, m_symbol,
                    QRectF(left, rect.center().y() - symbolSize / 2.0, symbolSize, symbolSize),
                    color);
        painter->setFont(labelFont());
        painter->setPen(color);
        painter->drawText(
            QRectF(left + symbolSize + symbolGap, rect.top(), labelWidth + 1, rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, buttonOption->text);
        painter->restore();
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = SecondaryButtonStyle::sizeFromContents(type, option, size, widget);
        // Widens the base size by the symbol and its gap, 16 pixels, so the label drawn after the
        // symbol still fits.
        if (type == CT_PushButton)
            result.rwidth() += symbolSize + symbolGap;
        return result;
    }

private:
    QString m_symbol;
};

// Deletes `runner` once the runs it has under way have ended, so that their
// requests, scripts and reloads all take place.
void deleteWhenIdle(ActionRunner *runner)
{
    // Only direct ActionRun children that have not finished count.
    QList<ActionRun *> running = runner->findChildren<ActionRun *>(Qt::FindDirectChildrenOnly);
    running.removeIf([](const ActionRun *run) { return run->isFinished(); });
    if (running.isEmpty()) {
        delete runner;
        return;
    }
    // A shared countdown: with two runs under way it starts at 2, and the runner goes only when
    // the second finished signal brings it to 0.
    auto left = std::make_shared<qsizetype>(running.size());
    for (ActionRun *run : std::as_const(running)) {
        // The runner is the connection's context, so these connections end with it.
        QObject::connect(run, &ActionRun::finished, runner, [runner, left] {
            if (--*left == 0)
                runner->deleteLater();
        });
    }
}

// The platform's standard green and red of status dots.
const QColor successDot(52, 199, 89);
const QColor failureDot(255, 59, 48);

} // namespace

QString resultFirstLine(const QString &text)
{
    // Empty lines are skipped, so a text of a newline, OK, a newline and more gives OK; a text
    // made only of newlines comes back unchanged.
    const QStringList pieces = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? text : pieces.first();
}

ActionTestResultLine::ActionTestResultLine(QWidget *parent)
    : QWidget(parent), m_progress(new QProgressBar(this)), m_running(new QLabel(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(18);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(16, 16);
    m_running->setText(tr("Running\u2026"));
    m_running->setFont(systemFont(12));
    setColor(m_running, QPalette::WindowText, secondaryTextColor().resolved(this));
    row->addWidget(m_progress);
    row->addWidget(m_running);
    row->addStretch(1);
    // Starts from a default state; setState() decides which parts show.
    setState({});
}

void ActionTestResultLine::setState(const ActionRunner::RunState &state)
{
    m_state = state;
    using Kind = ActionRunner::RunState::Kind;
    const bool running = state.kind == Kind::running;
    // The spinner and the Running label show only while a run is going, and paintEvent() paints
    // only finished results, so the two never show together.
    m_progress->setVisible(running);
    m_running->setVisible(running);
    const bool finished = state.kind == Kind::success || state.kind == Kind::failure;
    // The whole result as plain text, so that a server's reply is never
    // read as markup.
    setToolTip(finished && !state.text.isEmpty() ? plainTextToolTip(state.text) : QString());
    // Repaints for the dot and text, which paintEvent() draws from m_state.
    update();
}

QString ActionTestResultLine::shownText() const
{
    using Kind = ActionRunner::RunState::Kind;
    // Only finished states have text: the first line of the result, cut with an ellipsis to the
    // width left after the 14 pixels taken by the dot and its gap.
    if (m_state.kind != Kind::success && m_state.kind != Kind::failure)
        return {};
    const QFontMetrics metrics(monospacedFont(systemFont(11)));
    return metrics.elidedText(resultFirstLine(m_state.text), Qt::ElideRight,
                              std::max(0, width() - 14));
}

void ActionTestResultLine::paintEvent(QPaintEvent *)
{
    using Kind = ActionRunner::RunState::Kind;
    if (m_state.kind != Kind::success && m_state.kind != Kind::failure)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_state.kind == Kind::success ? successDot : failureDot);
    // A 7-pixel dot centred vertically; the text starts 7 pixels past it, at x 14.
    painter.drawEllipse(QRectF(0, middle - 3.5, 7, 7));
    painter.setPen(primaryTextColor().resolved(this));
    painter.setFont(monospacedFont(systemFont(11)));
    painter.drawText(QRectF(14, 0, width() - 14, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownText());
}

ActionEditorSheet::ActionEditorSheet(DeckDocument *document, PresentationState *state,
                                     const QUuid &slideId, const QUuid &actionId, QWidget *parent)
    : QDialog(parent), m_document(document), m_state(state), m_slideId(slideId),
      m_actionId(actionId), m_runner(new ActionRunner),
      m_apiTile(new SymbolTile(QStringLiteral("network"), 38)),
      m_scriptTile(new SymbolTile(QStringLiteral("curlybraces"), 38)), m_name(new QLineEdit),
      m_subtitle(new QLabel), m_apiKind(segment(tr("API Request"), this)),
      m_scriptKind(segment(tr("Page Script"), this)), m_form(new QScrollArea),
      m_formContent(new QWidget), m_request(new ActionRequestSections),
      m_script(new ActionCodeEditor(QStringLiteral("document.querySelector(\"#refresh\").click()"),
                                    170)),
      m_cookies(new ActionFormSwitch), m_reload(new ActionFormSwitch),
      m_automation(new ActionAutomationSection), m_test(new QPushButton(tr("Test"))),
      m_result(new ActionTestResultLine), m_done(new QPushButton(tr("Done")))
{
    // m_runner has no parent; the destructor hands it to deleteWhenIdle() instead of deleting it
    // with the sheet.
    setWindowTitle(tr("Edit Action"));
    setFixedWidth(sheetWidth);
    setAutoFillBackground(true);
    setColor(this, QPalette::Window, surfaceColor().resolved(this));
    auto *sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);
    // SetFixedSize makes the sheet take its layout's size hint, so each height fitForm() gives the
    // form resizes the whole sheet.
    sheet->setSizeConstraint(QLayout::SetFixedSize);

    // Header: tile, name and subtitle, kind picker.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 18, 20, 18);
    header->setSpacing(12);
    header->addWidget(m_apiTile);
    header->addWidget(m_scriptTile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_name->setFrame(false);
    m_name->setPlaceholderText(tr("Untitled Action"));
    m_name->setAccessibleName(tr("Name"));
    m_name->setFont(systemFont(17, QFont::DemiBold));
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::Base, Qt::transparent);
    namePalette.setColor(QPalette::Text, primaryTextColor().resolved(this));
    m_name->setPalette(namePalette);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(captionFont());
    setColor(m_subtitle, QPalette::WindowText, secondaryTextColor().resolved(this));
    titles->addWidget(m_name);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    // Adds only the difference, since the layout puts its own 12-pixel spacing there too: 12 + 4
    // gives a 16-pixel gap before the picker.
    header->addSpacing(16 - header->spacing());
    // A button group is exclusive by default, so checking one kind unchecks the other.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_apiKind);
    kinds->addButton(m_scriptKind);
    auto *picker = new QHBoxLayout;
    picker->setSpacing(0);
    picker->addWidget(m_apiKind);
    picker->addWidget(m_scriptKind);
    header->addLayout(picker);
    sheet->addLayout(header);
    sheet->addWidget(fullWidthDivider(this));

    // The form.
    auto *form = new QVBoxLayout(m_formContent);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(26);
    form->addWidget(m_request);
    auto *scriptCard = new ActionFormCard;
    scriptCard->addWidget(m_script);
    m_scriptSection = new ActionFormSection(
        tr("Script"),
        tr("Runs as an async function in the page. A returned value appears in the test result."),
        nullptr, scriptCard);
    form->addWidget(m_scriptSection);
    auto *behavior = new ActionFormCard;
    m_cookiesRow =
        new ActionFormRow(tr("Send profile cookies"),
                          tr("Attach the slide's browser-profile cookies for this URL"), m_cookies);
    m_cookiesDivider = new ActionFormDivider;
    behavior->addWidget(m_cookiesRow);
    behavior->addWidget(m_cookiesDivider);
    behavior->addWidget(new ActionFormRow(tr("Reload live view on success"),
                                          tr("Refresh the slide's web page after the action "
                                             "succeeds"),
                                          m_reload));
    form->addWidget(new ActionFormSection(tr("Behavior"), std::nullopt, nullptr, behavior));
    form->addWidget(m_automation);
    form->addStretch(1);
    m_formContent->setAutoFillBackground(false);
    m_form->setWidget(m_formContent);
    m_form->setWidgetResizable(true);
    m_form->setFrameShape(QFrame::NoFrame);
    m_form->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width is fixed for good; the height set here is only a start, which fitForm() replaces.
    m_form->setFixedSize(sheetWidth, initialFormHeight);
    m_form->viewport()->setAutoFillBackground(false);
    showFocusRingAround(m_form);
    // Layout requests of the content reach eventFilter(), which refits the form as sections show,
    // hide or grow.
    m_formContent->installEventFilter(this);
    // The callback refits the form and activates the sheet's layout, so the sheet's fixed size
    // follows the new form height at once.
    keepFramedInsideScreen(this, [this] {
        fitForm();
        layout()->activate();
    });
    sheet->addWidget(m_form);
    sheet->addWidget(fullWidthDivider(this));

    // Footer.
    auto *footer = new QWidget;
    footer->setAutoFillBackground(true);
    setColor(footer, QPalette::Window, subtleFillColor().resolved(this));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 12, 20, 12);
    footerRow->setSpacing(12);
    m_test->setToolTip(tr("Run this action now with the current settings"));
    // Test never becomes the default button, so Return presses Done, which accepts the dialog.
    m_test->setAutoDefault(false);
    PrimaryButtonStyle::apply(m_done);
    m_done->setDefault(true);
    footerRow->addWidget(m_test);
    // Made after the button joined the footer, so that the footer, which
    // deletes its children in the order they came, deletes the button first.
    (new SymbolButtonStyle(QStringLiteral("play.fill"), footer))->apply(m_test);
    footerRow->addWidget(m_result, 1);
    footerRow->addSpacing(12);
    footerRow->addWidget(m_done);
    sheet->addWidget(footer);

    // textEdited fires only for the user's edits, not for setText() in showAction(), so showing an
    // action does not write it back.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &name) {
        edit(QStringLiteral("name"), true, [&](SlideAction &action) { action.name = name; });
    });
    connect(m_apiKind, &QToolButton::clicked, this, [this] {
        edit(QStringLiteral("kind"), false,
             [](SlideAction &action) { action.kindCase = SlideActionKindCase::apiRequest; });
    });
    connect(m_scriptKind, &QToolButton::clicked, this, [this] {
        edit(QStringLiteral("kind"), false,
             [](SlideAction &action) { action.kindCase = SlideActionKindCase::pageScript; });
    });
    connect(m_request, &ActionRequestSections::requestEdited, this,
            [this](const APIRequestSpec &spec, const QString &field) {
                // Request fields count as typing except method and headers, which are written as
                // single edits with no key.
                const bool typing =
                    field != QLatin1String("method") && field != QLatin1String("headers");
                edit(QStringLiteral("request.") + field, typing,
                     [&](SlideAction &action) { action.request = spec; });
            });
    connect(m_script, &ActionCodeEditor::textEdited, this, [this](const QString &script) {
        edit(QStringLiteral("script"), true, [&](SlideAction &action) { action.script = script; });
    });
    connect(m_cookies, &ActionFormSwitch::clicked, this, [this](bool on) {
        edit(QStringLiteral("useProfileCookies"), false,
             [&](SlideAction &action) { action.request.useProfileCookies = on; });
    });
    connect(m_reload, &ActionFormSwitch::clicked, this, [this](bool on) {
        edit(QStringLiteral("reloadsLiveView"), false,
             [&](SlideAction &action) { action.reloadsLiveView = on; });
    });
    // The section sends a whole action it built from the one last shown to it, so that action goes
    // straight to write().
    connect(
        m_automation, &ActionAutomationSection::actionEdited, this,
        [this](const SlideAction &action, const QString &field) { write(action, field, false); });
    connect(m_test, &QPushButton::clicked, this, &ActionEditorSheet::runTest);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    // Any change of the runner's state reloads the test line, which reads only this action's
    // state.
    connect(m_runner, &ActionRunner::stateChanged, this, &ActionEditorSheet::showTestState);
    // Without a document the sheet shows a default action and writes nothing.
    if (document)
        connect(document, &DeckDocument::changed, this, &ActionEditorSheet::follow);

    // Fills the controls and the test line from the start.
    showAction();
    showTestState();
}

ActionEditorSheet::~ActionEditorSheet()
{
    deleteWhenIdle(m_runner);
}

ActionEditorSheet *ActionEditorSheet::openOn(QWidget *parent, DeckDocument *document,
                                             PresentationState *state, const QUuid &slideId,
                                             const QUuid &actionId)
{
    // open() returns at once, and with WA_DeleteOnClose the returned sheet is deleted when it
    // closes, so callers must not keep the pointer past that.
    auto *sheet = new ActionEditorSheet(document, state, slideId, actionId, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

bool ActionEditorSheet::actionExists() const
{
    if (!m_document)
        return false;
    const Slide *slide = findSlide(m_document->deck(), m_slideId);
    return slide && findAction(*slide, m_actionId);
}

SlideAction ActionEditorSheet::editedAction() const
{
    // Returns a copy of the stored action; when the document, slide or action is missing, returns
    // a default action with only the id set.
    if (m_document) {
        if (const Slide *slide = findSlide(m_document->deck(), m_slideId)) {
            if (const SlideAction *action = findAction(*slide, m_actionId))
                return *action;
        }
    }
    SlideAction fallback;
    fallback.id = m_actionId;
    return fallback;
}

QString ActionEditorSheet::tileSymbol() const
{
    // Reads whichever tile is shown, so the symbol follows the last showAction().
    return m_scriptTile->isHidden() ? m_apiTile->symbol() : m_scriptTile->symbol();
}

void ActionEditorSheet::edit(const QString &field, bool typing,
                             const std::function<void(SlideAction &)> &change)
{
    // Changes start from the stored action, not from the controls, so only the given field differs
    // from what the document holds.
    SlideAction action = editedAction();
    change(action);
    write(action, field, typing);
}

void ActionEditorSheet::write(const SlideAction &action, const QString &field, bool typing)
{
    if (!m_document)
        return;
    if (m_showing) {
        // A field that clamps a value shown to it writes back; the document
        // takes that once its own change is over.
        QTimer::singleShot(0, this, [this, action, field] { write(action, field, false); });
        return;
    }
    const QUuid actionId = m_actionId;
    // Replaces the whole stored action of the first action with a matching id; the slide's other
    // actions stay as they are.
    const auto replace = [&action, &actionId](Slide &slide) {
        for (SlideAction &stored : slide.actions) {
            if (stored.id == actionId) {
                stored = action;
                return;
            }
        }
    };
    // Typing writes carry a key built from the slide id, action id and field, so edits to one
    // field of one action share a key and different fields get different keys. Other writes pass
    // no key and are named Edit Action.
    const QString key = typing ? QStringLiteral("action:%1:%2:%3")
                                     .arg(m_slideId.toString(QUuid::WithoutBraces),
                                          actionId.toString(QUuid::WithoutBraces), field)
                               : QString();
    // A write for an action that is gone changes nothing and makes no step.
    m_document->editSlide(m_slideId, replace, typing ? tr("Typing") : tr("Edit Action"), key);
}

void ActionEditorSheet::follow(const DeckChange &change)
{
    // Every document change first checks that the action still exists and closes the sheet once
    // its slide or action is gone; only changes touching this slide redraw the controls.
    if (!actionExists()) {
        close();
        return;
    }
    if (change.touches(m_slideId))
        showAction();
}

void ActionEditorSheet::showAction()
{
    // m_showing stays true until this returns, so write() defers the signals the controls emit
    // while they are being set.
    const QScopedValueRollback showing(m_showing, true);
    const SlideAction action = editedAction();
    const bool script = action.kindCase == SlideActionKindCase::pageScript;
    // Equal text is not set again, so an edit echoed back from the document keeps the typing
    // user's cursor and selection.
    if (m_name->text() != action.name)
        m_name->setText(action.name);
    m_apiTile->setVisible(!script);
    m_scriptTile->setVisible(script);
    m_subtitle->setText(script ? tr("Runs JavaScript in the slide's live view")
                               : tr("Sends an HTTP request to your backend"));
    m_apiKind->setChecked(!script);
    m_scriptKind->setChecked(script);
    m_request->setVisible(!script);
    // The request is shown even while hidden, so switching to API Request shows the stored values.
    m_request->showRequest(action.request);
    m_scriptSection->setVisible(script);
    m_script->setText(action.script);
    m_cookiesRow->setVisible(!script);
    m_cookiesDivider->setVisible(!script);
    m_cookies->setChecked(action.request.useProfileCookies);
    m_reload->setChecked(action.reloadsLiveView);
    // Passed on every time, so the section can compare it with the action it showed before.
    m_automation->showAction(action);
}

void ActionEditorSheet::showTestState()
{
    const ActionRunner::RunState state = m_runner->state(m_actionId);
    // Test is disabled while this action runs, so the sheet cannot start it a second time before
    // the first run ends.
    m_test->setEnabled(state.kind != ActionRunner::RunState::Kind::running);
    m_result->setState(state);
}

void ActionEditorSheet::runTest()
{
    if (!m_document)
        return;
    const Slide *slide = findSlide(m_document->deck(), m_slideId);
    if (!slide)
        return;
    // The run takes copies: edits made while it runs do not change it.
    m_runner->run(editedAction(), *slide, m_state ? &m_state->liveWebViews() : nullptr);
}

int ActionEditorSheet::formHeightLimit() const
{
    // The sheet, frame included, stays within the screen's available area,
    // so that Test and Done are always in reach; the form scrolls instead.
    // On screen it grows and shrinks downwards only: moved up, it would take
    // the field the user is about to click or type in from under the pointer.
    const int room = isVisible() ? roomBelowForScrollingPart(this, m_form->height())
                                 : roomForScrollingPart(this, m_form->height());
    // The room is bounded on both sides by the sheet's own smallest and largest form heights.
    return std::clamp(room, smallestFormHeight, maximumFormHeight);
}

void ActionEditorSheet::fitForm()
{
    // Content shorter than the limit shows in full; taller content gets the limit and scrolls.
    const int height = std::min(m_formContent->sizeHint().height(), formHeightLimit());
    // The height is set only when it differs, so a refit that changes nothing does not resize the
    // sheet.
    if (m_form->height() != height)
        m_form->setFixedHeight(height);
}

bool ActionEditorSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The form grows with its content up to its largest height.
    if (watched == m_formContent && event->type() == QEvent::LayoutRequest)
        fitForm();
    return QDialog::eventFilter(watched, event);
}

void ActionEditorSheet::setVisible(bool visible)
{
    // Placed for the height its form takes, which it then grows from.
    if (visible && !isVisible()) {
        // Activating first makes the content's size hint current, so the sheet's first placement
        // uses the fitted height.
        m_formContent->layout()->activate();
        fitForm();
    }
    QDialog::setVisible(visible);
}

void ActionEditorSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!actionExists()) {
        // Closing is deferred out of the show event, so a sheet opened on an action that is gone
        // closes right after it appears.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    // Refits once the sheet is on screen, where formHeightLimit() uses the room below the sheet.
    QTimer::singleShot(0, this, &ActionEditorSheet::fitForm);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        // An API action starts with the keyboard in its address.
        if (editedAction().kindCase == SlideActionKindCase::apiRequest) {
            // Deferred so that it runs after the dialog has taken focus. It checks again that the
            // request sections are shown, since the kind may have changed in the meantime.
            QTimer::singleShot(0, this, [this] {
                if (!m_request->isHidden())
                    m_request->setFocusedField(ActionEditorField::url);
            });
        }
    }
}

} // namespace kestova
