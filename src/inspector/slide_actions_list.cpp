/*
 * Builds the Actions section: one Row per action of the shown slide, with a kind mark, an elided
 * name, an automatic-run mark, a spinner, run, edit and delete buttons, and a one-line result.
 * setSlide rebuilds the rows only when the actions differ. The list's ActionRunner reports state
 * changes by action identifier, and refreshStates passes them to the matching rows. Adding and
 * deleting write through the document by slide identifier. One editor sheet is held at a time, and
 * it is closed when its action is deleted or the list goes. Runs outlive the list: the destructor
 * hands the runner's deletion to the last unfinished run.
 */
#include "slide_actions_list.h"

#include "document/deck_document.h"
#include "model/bidi_text.h"
#include "presentation/presentation_state.h"
#include "resources/symbol_icons.h"
#include "sheets/action_editor_sheet.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/inspector_rows.h"
#include "ui/tool_tip_text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kestova {

namespace {

// A borderless button showing one symbol at 11 in the given text colour.
class SymbolButton : public QAbstractButton
{
public:
    SymbolButton(const QString &symbol, const QString &title, const ColorToken &color)
        : m_symbol(symbol), m_color(color)
    {
        setToolTip(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(16, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_color.resolved(this);
        if (isDown())
            color.setAlphaF(0.6);
        // The 11-pixel symbol sits centred in the 16 by 20 button: (16 − 11) / 2 = 2.5 across and
        // (20 − 11) / 2 = 4.5 down. A press dims it to 60 % opacity.
        paintSymbol(painter, m_symbol, QRectF(2.5, 4.5, 11, 11), color);
    }

private:
    QString m_symbol;
    const ColorToken &m_color;
};

// One symbol drawn in a fixed slot, for marks that take no clicks.
class SymbolMark : public QWidget
{
public:
    SymbolMark(const QString &symbol, QSize slot, qreal size, const ColorToken &color)
        : m_symbol(symbol), m_size(size), m_color(color)
    {
        setFixedSize(slot);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centres the symbol in its slot; for the 22 by 26 kind mark at size 13, the square starts
        // at (4.5, 6.5).
        paintSymbol(painter, m_symbol,
                    QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size),
                    m_color.resolved(this));
    }

private:
    QString m_symbol;
    qreal m_size;
    const ColorToken &m_color;
};

// An action's name on one line, cut at the end with an ellipsis where the
// row leaves it too little room.
class NameLine : public QWidget
{
public:
    explicit NameLine(const QString &name) : m_name(name)
    {
        setFont(systemFont(12, QFont::Medium));
        setMinimumWidth(20);
        // An ignored horizontal policy lets the layout give the name less than its full width, so
        // a long name is cut rather than widening the row; it never goes below 20 pixels.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QString shown() const
    {
        // Elides to the current width, so the result changes with each resize; shownName reports
        // this same text.
        return QFontMetricsF(font()).elidedText(m_name, Qt::ElideRight, width());
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(m_name))),
                int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(primaryTextColor().resolved(this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
    }

private:
    QString m_name;
};

// The small indeterminate spinner shown while an action runs.
class Spinner : public QWidget
{
public:
    Spinner()
    {
        setFixedSize(16, 16);
        auto *timer = new QTimer(this);
        // The angle steps 30 degrees every 80 ms, one full turn in 12 ticks or 960 ms; the timer
        // is a child, so it is deleted with the spinner.
        timer->setInterval(80);
        connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(m_angle);
        const QColor color = secondaryTextColor().resolved(this);
        for (int i = 0; i < 8; ++i) {
            QColor spoke = color;
            // Eight spokes 45 degrees apart, with opacity rising from 0.2 on the first to 1.0 on
            // the eighth, draw a fading trail around the circle.
            spoke.setAlphaF(0.2 + 0.8 * i / 7.0);
            painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3), QPointF(0, -6));
            painter.rotate(45);
        }
    }

private:
    int m_angle = 0;
};

class AddActionButton : public QAbstractButton
{
public:
    AddActionButton()
        : m_label(new InspectorIconLabel(QStringLiteral("plus.circle"),
                                         SlideActionsList::tr("Add Action"), this))
    {
        setText(SlideActionsList::tr("Add Action"));
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_label);
        line->addStretch();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only recolours the label, which draws itself; the button paints nothing of its own.
        m_label->setColor(accentForegroundColor().resolved(this));
    }

private:
    InspectorIconLabel *m_label;
};

} // namespace

QString resultHeadline(const QString &text)
{
    // For "\n\nTimeout\nstack…" the headline is "Timeout". Empty text, or text made only of
    // newlines, has no pieces and comes back unchanged.
    const QStringList pieces = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? text : pieces.first();
}

