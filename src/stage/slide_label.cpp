#include "slide_label.h"

#include "stage/growing_text_field.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include <cmath>

namespace kestova {

namespace {

const QChar ellipsis(0x2026);

// A stored line feed breaks the line, as it does in any label.
QString laidOutText(const QString &text)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laidOut;
}

// One line of a text wrapped between words: its range in the text and its
// place, on whole pixels as a label sets its lines.
struct WrappedLine
{
    qsizetype start = 0;
    qsizetype length = 0;
    qreal top = 0;
    qreal ascent = 0;
    qreal bottom = 0;
};

// The lines of `text` wrapped between words at `width`; a word wider than
// the width stands alone on its line.
QList<WrappedLine> wrappedLines(const QString &text, const QFont &font, qreal width,
                                Qt::LayoutDirection direction)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font).leading();
    QList<WrappedLine> lines;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 0.0));
        height = std::ceil(height + leading);
        lines.append(
            {line.textStart(), line.textLength(), height, line.ascent(), height + line.height()});
        height += line.height();
    }
    layout.endLayout();
    return lines;
}

QString withoutTrailingBreaks(QString line)
{
    while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator))
        line.chop(1);
    return line;
}

} // namespace

QString fittedText(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    // The engine's cut can leave the text a fraction wider than asked, as
    // with letter spacing; it is asked again for a little less.
    for (qreal room = width; room > 0; room -= 1) {
        const QString fits = metrics.elidedText(text, Qt::ElideRight, room);
        if (metrics.horizontalAdvance(fits) <= width)
            return fits;
    }
    return {};
}

SlideLabel::SlideLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A label that wraps keeps the height for its width in its size policy.
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SlideLabel::heightForWidth(int width) const
{
    if (text().isEmpty())
        return 0;
    const QMargins margins = contentsMargins();
    const QList<WrappedLine> lines = wrappedLines(
        laidOutText(text()), font(), width - margins.left() - margins.right(), layoutDirection());
    return int(std::ceil(lines.last().bottom)) + margins.top() + margins.bottom();
}

QSize SlideLabel::sizeHint() const
{
    // Each line of the text whole, on a line of its own.
    qreal width = 0;
    const QFontMetricsF metrics(font());
    for (const QString &line : text().split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int wide = int(std::ceil(width)) + margins.left() + margins.right();
    // Once laid out, as tall as its lines at the width it has: a layout that
    // keeps the label's parent at its size hint then gives it every line.
    return {wide, heightForWidth(testAttribute(Qt::WA_Resized) ? this->width() : wide)};
}

void SlideLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (heightForWidth(event->size().width()) != heightForWidth(event->oldSize().width()))
        updateGeometry();
}

QSize SlideLabel::minimumSizeHint() const
{
    // Any width: what does not fit ends in "…".
    return {0, std::min(sizeHint().height(), int(std::ceil(QFontMetricsF(font()).height())))};
}

QList<SlideLabel::Line> SlideLabel::lines() const
{
    const QRect area = contentsRect();
    if (area.isEmpty() || text().isEmpty())
        return {};
    const QFontMetricsF metrics(font());
    const QString text = laidOutText(this->text());
    const qreal room = area.width();
    const qreal bottom = area.y() + area.height();
    const auto fitted = [&metrics, room](const QString &line) {
        return fittedText(metrics, line, room);
    };
    const QList<WrappedLine> wrapped = wrappedLines(text, font(), area.width(), layoutDirection());
    const auto lineText = [&text](const WrappedLine &line) {
        return withoutTrailingBreaks(text.mid(line.start, line.length));
    };
    QList<Line> result;
    for (qsizetype i = 0; i < wrapped.size(); ++i) {
        const WrappedLine &line = wrapped.at(i);
        if (area.y() + line.bottom > bottom) {
            // The lines below do not show: the last one that does ends the
            // text.
            if (!result.isEmpty())
                result.last().text = fitted(lineText(wrapped.at(i - 1)) + ellipsis);
            break;
        }
        result.append({fitted(lineText(line)), area.y() + line.top + line.ascent});
    }
    return result;
}

void SlideLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const int left = contentsRect().x();
    for (const Line &line : lines())
        painter.drawText(QPointF(left, line.baseline), line.text);
}

void setSlideLabelFont(QLabel *label, const QFont &font, const QColor &color)
{
    label->setFont(font);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

void writeTitleFields(QObject *owner, GrowingTextField *title, GrowingTextField *subtitle,
                      const std::optional<SlideBinding> &editing)
{
    QObject::connect(title, &GrowingTextField::textEdited, owner, [&editing](const QString &text) {
        if (editing)
            editing->writeField(QStringLiteral("title"),
                                [text](Slide &slide) { slide.title = text; });
    });
    QObject::connect(subtitle, &GrowingTextField::textEdited, owner,
                     [&editing](const QString &text) {
                         if (editing)
                             editing->writeField(QStringLiteral("subtitle"),
                                                 [text](Slide &slide) { slide.subtitle = text; });
                     });
}

} // namespace kestova
