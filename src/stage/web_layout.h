#pragma once

#include "stage/slide_layout_view.h"

namespace kestova {

class SplitContainer;
class TitleLayout;
class WebCard;

// A web slide: its text block and its web card sharing the slide area as the
// slide's position says. The card fills the whole slide in `full`, shares it
// through a split container beside or below the text, or sits below the
// text at its natural height in `inText`.
class WebLayout : public SlideLayoutView
{
    Q_OBJECT

public:
    WebLayout(StageContext *context, QWidget *parent);

    void setContent(const Slide &slide, const QColor &accent,
                    const std::optional<SlideBinding> &editing) override;
    bool isPainted() const override;

    WebCard *card() const { return m_card; }
    // Null in `full`.
    TitleLayout *textBlock() const { return m_text; }
    // The pane behind the text block in the split positions; null otherwise.
    QWidget *textPane() const { return m_textPane; }
    // Null unless the position splits the slide.
    SplitContainer *split() const { return m_split; }

private:
    void arrange(SlidePosition position);
    void applyTheme();

    std::optional<SlidePosition> m_position;
    QWidget *m_content = nullptr;
    WebCard *m_card = nullptr;
    TitleLayout *m_text = nullptr;
    QWidget *m_textPane = nullptr;
    SplitContainer *m_split = nullptr;
};

} // namespace kestova
