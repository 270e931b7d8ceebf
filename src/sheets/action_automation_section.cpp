/*
 * Builds the automation part of the action editor from three draft number fields and two switches.
 * Each DraftStepperField keeps a draft apart from its bound value. Typing, Return and the arrow
 * buttons change the draft, and commit() clamps it to the range and emits valueEdited only when
 * the clamped number differs from the bound value. ActionAutomationSection turns those signals and
 * the switches' clicks into a whole changed action through edit(). showAction() feeds the stored
 * action back and chooses which rows show. When a switch changes on screen, the card springs from
 * its old height to its new one while rows that come fade in and pictures of rows that go fade
 * out.
 */
#include "sheets/action_automation_section.h"

#include "sheets/action_form_kit.h"
#include "ui/code_text_editor.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/spring_animation.h"

#include "snapshots/quick_look_theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace kestova {

namespace {

// Makes one half of the stepper pair: a small flat arrow that keeps firing while it is held, so a
// press and hold steps again and again. With no focus policy, a click leaves the keyboard focus
// where it was.
QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setAutoRepeat(true);
    button->setFixedSize(13, 10);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

DraftStepperField::DraftStepperField(double lower, double upper, double step, int decimals,
                                     const QString &unit, QWidget *parent)
    : QWidget(parent), m_lower(lower), m_upper(upper), m_step(step), m_decimals(decimals),
      m_number(new QLineEdit(this)), m_up(arrowButton(Qt::UpArrow, this)),
      m_down(arrowButton(Qt::DownArrow, this)), m_unit(new QLabel(unit, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_number->setFont(monospacedFont(systemFont(11)));
    m_number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the number plus the 6-pixel padding the style sheet puts on each side.
    m_number->setFixedWidth(40 + 2 * 6);
    m_number->setAccessibleName(QString());
    m_number->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px "
                                           "solid %3; border-radius: 6px; padding: 3px 6px; }")
                                .arg(surfaceColor().resolved(this).name(),
                                     primaryTextColor().resolved(this).name(),
                                     hairlineColor().resolved(this).name()));
    row->addWidget(m_number);

    auto *stepper = new QVBoxLayout;
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(0);
    stepper->addWidget(m_up);
    stepper->addWidget(m_down);
    row->addLayout(stepper);

    m_unit->setTextFormat(Qt::PlainText);
    m_unit->setFont(captionFont());
    m_unit->setFixedWidth(22);
    m_unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = m_unit->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor().resolved(this));
    m_unit->setPalette(palette);
    row->addWidget(m_unit);

    // Return is caught by the filter below, so this connection commits typed text mainly when the
    // field loses focus.
    m_number->installEventFilter(this);
    connect(m_number, &QLineEdit::editingFinished, this, &DraftStepperField::commitText);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    // Shows the initial draft of 0 until reset() or sync() hands in the stored value.
    showDraft();
}

// Integer fields round to the nearest whole number first, so 2.5 shows as 3. Other fields show
// exactly m_decimals fraction digits, so a delay of 2 shows as 2.0 with one decimal. Both use the
// default locale's digits and separators.
QString DraftStepperField::format(double value) const
{
    const QLocale locale;
    if (m_decimals == 0)
        return locale.toString(qint64(std::llround(value)));
    return locale.toString(value, 'f', m_decimals);
}

// Sets both the draft and the bound value with no clamping and no signal, so a stored number
// outside the range shows unchanged until an edit commits.
void DraftStepperField::reset(double value)
{
    m_value = value;
    m_draft = value;
    showDraft();
}

// When the draft differs, setDraft() runs commit(), which clamps the new draft. If the value lies
// outside the range, the clamped number differs from m_value and is emitted at once, which writes
// the clamped number back.
void DraftStepperField::sync(double value)
{
    m_value = value;
    if (m_draft != value)
        setDraft(value);
}

// An equal draft still rewrites the text, which throws away typing that was not parsed or was
// formatted differently; only a different draft commits.
void DraftStepperField::setDraft(double draft)
{
    if (draft == m_draft) {
        showDraft();
        return;
    }
    m_draft = draft;
    showDraft();
    commit();
}

