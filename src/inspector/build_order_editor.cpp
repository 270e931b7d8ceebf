/*
 * Edits a slide's reveal order, a list of steps each holding unit indices, shown as boxed steps
 * with a drop gap above, between and below them. Free functions compute each regrouping (merge a
 * step up, break a unit out, move a unit into a gap or onto a step) and return nullopt where the
 * move does not apply. The editor runs them through store on the slide as the document holds it
 * and writes the result as its revealPlan. Rows report drag moves and drops; the editor keeps the
 * targeted gap or step, and setTargets repaints gaps and boxes.
 */
#include "build_order_editor.h"

#include "document/deck_document.h"
#include "inspector/row_drag.h"
#include "model/colors.h"
#include "model/slide_functions.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"
#include "ui/opacity_fade.h"
#include "ui/spring_animation.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kestova {

namespace {

// True when step `s` exists and has a unit at `p`; each regrouping that takes a unit checks this
// first.
bool validUnit(const RevealSteps &steps, qsizetype s, qsizetype p)
{
    return s >= 0 && s < steps.size() && p >= 0 && p < steps.at(s).size();
}

// Takes unit `p` out of step `s`, dropping the step when it empties; true
// when the step went.
bool takeUnit(RevealSteps &steps, qsizetype s, qsizetype p, qint64 &unit)
{
    // Unchecked: callers have passed validUnit for `s` and `p`.
    unit = steps[s].takeAt(p);
    if (!steps.at(s).isEmpty())
        return false;
    steps.removeAt(s);
    return true;
}

} // namespace

// Step `s` joins the end of the step above it; step 0 has none. {[0],[1,2],[3]} with s = 1 gives
// {[0,1,2],[3]}.
std::optional<RevealSteps> stepsWithStepMergedUp(const RevealSteps &steps, qsizetype s)
{
    if (s <= 0 || s >= steps.size())
        return std::nullopt;
    RevealSteps result = steps;
    result[s - 1].append(result.takeAt(s));
    return result;
}

// Splits step `s` around unit `p` into up to three steps in place: [4,5,6] with p = 1 gives
// [4],[5],[6]; p = 0 gives [4],[5,6]; p = 2 gives [4,5],[6].
std::optional<RevealSteps> stepsWithUnitBrokenOut(const RevealSteps &steps, qsizetype s,
                                                  qsizetype p)
{
    if (!validUnit(steps, s, p))
        return std::nullopt;
    const QList<qint64> &step = steps.at(s);
    RevealSteps parts;
    if (p > 0)
        parts.append(step.first(p));
    parts.append(QList<qint64>{step.at(p)});
    if (p + 1 < step.size())
        parts.append(step.sliced(p + 1));
    RevealSteps result = steps.first(s);
    result.append(parts);
    result.append(steps.sliced(s + 1));
    return result;
}

// Gap `g` lies before step `g`, so gap 0 is above the first step and gap n below the last. When
// taking the unit empties a step that lay before the gap, later gaps move up one: {[0],[1],[2]},
// moving step 0's unit to gap 2, leaves {[1],[2]} and gap 1, giving {[1],[0],[2]}.
std::optional<RevealSteps> stepsWithUnitInGap(const RevealSteps &steps, qsizetype s, qsizetype p,
                                              qsizetype g)
{
    if (!validUnit(steps, s, p))
        return std::nullopt;
    RevealSteps result = steps;
    qint64 unit = 0;
    if (takeUnit(result, s, p, unit) && s < g)
        --g;
    // Clamped to the ends, so an out-of-range gap inserts first or last.
    g = std::clamp<qsizetype>(g, 0, result.size());
    result.insert(g, {unit});
    return result;
}

