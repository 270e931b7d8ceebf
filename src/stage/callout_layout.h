#pragma once

#include "stage/slide_layout_view.h"

class QLabel;
class QSpacerItem;

namespace kestova {

class EyebrowView;
class GrowingTextField;

// A slide of one large title and an optional subtitle, left-aligned in the
// vertical middle below the eyebrow line. Edited in place, the same places
// become fields writing the slide's title and subtitle.
class CalloutLayout : public SlideLayoutView
{
    Q_OBJECT

public:
    static constexpr int titleSize = 52;
    static constexpr int subtitleSize = 22;

    CalloutLayout(StageContext *context, QWidget *parent);

    void setContent(const Slide &slide, const QColor &accent,
                    const std::optional<SlideBinding> &editing) override;

    EyebrowView *eyebrow() const { return m_eyebrow; }
    // The title and subtitle as shown: labels while presenting, fields while
    // editing; hidden when absent.
    QWidget *titleView() const;
    QWidget *subtitleView() const;

private:
    void applyTheme();

    SlideContentLayout *m_layout;
    EyebrowView *m_eyebrow;
    QSpacerItem *m_eyebrowGap;
    QLabel *m_titleLabel;
    QSpacerItem *m_titleGap;
    QLabel *m_subtitleLabel;
    GrowingTextField *m_titleField;
    GrowingTextField *m_subtitleField;
    std::optional<SlideBinding> m_editing;
    ThemeStyle m_theme;
};

} // namespace kestova
