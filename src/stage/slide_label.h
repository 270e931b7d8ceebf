#pragma once

#include "stage/slide_binding.h"

#include <QLabel>

#include <optional>

class QColor;
class QFont;
class QFontMetricsF;

namespace kestova {

class GrowingTextField;

// A label for a slide's own text: plain text, top left, as wide as its layout
// allows, wrapped between words. No letter is ever cut: a word wider than the
// label ends in "…", and where the lines run past the label's height the
// last line that shows whole ends in "…".
class SlideLabel : public QLabel
{
    Q_OBJECT

public:
    explicit SlideLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Line
    {
        QString text;
        qreal baseline = 0;
    };

    QList<Line> lines() const;
};

// As much of `text` as fits in `width`, ending in "…" where it is cut; empty
// when not even that fits.
QString fittedText(const QFontMetricsF &metrics, const QString &text, qreal width);

void setSlideLabelFont(QLabel *label, const QFont &font, const QColor &color);
// Writes what is typed into the title and subtitle fields to the slide of
// `editing` (a member of `owner`, read at each keystroke), each field its own
// typing run.
void writeTitleFields(QObject *owner, GrowingTextField *title, GrowingTextField *subtitle,
                      const std::optional<SlideBinding> &editing);

} // namespace kestova