// The unit joins the end of step `t`. An emptied step before `t` shifts it down: {[0],[1],[2,3]},
// moving step 0's unit onto step 2, gives {[1],[2,3,0]}. A target out of range after the shift
// yields nullopt.
std::optional<RevealSteps> stepsWithUnitOnStep(const RevealSteps &steps, qsizetype s, qsizetype p,
                                               qsizetype t)
{
    if (!validUnit(steps, s, p) || t == s)
        return std::nullopt;
    RevealSteps result = steps;
    qint64 unit = 0;
    if (takeUnit(result, s, p, unit) && s < t)
        --t;
    if (t < 0 || t >= result.size())
        return std::nullopt;
    result[t].append(unit);
    return result;
}

// Draws a step number as accent text on a 12% accent pill, vertically centred in the row, and
// returns the pill's rect. Numbers are padded to two digits, so 3 shows as "03"; the fixed-pitch
// family keeps digits aligned while size and weight stay those of systemFont.
QRectF paintRevealNumber(QPainter &painter, qreal x, qreal rowHeight, qsizetype number,
                         const QColor &accent)
{
    QFont font = systemFont(9, QFont::Bold);
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    const QString text = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    const QFontMetricsF metrics(font);
    const QRectF capsule(x, (rowHeight - metrics.height() - 5) / 2,
                         metrics.horizontalAdvance(text) + 10, metrics.height() + 5);
    QColor tint = accent;
    tint.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(font);
    painter.setPen(accent);
    painter.drawText(capsule, Qt::AlignCenter, text);
    return capsule;
}

// One is singular; zero and the rest use the plural, as "0 steps".
QString stepCountText(qsizetype count)
{
    return count == 1 ? BuildOrderEditor::tr("1 step")
                      : BuildOrderEditor::tr("%1 steps").arg(count);
}

// --- RoundSymbolButton

RoundSymbolButton::RoundSymbolButton(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    // The title serves as both tooltip and accessible name, as the button shows only a symbol.
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(18, 18);
}

void RoundSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(subtleFillColor().resolved(this));
    painter.drawEllipse(rect());
    // The 8 square symbol at inset 5 sits centred in the 18 square circle.
    paintSymbol(painter, m_symbol, QRectF(5, 5, 8, 8), secondaryTextColor().resolved(this));
    if (showsFocusRing(this))
        paintFocusRing(painter, this, rect(), 9);
}

// --- RevealOrderHeader

RevealOrderHeader::RevealOrderHeader(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
}

void RevealOrderHeader::setCountText(const QString &count)
{
    m_count = count;
    update();
}

void RevealOrderHeader::setExpanded(bool expanded)
{
    m_expanded = expanded;
    update();
}

QSize RevealOrderHeader::sizeHint() const
{
    return {160, 20};
}

void RevealOrderHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = secondaryTextColor().resolved(this);
    const qreal middle = height() / 2.0;
    painter.save();
    painter.translate(5, middle);
    // The chevron is drawn about its centre at x = 5, so a quarter turn points it down when
    // expanded.
    if (m_expanded)
        painter.rotate(90);
    paintSymbol(painter, u"chevron.right", QRectF(-4.5, -4.5, 9, 9), secondary);
    painter.restore();

    const QFont countFont = systemFont(10);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(m_count);
    painter.setFont(countFont);
    painter.setPen(tertiaryTextColor().resolved(this));
    painter.drawText(QRectF(width() - countWidth, 0, countWidth, height()),
                     Qt::AlignRight | Qt::AlignVCenter, m_count);

    const QFont titleFont = systemFont(11, QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(secondary);
    // The title fills from x = 16 up to 6 short of the right-aligned count, elided to fit; a
    // narrow header clamps its width to 0.
    const QRectF titleRect(16, 0, std::max(0, width() - 16 - countWidth - 6), height());
    painter.drawText(
        titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, int(titleRect.width())));
    if (showsFocusRing(this))
        paintFocusRing(painter, this, rect(), 4);
}

// --- Row

