/*
 * Splits one widget's area between a content pane and a text pane along one axis, with a one pixel
 * divider line. arrangement maps a slide position to an orientation, which pane leads and the
 * content's share; the constructor takes the panes as children and resizeEvent places the leading
 * pane, the divider and the trailing pane in that order on each resize.
 */
#include "split_container.h"

#include <QFrame>

#include <cmath>

namespace kestova {

std::optional<SplitContainer::Arrangement> SplitContainer::arrangement(SlidePosition position)
{
    switch (position) {
    case SlidePosition::left:
        // Left and right both give content 62 percent across; only the leading pane differs. The
        // top-and-bottom split gives content the upper 60 percent.
        return Arrangement{Orientation::horizontal, true, 0.62};
    case SlidePosition::right:
        return Arrangement{Orientation::horizontal, false, 0.62};
    case SlidePosition::topBottom:
        return Arrangement{Orientation::vertical, true, 0.6};
    case SlidePosition::full:
    case SlidePosition::inText:
        // Full and in-text positions fall through to the empty result.
        break;
    }
    return std::nullopt;
}

SplitContainer::SplitContainer(const Arrangement &arrangement, QWidget *content, QWidget *text,
                               QWidget *parent)
    : QWidget(parent), m_arrangement(arrangement), m_content(content), m_text(text),
      m_divider(new QFrame(this))
{
    m_content->setParent(this);
    m_text->setParent(this);
    const bool horizontal = arrangement.orientation == Orientation::horizontal;
    m_divider->setFrameShape(horizontal ? QFrame::VLine : QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setForegroundRole(QPalette::Mid);
}

void SplitContainer::resizeEvent(QResizeEvent *)
{
    const bool horizontal = m_arrangement.orientation == Orientation::horizontal;
    const int length = horizontal ? width() : height();
    const int across = horizontal ? height() : width();
    const int contentExtent = int(std::lround(length * m_arrangement.contentFraction));
    const int dividerWidth = 1;
    QWidget *first = m_arrangement.contentOnLeading ? m_content : m_text;
    QWidget *second = m_arrangement.contentOnLeading ? m_text : m_content;
    // With content trailing, the text takes what is left: for a 1000 pixel width and 0.62, text
    // gets 380, the divider sits at 380 and content starts at 381 with 620.
    const int firstExtent = m_arrangement.contentOnLeading ? contentExtent : length - contentExtent;
    const int secondExtent = length - firstExtent;
    const auto place = [horizontal, across](QWidget *widget, int start, int extent) {
        widget->setGeometry(horizontal ? QRect(start, 0, extent, across)
                                       : QRect(0, start, across, extent));
    };
    place(first, 0, firstExtent);
    place(m_divider, firstExtent, dividerWidth);
    place(second, firstExtent + dividerWidth, secondExtent);
}

} // namespace kestova
