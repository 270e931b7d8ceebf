#pragma once

#include "model/deck.h"

#include <QWidget>

#include <optional>

class QFrame;

namespace kestova {

// Shares an area between a content pane (an image, a live page) and a text
// pane, side by side or one above the other, with a divider line between.
// The two panes split the whole extent; the divider comes in addition, so the
// far pane reaches past the edge by its width and is cut there.
class SplitContainer : public QWidget
{
    Q_OBJECT

public:
    enum class Orientation { horizontal, vertical };

    struct Arrangement
    {
        Orientation orientation = Orientation::horizontal;
        // The content pane comes first (left, or top).
        bool contentOnLeading = true;
        // The content pane's share of the split axis, used as it is.
        qreal contentFraction = 0.5;

        bool operator==(const Arrangement &) const = default;
    };

    // The arrangement of a slide's media and text at a position; none for
    // the positions that do not split the slide.
    static std::optional<Arrangement> arrangement(SlidePosition position);

    // Takes ownership of both panes.
    SplitContainer(const Arrangement &arrangement, QWidget *content, QWidget *text,
                   QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QWidget *text() const { return m_text; }
    QFrame *divider() const { return m_divider; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Arrangement m_arrangement;
    QWidget *m_content;
    QWidget *m_text;
    QFrame *m_divider;
};

} // namespace kestova
