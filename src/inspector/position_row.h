#pragma once

#include "model/deck.h"

#include <QAbstractButton>
#include <QList>

namespace kestova {

// The symbol and help text of a position button.
QString positionSymbol(SlidePosition position);
QString positionHelp(SlidePosition position);

// One segment of the position row.
class PositionButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PositionButton(SlidePosition position, QWidget *parent = nullptr);

    SlidePosition position() const { return m_position; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SlidePosition m_position;
    bool m_selected = false;
};

// Five segments, one per position, side by side on a rounded plate; the
// segment of the slide's position is selected. `picked` reports a click.
class PositionRow : public QWidget
{
    Q_OBJECT

public:
    explicit PositionRow(QWidget *parent = nullptr);

    SlidePosition position() const { return m_position; }
    void setPosition(SlidePosition position);
    const QList<PositionButton *> &buttons() const { return m_buttons; }
    PositionButton *button(SlidePosition position) const;

signals:
    void picked(kestova::SlidePosition position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PositionButton *> m_buttons;
    SlidePosition m_position = SlidePosition::full;
};

} // namespace kestova
