#pragma once

#include <QFrame>

class QVBoxLayout;

namespace kestova {

class InspectorOptionRow;

// The list a picker row opens: a popup column of choices, 8 inside its
// frame and 2 between items, that closes on a click outside it and deletes
// itself once closed.
class InspectorPopover : public QFrame
{
    Q_OBJECT

public:
    InspectorPopover(int width, QWidget *parent);

    InspectorOptionRow *addOption(bool isSelected, const QString &title);
    // A full-width hairline with 4 above and below.
    void addSeparator();
    void addWidget(QWidget *widget);
    // Opens under `anchor`, its trailing edge on the anchor's.
    void popUp(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

} // namespace kestova
