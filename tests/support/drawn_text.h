#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

class QWidget;

// The text a widget draws, as its own painting lays it out: what a reader
// sees, with no second layout of the test's that could differ from it.
namespace kestova::test {

// One run of text as drawn: its characters in the order they are stored,
// the left end of its baseline in the widget's coordinates, its width,
// whether its characters run from right to left, and its font.
struct DrawnRun
{
    QString text;
    QPointF origin;
    qreal width = 0;
    bool rightToLeft = false;
    QFont font;
};

// Every run of text `widget` and its children draw, in the order drawn.
QList<DrawnRun> drawnRuns(QWidget &widget);

// A line of drawn text: where its first visible character begins and its
// characters as a reader meets them from the left (a right-to-left run's
// turned around), without the invisible formatting characters.
struct DrawnLine
{
    qreal left = 0;
    QString text;
};

// The lines `widget` and its children draw, from the top.
QList<DrawnLine> drawnLines(QWidget &widget);

} // namespace kestova::test
