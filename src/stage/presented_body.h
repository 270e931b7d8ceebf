#pragma once

#include "model/attributed_text.h"
#include "ui/theme_style.h"

#include <QWidget>

#include <memory>

class QTextLayout;
class QVariantAnimation;

namespace kestova {

// One line of a body, cut at its line feed.
struct AlignedParagraph
{
    // The line's index in the text it was cut from, empty lines included.
    qsizetype id = 0;
    // The line without its break, attributes kept.
    AttributedText text;
    SlideBodyAlignment alignment = SlideBodyAlignment::leading;
    bool isCommand = false;

    bool operator==(const AlignedParagraph &) const = default;
};

// One drawable item of a body: an ordinary line, or a run of consecutive
// command lines drawn as one code block.
struct BodyRenderItem
{
    enum class Kind { paragraph, commandBlock };

    Kind kind = Kind::paragraph;
    // One line for a paragraph; the block's lines for a command block.
    QList<AlignedParagraph> lines;

    // A paragraph's id; a block's first line's id, -1 for an empty block.
    qsizetype identity() const { return lines.isEmpty() ? -1 : lines.first().id; }

    bool operator==(const BodyRenderItem &) const = default;
};

// How a code block of command lines is spaced and drawn, presented and in
// the body editor alike.
struct CodeBlockMetrics
{
    // Outside the block, above and below.
    static constexpr qreal margin = 6;
    static constexpr qreal paddingX = 14;
    static constexpr qreal paddingY = 10;
    static constexpr qreal lineSpacing = 2;
    static constexpr qreal radius = 7;
};

// A presented slide body, painted: one text layout per line, command blocks
// on their rounded background, and reveal steps each with its own opacity
// and offset. Lines below the widget's bottom are not laid out.
class PresentedBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal hiddenOffset = 6;

    explicit PresentedBody(QWidget *parent = nullptr);
    ~PresentedBody() override;

    // The items of each step (one step when the body is shown at once) and
    // how many steps show; a change of `shownSteps` animates when asked.
    void setContent(const QList<QList<BodyRenderItem>> &steps, const ThemeStyle &theme);
    void setShownSteps(qsizetype shownSteps, bool animated);

    // The opacity and downward offset a step is drawn with now.
    qreal stepOpacity(qsizetype step) const;
    qreal stepOffset(qsizetype step) const;
    bool isAnimating() const;

    // How many lines are laid out now (those up to the bottom edge).
    qsizetype laidOutLineCount() const;
    // The height the whole body takes in `width`, counted no further than
    // `limit`.
    qreal contentHeight(qreal width, qreal limit) const;
    // As tall as the whole body at the present width (a long body counts
    // no further than any screen is tall), so that a layout giving the text
    // its natural height shows it whole.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Line;
    struct Block;
    void layOut();
    // Lays the steps out in `width` down to `bottom`, into `blocks` when
    // given; the height reached.
    qreal arrange(qreal width, qreal bottom, std::vector<Block> *blocks) const;

    QList<QList<BodyRenderItem>> m_steps;
    ThemeStyle m_theme;
    qsizetype m_shownSteps = 0;
    // How far each step is shown, 0 to 1.
    QList<qreal> m_shown;
    QList<qreal> m_animationFrom;
    QVariantAnimation *m_animation;
    std::vector<Block> m_blocks;
    bool m_laidOut = false;
};

} // namespace kestova