// --- Row

SlideActionsList::Row::Row(SlideActionsList *list, const SlideAction &action)
    : m_action(action), m_name(new NameLine(action.name.isEmpty() ? tr("Untitled action")
                                                                  : isolatedText(action.name))),
      m_bolt(new SymbolMark(QStringLiteral("bolt.fill"), {10, 20}, 9, timerWarningColor())),
      m_spinner(new Spinner),
      m_run(new SymbolButton(QStringLiteral("play.fill"), tr("Run action"), secondaryTextColor())),
      m_edit(new SymbolButton(QStringLiteral("pencil"), tr("Edit action"), secondaryTextColor())),
      m_delete(new SymbolButton(QStringLiteral("trash"), tr("Delete action"), tertiaryTextColor())),
      m_result(new QLabel)
{
    // Two tiers: a summary line above the result line. The summary holds the kind mark, the name
    // taking the stretch, the bolt, then the buttons.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(3);
    auto *summary = new QHBoxLayout;
    summary->setSpacing(12);
    // Page scripts get the braces mark; every other kind gets the network mark.
    const bool script = action.kindCase == SlideActionKindCase::pageScript;
    summary->addWidget(
        new SymbolMark(script ? QStringLiteral("curlybraces") : QStringLiteral("network"), {22, 26},
                       13, secondaryTextColor()));
    summary->addWidget(m_name, 1);
    m_bolt->setToolTip(tr("Runs automatically while presenting"));
    m_bolt->setVisible(action.autoRun);
    summary->addWidget(m_bolt);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_run);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    summary->addLayout(buttons);
    column->addLayout(summary);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_result->setFont(mono);
    m_result->setTextFormat(Qt::PlainText);
    // An ignored horizontal policy keeps a long message from widening the row; elideResult fits it
    // to the width instead.
    m_result->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_result);
    // Both start hidden; setState, which rebuild calls right after construction, decides what
    // shows.
    m_spinner->hide();
    m_result->hide();

    const QUuid id = action.id;
    // Run captures the whole action as it was when the row was built. Edit and delete capture only
    // its identifier, so they act on whatever action holds that identifier when clicked.
    connect(m_run, &QAbstractButton::clicked, list, [list, action] { list->runAction(action); });
    connect(m_edit, &QAbstractButton::clicked, list, [list, id] { list->editAction(id); });
    connect(m_delete, &QAbstractButton::clicked, list, [list, id] { list->deleteAction(id); });
}

QString SlideActionsList::Row::shownName() const
{
    // m_name is always the NameLine made in the constructor, so the static cast holds.
    return static_cast<const NameLine *>(m_name)->shown();
}

bool SlideActionsList::Row::showsAutoRunMark() const
{
    return !m_bolt->isHidden();
}

bool SlideActionsList::Row::showsSpinner() const
{
    return !m_spinner->isHidden();
}

void SlideActionsList::Row::setState(const ActionRunner::RunState &state)
{
    using Kind = ActionRunner::RunState::Kind;
    // While running, the spinner takes the run button's place, so the row offers no second start.
    const bool running = state.kind == Kind::running;
    m_spinner->setVisible(running);
    m_run->setVisible(!running);
    const bool result = state.kind == Kind::success || state.kind == Kind::failure;
    m_result->setVisible(result);
    // For any kind other than success or failure, the earlier headline, tooltip and colour stay on
    // the hidden label until the next result overwrites them.
    if (!result)
        return;
    m_headline = resultHeadline(state.text);
    elideResult();
    // A tooltip would read markup as rich text; the message is a server's.
    m_result->setToolTip(plainTextToolTip(state.text, Qt::WhiteSpaceNormal));
    QPalette palette = m_result->palette();
    // Success is drawn in the success colour and failure in the overtime colour, through the
    // label's window-text role.
    palette.setColor(QPalette::WindowText, state.kind == Kind::success
                                               ? successColor().resolved(this)
                                               : timerOvertimeColor().resolved(this));
    m_result->setPalette(palette);
}

void SlideActionsList::Row::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideResult();
}

void SlideActionsList::Row::elideResult()
{
    // A floor of 60 pixels lets a row that is still narrow, such as before its first layout, show
    // the start of the headline rather than a lone ellipsis.
    m_result->setText(QFontMetrics(m_result->font())
                          .elidedText(m_headline, Qt::ElideRight, std::max(60, width())));
}

// --- SlideActionsList

