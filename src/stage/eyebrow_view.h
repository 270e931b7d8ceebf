#pragma once

#include "stage/slide_binding.h"
#include "stage/stage_context.h"

#include <QWidget>

#include <optional>

namespace kestova {

class EyebrowTextField;

// The line above slide titles: a short accent bar and, on one line, the
// slide's eyebrow or else the deck title; while the slide is edited in place
// the label is a field that writes the slide's eyebrow.
class EyebrowView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barWidth = 3;
    static constexpr int barSpacing = 10;

    EyebrowView(StageContext *context, QWidget *parent);

    void setContent(const Slide &slide, const QColor &accent,
                    const std::optional<SlideBinding> &editing);

    // Whether a presented slide has a line to show.
    static bool hasContent(const Slide &slide, const QString &deckTitle);
    // The bar reaches the capitals' height, but never below 8.
    static int barHeight(qreal capHeight);

    // The label as drawn while presenting: in its display case, cut to the
    // width with "…"; empty while editing.
    QString labelText() const;
    // The field while editing, else null.
    EyebrowTextField *field() const { return m_field; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The field gained or lost keyboard focus.
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont labelFont() const;
    QString fullLabelText() const;
    // Where the label's (or field's) baseline lies, from the top.
    int baseline() const;
    int fieldHeight() const;
    int textBaselineInField() const;
    // The field's top edge; the painted label lies where the field's text would.
    int fieldTop() const;
    void placeField();

    StageContext *m_context;
    Slide m_slide;
    QColor m_accent;
    std::optional<SlideBinding> m_editing;
    EyebrowTextField *m_field = nullptr;
};

} // namespace kestova