void DraftStepperField::commit()
{
    // A draft that is not a number fails every comparison and ends at the
    // lower bound.
    const double atLeastLower = m_draft >= m_lower ? m_draft : m_lower;
    // With the interval's range of 0.5 to 3600, a draft of 0.2 becomes 0.5 and the field shows
    // 0.5. It emits only when the clamped number differs from the bound value, so committing one
    // number twice emits once.
    const double clamped = atLeastLower < m_upper ? atLeastLower : m_upper;
    if (clamped != m_draft) {
        m_draft = clamped;
        showDraft();
    }
    if (clamped != m_value) {
        m_value = clamped;
        emit valueEdited(clamped);
    }
}

void DraftStepperField::commitText()
{
    const QLocale locale;
    bool ok = false;
    // Parses in the current locale, the same one format() writes in.
    double parsed = locale.toDouble(m_number->text().trimmed(), &ok);
    // An integer field rounds what was typed, so 2.6 becomes 3 before it is compared and
    // committed.
    if (ok && m_decimals == 0)
        parsed = std::round(parsed);
    // Text that is no number leaves the draft as it was.
    if (ok)
        setDraft(parsed);
    else
        showDraft();
}

void DraftStepperField::stepBy(int steps)
{
    // Steps from the draft, not from the bound value, and clamps: a delay draft of 119.8 stepped
    // up by 0.5 gives 120.3, which stops at 120.
    const double moved = m_draft + steps * m_step;
    setDraft(std::clamp(moved, m_lower, m_upper));
}

void DraftStepperField::showDraft()
{
    const QString text = format(m_draft);
    if (m_number->text() != text)
        m_number->setText(text);
}