BuildOrderEditor::Row::Row(BuildOrderEditor *editor, qsizetype step, qsizetype pos,
                           const QString &text, bool blank)
    : m_editor(editor), m_step(step), m_pos(pos), m_text(text), m_blank(blank),
      m_drag(new RowDrag(this, editor))
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(4);
    line->addStretch();
    // The merge button goes only on the first unit of a step below the first, matching
    // stepsWithStepMergedUp's need for s > 0; later units get the break button instead.
    if (pos == 0 && step > 0) {
        m_merge = new RoundSymbolButton(QStringLiteral("arrow.up"), tr("Merge with step above"));
        connect(m_merge, &QAbstractButton::clicked, editor,
                [editor, step] { editor->mergeStepUp(step); });
    }
    if (pos > 0) {
        m_break = new RoundSymbolButton(QStringLiteral("arrow.turn.down.left"),
                                        tr("Break into its own step"));
        connect(m_break, &QAbstractButton::clicked, editor,
                [editor, step, pos] { editor->breakOutUnit(step, pos); });
    }
    for (RoundSymbolButton *button : {m_merge, m_break}) {
        if (!button)
            continue;
        // Hidden rather than transparent, so that an unseen button takes no
        // click; the row keeps its room for it.
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        button->hide();
        line->addWidget(button);
    }
    setMouseTracking(true);
    // Step and pos are captured by value; rebuild replaces every row whenever the grouping
    // changes, so they stay those of the row shown.
    connect(m_drag, &RowDrag::moved, editor,
            [editor, step](const QPoint &location) { editor->dragMoved(step, location); });
    connect(m_drag, &RowDrag::dropped, editor,
            [editor, step, pos] { editor->dragDropped(step, pos); });
    // A cancelled drag clears the dragged step and both drop targets.
    connect(m_drag, &RowDrag::cancelled, editor, [editor] { editor->resetDrag(); });
}

void BuildOrderEditor::Row::setHovered(bool hovered)
{
    for (RoundSymbolButton *button : {m_merge, m_break}) {
        if (button)
            button->setVisible(hovered);
    }
}

QSize BuildOrderEditor::Row::sizeHint() const
{
    return {120, 22};
}

void BuildOrderEditor::Row::enterEvent(QEnterEvent *)
{
    m_editor->setHovered(this, true);
}

void BuildOrderEditor::Row::leaveEvent(QEvent *)
{
    m_editor->setHovered(this, false);
}

void BuildOrderEditor::Row::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_editor->accent();
    const QRectF marker(0, 0, 24, height());
    // The first unit carries the step number, step + 1 so step 0 reads "01"; the others show a
    // faint arrow at the right of the 24 wide marker.
    if (m_pos == 0) {
        paintRevealNumber(painter, 0, height(), m_step + 1, accent);
    } else {
        QColor faint = accent;
        faint.setAlphaF(0.5);
        paintSymbol(painter, u"arrow.turn.down.right",
                    QRectF(marker.right() - 9, (height() - 9) / 2.0, 9, 9), faint);
    }
    // Room is kept for each button, shown or not, plus 4 of spacing, so the text does not shift on
    // hover.
    int buttonsWidth = 0;
    for (const RoundSymbolButton *button : {m_merge, m_break}) {
        if (button)
            buttonsWidth += button->width() + 4;
    }
    const QFont font = systemFont(11, m_pos == 0 ? QFont::Medium : QFont::Normal);
    const QRectF textRect(marker.right() + 8, 0,
                          std::max(0.0, width() - marker.right() - 8 - buttonsWidth), height());
    painter.setFont(font);
    // Blank units read "(blank)" in the secondary colour.
    painter.setPen(m_blank ? secondaryTextColor().resolved(this)
                           : primaryTextColor().resolved(this));
    // Drawn as plain text: a unit's text is the deck's own.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(m_text, Qt::ElideRight, int(textRect.width())));
}

// --- StepBox

BuildOrderEditor::StepBox::StepBox(BuildOrderEditor *editor, qsizetype step, qsizetype unitCount)
    : m_editor(editor), m_step(step), m_unitCount(unitCount)
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(3);
}

bool BuildOrderEditor::StepBox::isTargeted() const
{
    return m_editor->dropTargetStep() == m_step;
}

