#pragma once

#include "support/wait.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace kestova::test {

// Right-clicks `field` as the user would (a text edit's viewport takes the
// click) and returns the menu that opens, or null when none does.
inline QMenu *openContextMenu(QWidget *field)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(field);
    QWidget *receiver = area ? area->viewport() : field;
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, receiver->mapToGlobal(at));
    QCoreApplication::sendEvent(receiver, &event);
    runUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
             expectedWaitMs);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

} // namespace kestova::test