bool DraftStepperField::eventFilter(QObject *watched, QEvent *event)
{
    // Return submits the number; it is not passed on to press the default
    // button of the window.
    if (watched == m_number && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitText();
            // commit() runs even when the typed text left the draft unchanged, so Return also
            // clamps a stored out-of-range number that reset() showed as it was.
            commit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DraftStepperField::changeEvent(QEvent *event)
{
    // Rewrites the shown text with the new locale's separators.
    if (event->type() == QEvent::LocaleChange)
        showDraft();
    QWidget::changeEvent(event);
}

ActionAutomationSection::ActionAutomationSection(QWidget *parent)
    : QWidget(parent), m_autoRun(new ActionFormSwitch), m_repeats(new ActionFormSwitch),
      m_delay(new DraftStepperField(0.0, 120.0, 0.5, 1, tr("sec"))),
      m_interval(new DraftStepperField(0.5, 3600.0, 0.5, 1, tr("sec"))),
      m_maximumRuns(new DraftStepperField(0, 999, 1, 0, QString()))
{
    m_card = new ActionFormCard;
    ActionFormCard *card = m_card;
    // The card's maximum height is the animated property, so while the spring runs the card is
    // held to the animated height instead of its layout's size.
    m_resize = new QPropertyAnimation(m_card, "maximumHeight", this);
    useSpring<Spring{0.2, 0.85}>(*m_resize);
    // Once the card reaches its height the cap is lifted, so later layout changes size the card
    // freely.
    connect(m_resize, &QPropertyAnimation::finished, this,
            [this] { m_card->setMaximumHeight(QWIDGETSIZE_MAX); });
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // Both animations use the same spring, so the fade keeps pace with the card growing or
    // shrinking.
    useSpring<Spring{0.2, 0.85}>(*m_fade);
    // Each tick sets the rows coming in to the animation's value and the pictures going out to its
    // complement; at 0.3, a new row is 30% opaque and a leaving picture 70%. Every widget in these
    // lists got a QGraphicsOpacityEffect in fadeRows(), which the casts rely on.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double shown = value.toDouble();
        for (QWidget *part : std::as_const(m_fadingIn))
            static_cast<QGraphicsOpacityEffect *>(part->graphicsEffect())->setOpacity(shown);
        for (QWidget *picture : std::as_const(m_fadingOut))
            static_cast<QGraphicsOpacityEffect *>(picture->graphicsEffect())->setOpacity(1 - shown);
    });
    connect(m_fade, &QVariantAnimation::finished, this, &ActionAutomationSection::finishFade);
    // The order is fixed because showAction() indexes rows by position. Row 0 always shows, rows 1
    // and 2 show while autoRun is on, and rows 3 and 4 show only while repeats is on too.
    m_rows = {
        new ActionFormRow(tr("Run when slide appears"), tr("Only while presenting"), m_autoRun),
        new ActionFormRow(tr("Delay"), std::nullopt, m_delay),
        new ActionFormRow(tr("Repeat"), std::nullopt, m_repeats),
        new ActionFormRow(tr("Interval"), std::nullopt, m_interval),
        new ActionFormRow(tr("Maximum runs"), tr("0 repeats until the slide changes"),
                          m_maximumRuns),
    };
    // A divider goes before every row but the first, so divider i - 1 belongs to row i; five rows
    // give four dividers.
    for (ActionFormRow *row : std::as_const(m_rows)) {
        if (row != m_rows.first()) {
            m_dividers.append(new ActionFormDivider);
            card->addWidget(m_dividers.last());
        }
        card->addWidget(row);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ActionFormSection(tr("Automation"), std::nullopt, nullptr, card));

    connect(m_autoRun, &ActionFormSwitch::clicked, this, [this](bool on) {
        edit(QStringLiteral("autoRun"), [&](SlideAction &action) { action.autoRun = on; });
    });
    connect(m_repeats, &ActionFormSwitch::clicked, this, [this](bool on) {
        edit(QStringLiteral("repeats"), [&](SlideAction &action) { action.repeats = on; });
    });
    connect(m_delay, &DraftStepperField::valueEdited, this, [this](double value) {
        edit(QStringLiteral("autoRunDelaySeconds"),
             [&](SlideAction &action) { action.autoRunDelaySeconds = value; });
    });
    connect(m_interval, &DraftStepperField::valueEdited, this, [this](double value) {
        edit(QStringLiteral("repeatIntervalSeconds"),
             [&](SlideAction &action) { action.repeatIntervalSeconds = value; });
    });
    connect(m_maximumRuns, &DraftStepperField::valueEdited, this, [this](double value) {
        edit(QStringLiteral("repeatMaxRuns"),
             [&](SlideAction &action) { action.repeatMaxRuns = qint64(value); });
    });
}

void ActionAutomationSection::showAction(const SlideAction &action)
{
    // previous is the action shown last, used to tell which rows appear now; on the first call
    // every shown row counts as appearing.
    const SlideAction previous = m_action;
    const bool firstShow = !m_shown;
    m_action = action;
    m_shown = true;
    m_autoRun->setChecked(action.autoRun);
    m_repeats->setChecked(action.repeats);

    const bool showsDelay = action.autoRun;
    const bool showsRepeat = action.autoRun && action.repeats;
    // A row appears when it shows now but was hidden for the previous action. Turning autoRun on
    // makes the delay row appear, while a later change to the delay only syncs the field.
    const bool delayAppears = showsDelay && (firstShow || !previous.autoRun);
    const bool repeatAppears =
        showsRepeat && (firstShow || !(previous.autoRun && previous.repeats));

    // A row that appears starts a new draft from the stored value; a row on
    // screen follows a value changed elsewhere.
    const auto follow = [](DraftStepperField *field, bool appears, double value) {
        if (appears)
            field->reset(value);
        else
            field->sync(value);
    };
    // Hidden fields are left alone; they start a fresh draft through reset() when their row
    // appears.
    if (showsDelay)
        follow(m_delay, delayAppears, action.autoRunDelaySeconds);
    if (showsRepeat) {
        follow(m_interval, repeatAppears, action.repeatIntervalSeconds);
        follow(m_maximumRuns, repeatAppears, double(action.repeatMaxRuns));
    }

    // Only a switch change on a visible section animates; the first show and changes to numbers
    // only set visibility.
    const bool animates =
        !firstShow && isVisible() &&
        (previous.autoRun != action.autoRun || previous.repeats != action.repeats);
    // Measured before any row changes visibility, as the start of the resize.
    const int heightBefore = m_card->height();
    const QList<bool> visible{true, showsDelay, showsDelay, showsRepeat, showsRepeat};
    QList<QWidget *> appearing;
    QList<QWidget *> leaving;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QList<QWidget *> parts{m_rows[i]};
        if (i > 0)
            parts.append(m_dividers[i - 1]);
        for (QWidget *part : parts) {
            // isHidden() still holds the old visibility here, so equality with the new one marks a
            // part that is about to change.
            if (animates && part->isHidden() == visible[i])
                (visible[i] ? appearing : leaving).append(part);
        }
    }
    // Pictures of leaving parts are grabbed here, before the loop below hides them.
    if (animates)
        fadeRows(appearing, leaving);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setVisible(visible[i]);
        if (i > 0)
            m_dividers[i - 1]->setVisible(visible[i]);
    }
    // The end height comes from the card's size hint after the rows have changed.
    if (animates)
        animateCard(heightBefore);
}