// A targeted box takes an accent tint and border; untargeted, a box of several units gets a subtle
// fill and a single unit none. The 3 wide accent bar marks every box of several units, targeted or
// not.
void BuildOrderEditor::StepBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_editor->accent();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    if (isTargeted()) {
        fill = accent;
        fill.setAlphaF(0.12);
    } else if (m_unitCount > 1) {
        fill = subtleFillColor().resolved(this);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(isTargeted() ? accent : hairlineColor().resolved(this), 1));
    painter.drawRoundedRect(box, 8, 8);
    if (m_unitCount > 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(1, 6, 3, height() - 12), 2, 2);
    }
}

// --- Gap

BuildOrderEditor::Gap::Gap(BuildOrderEditor *editor, qsizetype gap)
    : m_editor(editor), m_gap(gap), m_grow(new QVariantAnimation(this))
{
    setFixedHeight(6);
    // The list moves apart for a targeted gap on the same spring as the
    // cards of a decision slide.
    useSpring<Spring{0.22, 0.85}>(*m_grow);
    // Each spring value becomes the fixed height, so the list around the gap moves as it grows.
    connect(m_grow, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedHeight(qRound(value.toReal())); });
}

bool BuildOrderEditor::Gap::isTargeted() const
{
    return m_editor->dropTargetGap() == m_gap;
}

void BuildOrderEditor::Gap::refresh()
{
    const int target = isTargeted() ? 8 : 6;
    // Stopping first lets a new target restart the spring from the present height; a hidden gap,
    // or one already at its target, jumps without animating.
    m_grow->stop();
    if (isVisible() && height() != target) {
        m_grow->setStartValue(qreal(height()));
        m_grow->setEndValue(qreal(target));
        m_grow->start();
    } else {
        setFixedHeight(target);
    }
    update();
}

void BuildOrderEditor::Gap::paintEvent(QPaintEvent *)
{
    if (!isTargeted())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_editor->accent());
    // A 2 high accent line, inset 4 at each side, centred in the gap's height.
    painter.drawRoundedRect(QRectF(4, (height() - 2) / 2.0, width() - 8, 2), 1, 1);
}

// --- BuildOrderEditor

BuildOrderEditor::BuildOrderEditor(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document),
      m_placeholder(new QLabel(tr("Type content on the stage to build a reveal sequence."))),
      m_header(new RevealOrderHeader(tr("Build order"))), m_list(new QWidget),
      m_listColumn(new QVBoxLayout(m_list))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_placeholder->setWordWrap(true);
    m_placeholder->setFont(systemFont(11));
    column->addWidget(m_placeholder);
    column->addWidget(m_header);
    column->addSpacing(4);
    column->addWidget(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    // The list starts hidden; the fade shows it only once expanded and with steps.
    m_list->hide();
    m_listFade = new OpacityFade(m_list);
}

void BuildOrderEditor::setSlide(const Slide &slide)
{
    // The whole slide is kept; store uses its id to find it in the document.
    m_slide = slide;
    QStringList units = revealUnitTexts(slide);
    RevealSteps steps = revealGroups(slide, units.size());
    // m_built makes the first call always build, even for a slide with no units.
    if (m_built && units == m_units && steps == m_steps) {
        // Nothing the list shows changed: a drag under way goes on.
        update();
        return;
    }
    m_units = std::move(units);
    m_steps = std::move(steps);
    m_built = true;
    rebuild();
}

void BuildOrderEditor::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->setExpanded(expanded);
    // An expanded editor with no steps still keeps its list hidden.
    m_listFade->setShown(expanded && !m_steps.isEmpty());
    emit expandedChanged(expanded);
}

QColor BuildOrderEditor::accent() const
{
    // The resolved primary text colour is handed to accentColor along with the deck.
    return accentColor(m_document->deck(), primaryTextColor().resolved(this));
}

QString BuildOrderEditor::placeholderText() const
{
    return m_placeholder->text();
}

