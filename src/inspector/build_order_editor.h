#pragma once

#include "model/deck.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPainter;
class QVariantAnimation;
class QVBoxLayout;

namespace kestova {

class DeckDocument;
class OpacityFade;
class RowDrag;

// Reveal steps, each a list of unit numbers.
using RevealSteps = QList<QList<qint64>>;

// The regroupings of the build order. Each gives the whole new grouping, or
// nothing when its arguments name no step or unit of `steps`.
// Step `s` joins the end of the step above.
std::optional<RevealSteps> stepsWithStepMergedUp(const RevealSteps &steps, qsizetype s);
// Unit `p` of step `s` becomes a step of its own between its neighbours.
std::optional<RevealSteps> stepsWithUnitBrokenOut(const RevealSteps &steps, qsizetype s,
                                                  qsizetype p);
// Unit `p` of step `s` becomes a step of its own in gap `g` (gap k lies above
// step k); a gap past the end is the end.
std::optional<RevealSteps> stepsWithUnitInGap(const RevealSteps &steps, qsizetype s, qsizetype p,
                                              qsizetype g);
// Unit `p` of step `s` joins the end of step `t`; nothing when `t` is `s` or
// names no step once an emptied step `s` is gone.
std::optional<RevealSteps> stepsWithUnitOnStep(const RevealSteps &steps, qsizetype s, qsizetype p,
                                               qsizetype t);

// Draws `number` as "%02d" on an accent capsule, left edge at `x`, centred on
// a row `rowHeight` high; returns the capsule.
QRectF paintRevealNumber(QPainter &painter, qreal x, qreal rowHeight, qsizetype number,
                         const QColor &accent);

// "1 step", "3 steps".
QString stepCountText(qsizetype count);

// A small round button holding one symbol, for the hover actions of rows.
class RoundSymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    RoundSymbolButton(const QString &symbol, const QString &title, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The header of a reveal order list: a chevron that turns while the list is
// open, the title and a count at the trailing edge; the whole row clicks.
class RevealOrderHeader : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RevealOrderHeader(const QString &title, QWidget *parent = nullptr);
    QString countText() const { return m_count; }
    void setCountText(const QString &count);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_count;
    bool m_expanded = false;
};

// The editor of a slide's reveal steps: the steps with their units, which the
// user merges, breaks up and regroups by dragging a unit onto another step or
// into the gap between two steps. It shows the slide as last handed to it and
// writes each regrouping as the whole plan into the slide, found by its
// identifier in the document when the write runs.
class BuildOrderEditor : public QWidget
{
    Q_OBJECT

public:
    class Row;
    class StepBox;
    class Gap;

    explicit BuildOrderEditor(DeckDocument *document, QWidget *parent = nullptr);

    void setSlide(const Slide &slide);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The edits; false when nothing was written.
    bool mergeStepUp(qsizetype s);
    bool breakOutUnit(qsizetype s, qsizetype p);
    bool moveUnitToGap(qsizetype s, qsizetype p, qsizetype g);
    bool moveUnitToStep(qsizetype s, qsizetype p, qsizetype t);

    // What the editor shows.
    QString placeholderText() const;
    bool showsPlaceholder() const;
    QString countText() const;
    RevealOrderHeader *header() const { return m_header; }
    QWidget *list() const { return m_list; }
    const RevealSteps &steps() const { return m_steps; }
    Row *row(qsizetype step, qsizetype pos) const;
    StepBox *stepBox(qsizetype step) const;
    Gap *gap(qsizetype g) const;
    std::optional<qsizetype> dropTargetStep() const { return m_targetStep; }
    std::optional<qsizetype> dropTargetGap() const { return m_targetGap; }
    bool isDragging() const { return m_dragStep.has_value(); }

    // Hit tests in the editor's coordinates, by the children's geometry.
    std::optional<qsizetype> gapIndex(const QPoint &point) const;
    std::optional<qsizetype> stepIndex(const QPoint &point, qsizetype excluded) const;

signals:
    void expandedChanged(bool expanded);

private:
    bool store(const std::function<std::optional<RevealSteps>(const RevealSteps &)> &change);
    void rebuild();
    void setHovered(Row *row, bool hovered);
    void dragMoved(qsizetype step, const QPoint &location);
    void dragDropped(qsizetype step, qsizetype pos);
    void resetDrag();
    void setTargets(std::optional<qsizetype> step, std::optional<qsizetype> gap);
    QColor accent() const;

    DeckDocument *m_document;
    Slide m_slide;
    QStringList m_units;
    RevealSteps m_steps;
    bool m_expanded = false;
    bool m_built = false;
    std::optional<qsizetype> m_dragStep;
    std::optional<qsizetype> m_targetStep;
    std::optional<qsizetype> m_targetGap;

    QLabel *m_placeholder;
    RevealOrderHeader *m_header;
    QWidget *m_list;
    QVBoxLayout *m_listColumn;
    OpacityFade *m_listFade;
    QList<Gap *> m_gaps;
    QList<StepBox *> m_boxes;
};

// One unit of a step: its marker, its text and, under the pointer, its
// regrouping buttons.
class BuildOrderEditor::Row : public QWidget
{
    Q_OBJECT

public:
    Row(BuildOrderEditor *editor, qsizetype step, qsizetype pos, const QString &text, bool blank);

    qsizetype step() const { return m_step; }
    qsizetype pos() const { return m_pos; }
    QString text() const { return m_text; }
    RoundSymbolButton *mergeButton() const { return m_merge; }
    RoundSymbolButton *breakButton() const { return m_break; }
    RowDrag *drag() const { return m_drag; }
    void setHovered(bool hovered);

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    BuildOrderEditor *m_editor;
    qsizetype m_step;
    qsizetype m_pos;
    QString m_text;
    bool m_blank;
    RoundSymbolButton *m_merge = nullptr;
    RoundSymbolButton *m_break = nullptr;
    RowDrag *m_drag;
};

class BuildOrderEditor::StepBox : public QWidget
{
    Q_OBJECT

public:
    StepBox(BuildOrderEditor *editor, qsizetype step, qsizetype unitCount);
    bool isTargeted() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BuildOrderEditor *m_editor;
    qsizetype m_step;
    qsizetype m_unitCount;
};

class BuildOrderEditor::Gap : public QWidget
{
    Q_OBJECT

public:
    Gap(BuildOrderEditor *editor, qsizetype gap);
    bool isTargeted() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BuildOrderEditor *m_editor;
    qsizetype m_gap;
    QVariantAnimation *m_grow;
};

} // namespace kestova
