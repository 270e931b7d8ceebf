#pragma once

#include <QWidget>

class QVariantAnimation;
class QVBoxLayout;

namespace kestova {

// The unfolding part of a picker list: a column that opens and closes by
// growing and shrinking its height in an ease-in-out animation of 0.18 s.
// `isExpanded` is the state it moves to, so a caller reads the new state at
// once.
class FoldingColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int durationMilliseconds = 180;

    explicit FoldingColumn(int spacing, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    bool isExpanded() const { return m_expanded; }
    bool isAnimating() const;
    void setExpanded(bool expanded, bool animated = true);

private:
    void finish();

    QVBoxLayout *m_column;
    QVariantAnimation *m_animation;
    bool m_expanded = false;
};

} // namespace kestova