bool BuildOrderEditor::showsPlaceholder() const
{
    // isHidden reports the label's own state, so this holds even while the editor itself is not
    // shown.
    return !m_placeholder->isHidden();
}

QString BuildOrderEditor::countText() const
{
    return m_header->countText();
}

BuildOrderEditor::Row *BuildOrderEditor::row(qsizetype step, qsizetype pos) const
{
    // A linear search of the current rows; boxes set for deletion left m_list in rebuild, rows and
    // all, so theirs are not found. Null when no row has that step and pos.
    for (Row *candidate : m_list->findChildren<Row *>()) {
        if (candidate->step() == step && candidate->pos() == pos)
            return candidate;
    }
    return nullptr;
}

BuildOrderEditor::StepBox *BuildOrderEditor::stepBox(qsizetype step) const
{
    return step >= 0 && step < m_boxes.size() ? m_boxes.at(step) : nullptr;
}

BuildOrderEditor::Gap *BuildOrderEditor::gap(qsizetype g) const
{
    return g >= 0 && g < m_gaps.size() ? m_gaps.at(g) : nullptr;
}

void BuildOrderEditor::rebuild()
{
    // Drag targets are indices into the old list, so they are cleared before it is replaced.
    resetDrag();
    const bool empty = m_steps.isEmpty();
    m_placeholder->setVisible(empty);
    m_header->setVisible(!empty);
    m_header->setCountText(stepCountText(m_steps.size()));
    m_listFade->setShown(m_expanded && !empty);

    while (QLayoutItem *item = m_listColumn->takeAt(0)) {
        // A write from a row's own button or drop lands here while that row
        // still handles its event, so the old rows go on a later turn.
        QWidget *old = item->widget();
        // Only addWidget fills the list column, so every item holds a widget. Unparenting takes
        // the old widget, with any rows in it, out of m_list's children at once, before
        // deleteLater frees it.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        delete item;
    }
    // The list reads gap 0, step 0, gap 1, and so on to step n-1 and gap n, then the help label: n
    // steps have n + 1 gaps and gap k lies before step k.
    m_gaps.clear();
    m_boxes.clear();
    auto addGap = [this](qsizetype g) {
        auto *strip = new Gap(this, g);
        m_gaps.append(strip);
        m_listColumn->addWidget(strip);
    };
    addGap(0);
    for (qsizetype k = 0; k < m_steps.size(); ++k) {
        const QList<qint64> &units = m_steps.at(k);
        auto *box = new StepBox(this, k, units.size());
        for (qsizetype p = 0; p < units.size(); ++p) {
            const qint64 u = units.at(p);
            // A unit index outside the texts counts as blank.
            const QString text = u >= 0 && u < m_units.size() ? m_units.at(u) : QString();
            box->layout()->addWidget(
                new Row(this, k, p, text.isEmpty() ? tr("(blank)") : text, text.isEmpty()));
        }
        m_boxes.append(box);
        m_listColumn->addWidget(box);
        addGap(k + 1);
    }
    auto *help = new QLabel(tr("Tap and hold a row to drag it. Drop on a step to merge; drop in a "
                               "gap between steps to insert as a new step."));
    help->setWordWrap(true);
    help->setFont(systemFont(10));
    help->setContentsMargins(0, 6, 0, 0);
    QPalette palette = help->palette();
    palette.setColor(QPalette::WindowText, tertiaryTextColor().resolved(this));
    help->setPalette(palette);
    // The placeholder shares the help label's tertiary palette, set on each rebuild.
    m_placeholder->setPalette(palette);
    m_listColumn->addWidget(help);
}

// Runs `change` on the grouping of the slide the document holds at the time of the edit, not on
// the shown m_steps, and stores its result as the slide's revealPlan. True only when `change`
// produced steps and the document reports the edit written.
bool BuildOrderEditor::store(
    const std::function<std::optional<RevealSteps>(const RevealSteps &)> &change)
{
    bool accepted = false;
    // The grouping is taken from the slide as the document holds it now.
    const bool written = m_document->editSlide(
        m_slide.id,
        [&](Slide &slide) {
            const std::optional<RevealSteps> steps =
                change(revealGroups(slide, revealUnitTexts(slide).size()));
            if (steps) {
                slide.revealPlan = *steps;
                accepted = true;
            }
        },
        tr("Change Build Order"));
    return accepted && written;
}

