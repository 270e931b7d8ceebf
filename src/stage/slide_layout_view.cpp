#include "slide_layout_view.h"

#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>

namespace kestova {

namespace {

// The two insets of one direction, `leading` and `trailing` at full, in an
// extent that also needs `room` for the content.
std::pair<int, int> fittedInsets(int leading, int trailing, int extent, int room)
{
    const int spare = std::max(extent - room, 0);
    if (spare >= leading + trailing)
        return {leading, trailing};
    const qreal share = qreal(spare) / (leading + trailing);
    return {std::max(SlideContentLayout::smallestInset, int(leading * share)),
            std::max(SlideContentLayout::smallestInset, int(trailing * share))};
}

} // namespace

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

SlideContentLayout::SlideContentLayout(QWidget *parent) : QVBoxLayout(parent)
{
    setSpacing(0);
}

QMargins SlideContentLayout::insets(bool presenting, QSize size)
{
    const QMargins full = presenting ? QMargins(96, 72, 96, 56) : QMargins(56, 40, 56, 20);
    const auto [left, right] =
        fittedInsets(full.left(), full.right(), size.width(), contentRoom.width());
    const auto [top, bottom] =
        fittedInsets(full.top(), full.bottom(), size.height(), contentRoom.height());
    return {left, top, right, bottom};
}

void SlideContentLayout::setPresenting(bool presenting)
{
    m_presenting = presenting;
    if (parentWidget())
        setContentsMargins(insets(presenting, parentWidget()->size()));
}

void SlideContentLayout::setGeometry(const QRect &rect)
{
    // Before the content is placed in the new size.
    setContentsMargins(insets(m_presenting, rect.size()));
    QVBoxLayout::setGeometry(rect);
}

} // namespace kestova