void ActionAutomationSection::fadeRows(const QList<QWidget *> &appearing,
                                       const QList<QWidget *> &leaving)
{
    // Ending the running fade first removes its effects and pictures, so a quick second toggle
    // leaves no half-faded rows or old pictures behind.
    m_fade->stop();
    finishFade();
    for (QWidget *part : appearing) {
        auto *effect = new QGraphicsOpacityEffect;
        // Starting at 0 before the row is shown keeps it from appearing at full opacity for one
        // frame.
        effect->setOpacity(0);
        part->setGraphicsEffect(effect);
        m_fadingIn.append(part);
    }
    // A row that goes is hidden at once, so that the card lays out what
    // stays; its picture fades where it was while the card shrinks over it.
    for (QWidget *part : leaving) {
        auto *picture = new QLabel(part->parentWidget());
        picture->setPixmap(part->grab());
        picture->setGeometry(part->geometry());
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setGraphicsEffect(new QGraphicsOpacityEffect);
        picture->show();
        m_fadingOut.append(picture);
    }
    m_fade->start();
}

void ActionAutomationSection::finishFade()
{
    // std::exchange empties the lists before their widgets are touched. Setting a null effect
    // deletes the opacity effect installed in fadeRows(), and the pictures, which are only copies,
    // are deleted.
    for (QWidget *part : std::exchange(m_fadingIn, {}))
        part->setGraphicsEffect(nullptr);
    qDeleteAll(std::exchange(m_fadingOut, {}));
}

void ActionAutomationSection::animateCard(int fromHeight)
{
    m_resize->stop();
    // The card's current height is the start, so a resize still under way goes on from where it
    // is.
    m_resize->setStartValue(fromHeight);
    m_resize->setEndValue(m_card->sizeHint().height());
    m_resize->start();
}

QStringList ActionAutomationSection::visibleRowTitles() const
{
    QStringList titles;
    for (const ActionFormRow *row : m_rows) {
        // isHidden() reports the section's own choice, so the titles are right even before the
        // section is on screen.
        if (!row->isHidden())
            titles.append(row->title()->text());
    }
    return titles;
}

int ActionAutomationSection::visibleDividerCount() const
{
    // Counted with isHidden() for the same reason as the row titles.
    return int(
        std::count_if(m_dividers.begin(), m_dividers.end(),
                      [](const ActionFormDivider *divider) { return !divider->isHidden(); }));
}

void ActionAutomationSection::edit(const QString &field,
                                   const std::function<void(SlideAction &)> &change)
{
    // Builds on the last shown action, and a change that leaves it equal emits nothing. m_action
    // is not updated here; it catches up when the stored action comes back through showAction().
    SlideAction action = m_action;
    change(action);
    if (action == m_action)
        return;
    emit actionEdited(action, field);
}

} // namespace kestova
