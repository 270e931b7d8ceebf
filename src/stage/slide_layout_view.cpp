#include "slide_layout_view.h"

#include <QLineEdit>
#include <QTextEdit>

namespace kestova {

QWidget *SlideLayoutView::firstField() const
{
    // A text pane beside a page or an image starts where it starts alone.
    for (const SlideLayoutView *pane : findChildren<SlideLayoutView *>()) {
        if (QWidget *field = pane->firstField())
            return field;
    }
    for (QWidget *widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        const bool textField =
            qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget);
        if (textField && isAncestorOf(widget) && widget->isVisible() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    }
    return nullptr;
}

} // namespace kestova
