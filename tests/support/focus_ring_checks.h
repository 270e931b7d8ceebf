#pragma once

#include "support/picture_checks.h"
#include "ui/color_tokens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

// Checks that the controls the Tab key reaches show the kit's focus ring.
namespace kestova::test {

// Whether `focused` shows the kit's ring that `unfocused` lacks: pixels
// close to `accent` that only the focused picture has. On a control filled
// with the accent itself the ring cannot add such pixels; there it stands
// apart from the fill, which steps back from the edge, leaving a gap where
// the unfocused fill was, with an accent edge around it.
inline bool showsRing(const QImage &focused, const QImage &unfocused, const QColor &accent)
{
    const auto accentLike = [&](const QColor &color) { return closeColors(color, accent, 39); };
    int added = 0;
    int gap = 0;
    int edge = 0;
    int edgeAccent = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QColor now = focused.pixelColor(x, y);
            const QColor before = unfocused.pixelColor(x, y);
            if (now == before)
                continue;
            added += accentLike(now);
            gap += accentLike(before) && !accentLike(now);
        }
    }
    const int middle = focused.height() / 2;
    for (int x = 0; x < focused.width(); ++x) {
        for (int y : {0, focused.height() - 1}) {
            ++edge;
            edgeAccent += accentLike(focused.pixelColor(x, y));
        }
    }
    for (int x : {0, focused.width() - 1}) {
        ++edge;
        edgeAccent += accentLike(focused.pixelColor(x, middle));
    }
    // A quarter of the outline at least, not a few pixels at its corners,
    // and no side hidden under what the control holds.
    const int enough = (focused.width() + focused.height()) / 2;
    const auto sideShows = [&](QPoint from, QPoint step) {
        for (int i = 0; i < 3; ++i) {
            const QPoint at = from + i * step;
            if (focused.rect().contains(at) && accentLike(focused.pixelColor(at)))
                return true;
        }
        return false;
    };
    const int right = focused.width() - 1;
    const int bottom = focused.height() - 1;
    const bool allSides = sideShows({0, middle}, {1, 0}) && sideShows({right, middle}, {-1, 0}) &&
                          sideShows({focused.width() / 2, 0}, {0, 1}) &&
                          sideShows({focused.width() / 2, bottom}, {0, -1});
    return allSides && (added >= enough || (gap >= enough && edgeAccent * 2 > edge));
}

// A field that shows a caret. A read-only text box shows none and lets Tab
// go on, so it is a control like any other.
inline bool isTextField(const QWidget *control)
{
    if (const auto *text = qobject_cast<const QTextEdit *>(control))
        return !text->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(control))
        return !text->isReadOnly();
    return qobject_cast<const QLineEdit *>(control);
}

struct TabWalk
{
    // Every control Tab reached, in order, until it came back to one.
    QList<QWidget *> reached;
    // Those of them that drew no ring, by class and name.
    QStringList withoutRing;
};

// Looks at the focused control, then presses Tab until the focus comes back
// to a control it already reached, comparing each control's picture with the
// focus and without it. Text fields show their caret and item views their
// current item instead of a ring, so they are reached but not looked at.
inline TabWalk walkTabForFocusRings(int maxPresses = 60)
{
    TabWalk walk;
    const auto look = [&walk](QWidget *control) {
        walk.reached.append(control);
        if (isTextField(control) || qobject_cast<QAbstractItemView *>(control))
            return;
        const QImage focused = control->grab().toImage();
        control->clearFocus();
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        if (showsRing(focused, unfocused, accentForegroundColor().resolved(control)))
            return;
        QString name = control->accessibleName();
        if (const auto *button = qobject_cast<QAbstractButton *>(control); name.isEmpty() && button)
            name = button->text();
        walk.withoutRing.append(QString::fromLatin1(control->metaObject()->className()) + u' ' +
                                name);
    };
    if (QWidget *start = QApplication::focusWidget()) {
        // As if Tab had brought the focus there.
        start->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        look(start);
    }
    for (int i = 0; i < maxPresses && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *control = QApplication::focusWidget();
        if (!control)
            break;
        // A control with parts of its own, such as a label's links, keeps the
        // focus while Tab moves through them; a text editor keeps Tab for
        // itself, and the walk ends there.
        if (control == walk.reached.last()) {
            if (isTextField(control))
                break;
            continue;
        }
        if (walk.reached.contains(control))
            break;
        look(control);
    }
    return walk;
}

} // namespace kestova::test
