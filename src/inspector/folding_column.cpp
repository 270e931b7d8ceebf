/*
 * Opens and closes a column by animating its maximum height between zero and the layout's size
 * hint, and hides the widget when closed. setExpanded records the target at once. It then either
 * finishes immediately or animates from the height now shown. finish, whether called directly or
 * when the animation ends, lifts the height cap and sets visibility from the target.
 */
#include "folding_column.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kestova {

FoldingColumn::FoldingColumn(int spacing, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_animation(new QVariantAnimation(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(spacing);
    m_animation->setDuration(durationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setMaximumHeight(value.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, &FoldingColumn::finish);
    setVisible(false);
}

bool FoldingColumn::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void FoldingColumn::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_animation->stop();
    // The full height is taken from the layout each time, so rows added later are counted.
    const int full = m_column->sizeHint().height();
    if (!animated) {
        finish();
        return;
    }
    // A hidden column starts from 0. A shown one, even mid-animation, starts from its present
    // height capped at full, so a reversal carries on from where it is.
    const int from = !isHidden() ? std::min(height(), full) : 0;
    setMaximumHeight(from);
    setVisible(true);
    m_animation->setStartValue(from);
    m_animation->setEndValue(expanded ? full : 0);
    m_animation->start();
}

void FoldingColumn::finish()
{
    // Lifting the cap lets the open column grow again if its rows change later.
    setMaximumHeight(QWIDGETSIZE_MAX);
    setVisible(m_expanded);
}

} // namespace kestova