// The indices here and below are those the rows show; where the document's grouping differs, the
// regrouping functions' own checks decide.
bool BuildOrderEditor::mergeStepUp(qsizetype s)
{
    return store([s](const RevealSteps &steps) { return stepsWithStepMergedUp(steps, s); });
}

bool BuildOrderEditor::breakOutUnit(qsizetype s, qsizetype p)
{
    return store([s, p](const RevealSteps &steps) { return stepsWithUnitBrokenOut(steps, s, p); });
}

bool BuildOrderEditor::moveUnitToGap(qsizetype s, qsizetype p, qsizetype g)
{
    return store(
        [s, p, g](const RevealSteps &steps) { return stepsWithUnitInGap(steps, s, p, g); });
}

bool BuildOrderEditor::moveUnitToStep(qsizetype s, qsizetype p, qsizetype t)
{
    return store(
        [s, p, t](const RevealSteps &steps) { return stepsWithUnitOnStep(steps, s, p, t); });
}

// Tests the point against each gap's rect mapped into editor coordinates; the first match wins,
// nullopt when none.
std::optional<qsizetype> BuildOrderEditor::gapIndex(const QPoint &point) const
{
    for (qsizetype g = 0; g < m_gaps.size(); ++g) {
        const Gap *strip = m_gaps.at(g);
        if (QRect(strip->mapTo(this, QPoint()), strip->size()).contains(point))
            return g;
    }
    return std::nullopt;
}

// The dragged unit's own step is excluded, so hovering over it targets nothing;
// stepsWithUnitOnStep would reject it anyway.
std::optional<qsizetype> BuildOrderEditor::stepIndex(const QPoint &point, qsizetype excluded) const
{
    for (qsizetype k = 0; k < m_boxes.size(); ++k) {
        const StepBox *box = m_boxes.at(k);
        if (k != excluded && QRect(box->mapTo(this, QPoint()), box->size()).contains(point))
            return k;
    }
    return std::nullopt;
}

void BuildOrderEditor::setHovered(Row *row, bool hovered)
{
    row->setHovered(hovered);
}

void BuildOrderEditor::dragMoved(qsizetype step, const QPoint &location)
{
    m_dragStep = step;
    // A point in a gap targets it; else a box other than the dragged one; else nothing, which
    // clears both targets.
    if (const std::optional<qsizetype> g = gapIndex(location))
        setTargets(std::nullopt, g);
    else
        setTargets(stepIndex(location, step), std::nullopt);
}

void BuildOrderEditor::dragDropped(qsizetype step, qsizetype pos)
{
    // Targets are copied before resetDrag clears them; a drop with no target writes nothing.
    const std::optional<qsizetype> gap = m_targetGap;
    const std::optional<qsizetype> target = m_targetStep;
    resetDrag();
    // The write rebuilds the rows, this one included, so it comes last.
    if (gap)
        moveUnitToGap(step, pos, *gap);
    else if (target)
        moveUnitToStep(step, pos, *target);
}

void BuildOrderEditor::resetDrag()
{
    m_dragStep.reset();
    setTargets(std::nullopt, std::nullopt);
}

void BuildOrderEditor::setTargets(std::optional<qsizetype> step, std::optional<qsizetype> gap)
{
    // Unchanged targets return early, so the many move reports of one drag do not restart the
    // gaps' springs or repaint every box.
    if (step == m_targetStep && gap == m_targetGap)
        return;
    m_targetStep = step;
    m_targetGap = gap;
    for (Gap *strip : std::as_const(m_gaps))
        strip->refresh();
    for (StepBox *box : std::as_const(m_boxes))
        box->update();
}

} // namespace kestova
