#pragma once

#include "stage/slide_layout_view.h"

namespace kestova {

// Draws a slide as its snapshot, 16:9 and centred, read-only: the view of
// the layouts that have no view of their own yet.
class StandInLayout : public SlideLayoutView
{
    Q_OBJECT

public:
    StandInLayout(StageContext *context, QWidget *parent);

    void setContent(const Slide &slide, const QColor &accent,
                    const std::optional<SlideBinding> &editing) override;

    // The largest 16:9 rectangle centred in `bounds`.
    static QRect slideRect(const QRect &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Deck m_deck;
};

} // namespace kestova