SlideActionsList::SlideActionsList(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document), m_runner(new ActionRunner),
      m_rowColumn(new QVBoxLayout), m_add(new AddActionButton)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_rowColumn->setSpacing(6);
    column->addLayout(m_rowColumn);
    column->addWidget(m_add);
    connect(m_add, &QAbstractButton::clicked, this, &SlideActionsList::addAction);
    // The runner reports one action identifier per change; only rows for that action are
    // refreshed.
    connect(m_runner, &ActionRunner::stateChanged, this, &SlideActionsList::refreshStates);
}

SlideActionsList::~SlideActionsList()
{
    // Runs under way go on; the runner goes once the last has reported.
    auto remaining = std::make_shared<int>(0);
    // Counts the unfinished runs. With two running, the count is 2: the first finish leaves 1 and
    // the second reaches 0 and schedules the runner's deletion. The connections use the runner as
    // context, so they outlive this list.
    for (const QPointer<ActionRun> &run : std::as_const(m_runs)) {
        // A null pointer is a run already deleted; a finished run needs no waiting.
        if (!run || run->isFinished())
            continue;
        ++*remaining;
        connect(run, &ActionRun::finished, m_runner, [runner = m_runner, remaining] {
            if (--*remaining == 0)
                runner->deleteLater();
        });
    }
    // With no run pending, the runner has no parent to delete it, so it is deleted here at once.
    if (*remaining == 0)
        delete m_runner;
    if (m_editor)
        m_editor->close();
}

std::optional<QUuid> SlideActionsList::editingAction() const
{
    // Once the sheet object is gone the pointer is null and no action is reported, whatever
    // m_editingId still holds.
    if (!m_editor)
        return std::nullopt;
    return m_editingId;
}

void SlideActionsList::setSlide(const Slide &slide)
{
    // Only the actions are compared. A slide whose other fields changed keeps its rows, but its
    // copy is still replaced, so later writes target it. m_built makes the first call build even
    // an empty list.
    const bool same = m_built && slide.actions == m_slide.actions;
    m_slide = slide;
    if (same)
        return;
    m_built = true;
    rebuild();
}

void SlideActionsList::rebuild()
{
    for (Row *old : std::as_const(m_rows)) {
        // A delete button's write lands here while that row still handles
        // its click, so the old rows go on a later turn.
        m_rowColumn->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        // Detaching from the parent takes the row off the list at once, while its deletion waits
        // for the event loop.
        old->deleteLater();
    }
    m_rows.clear();
    for (const SlideAction &action : std::as_const(m_slide.actions)) {
        auto *row = new Row(this, action);
        // New rows start from the runner's stored state, so a rebuild keeps a spinning run or the
        // last result in view.
        row->setState(m_runner->state(action.id));
        m_rows.append(row);
        m_rowColumn->addWidget(row);
    }
}

void SlideActionsList::refreshStates(const QUuid &actionId)
{
    for (Row *row : std::as_const(m_rows)) {
        if (row->action().id == actionId)
            row->setState(m_runner->state(actionId));
    }
}

bool SlideActionsList::addAction()
{
    QUuid added;
    // added stays null unless the change ran; the editor opens only when the write reports true.
    const bool written = m_document->editSlide(
        m_slide.id,
        [&added](Slide &slide) {
            const SlideAction action = newSlideAction(slide.actions);
            added = action.id;
            slide.actions.append(action);
        },
        tr("Add Action"));
    if (written)
        editAction(added);
    return written;
}

void SlideActionsList::runAction(const SlideAction &action)
{
    // Without a presentation state, page scripts get a null registry.
    LiveWebViewRegistry *registry = m_state ? &m_state->liveWebViews() : nullptr;
    // Drops runs that have already been deleted, so the list does not fill with dead pointers.
    m_runs.removeIf([](const QPointer<ActionRun> &run) { return !run; });
    m_runs.append(m_runner->run(action, m_slide, registry));
}

void SlideActionsList::editAction(const QUuid &actionId)
{
    // One editor at a time: the open one closes before the new one opens for this action.
    if (m_editor)
        m_editor->close();
    m_editingId = actionId;
    m_editor = ActionEditorSheet::openOn(window(), m_document, m_state, m_slide.id, actionId);
}

bool SlideActionsList::deleteAction(const QUuid &actionId)
{
    const bool written = m_document->editSlide(
        m_slide.id,
        [&actionId](Slide &slide) {
            slide.actions.removeIf(
                [&actionId](const SlideAction &action) { return action.id == actionId; });
        },
        tr("Delete Action"));
    // An editor on the deleted action is closed even when the write reports false; an editor on
    // another action stays open.
    if (m_editor && m_editingId == actionId)
        m_editor->close();
    return written;
}

} // namespace kestova
