/*
 * Tests the text-run layout and drawing that snapshots use. They check that line height is ascent
 * plus descent plus a spacing of 0.18 of the font size, never below one unit. They check that the
 * reserved height is the maximum number of lines or the box height, whichever is lower, and that
 * wrapped lines stay within the width and a cut run ends in an ellipsis. They also check that font
 * sizes are slide units on any image. All measuring goes through pointDevice(), the same device
 * the layout measures on, so expected and actual widths agree.
 */
#include "snapshots/quick_look_theme.h"
#include "snapshots/slide_canvas.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// The text is long enough to overflow three lines at a width of 260 units.
const QString longText = QStringLiteral(
    "Snapshots lay text out in boxes of a fixed height, and text that does not fit ends in an "
    "ellipsis on the last line the box allows, however long the text is.");

QFont bodyFont(Theme theme = Theme::clinical)
{
    return QuickLookTheme(theme).textFont(20, QFont::Normal);
}

qreal widthOf(const QString &line, const QFont &font)
{
    // The width is measured on the layout's own device, so a line the layout accepted is measured
    // the same way here.
    return QFontMetricsF(font, &pointDevice()).horizontalAdvance(line);
}

} // namespace

TEST(TextRun, ReservesTheMaximumLinesOrTheBoxWhateverTheText)
{
    const QFont font = bodyFont();
    const QFontMetricsF metrics(font, &pointDevice());
    const TextRunLayout word = layoutTextRun("Word", font, 400, 1000, 3);
    EXPECT_EQ(word.lines, QStringList{"Word"});
    // At size 20 the spacing is 0.18 × 20 = 3.6 units. With a 1000-unit box, three lines reserve 3
    // × lineHeight whatever the text.
    EXPECT_DOUBLE_EQ(word.lineHeight, metrics.ascent() + metrics.descent() + 0.18 * 20);
    EXPECT_DOUBLE_EQ(word.reservedHeight, 3 * word.lineHeight);
    EXPECT_DOUBLE_EQ(layoutTextRun(longText, font, 400, 1000, 3).reservedHeight,
                     word.reservedHeight);
    // A 40-unit box is lower than three lines, so the box height is reserved instead.
    EXPECT_DOUBLE_EQ(layoutTextRun("Word", font, 400, 40, 3).reservedHeight, 40);
    // The line spacing never drops below one unit.
    QFont tiny = font;
    // At 4 units, 0.18 × 4 = 0.72 is below 1, so the spacing is raised to one unit.
    tiny.setPointSizeF(4);
    const QFontMetricsF tinyMetrics(tiny, &pointDevice());
    EXPECT_DOUBLE_EQ(layoutTextRun("Word", tiny, 400, 1000, 1).lineHeight,
                     tinyMetrics.ascent() + tinyMetrics.descent() + 1);
}

TEST(TextRun, WrapsWithinTheWidthAndEndsCutTextInAnEllipsis)
{
    struct Case
    {
        std::string name;
        QString text;
        qreal width;
        qreal boxHeight;
        int maxLines;
        QStringList expected; // empty: only the general rules are checked
        bool cut;
    };
    const std::vector<Case> cases{
        {"fits", "Two words", 400, 1000, 2, {"Two words"}, false},
        {"line breaks",
         "First\nSecond\r\nThird",
         400,
         1000,
         3,
         {"First", "Second", "Third"},
         false},
        {"paragraphs past the last line",
         "First\nSecond\nThird",
         400,
         1000,
         2,
         {"First", "Second…"},
         true},
        {"blank lines at the end", "First\n\n", 400, 1000, 1, {"First"}, false},
        {"long text", longText, 260, 1000, 3, {}, true},
        {"box lower than the lines", longText, 260, 60, 5, {}, true},
        {"box lower than one line", longText, 260, 5, 3, {}, true},
        {"one long word", QString(60, u'm'), 120, 1000, 3, {}, true},
    };
    const QFont font = bodyFont();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TextRunLayout run = layoutTextRun(c.text, font, c.width, c.boxHeight, c.maxLines);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(run.lines, c.expected);
        }
        // fitting is the number of whole lines the reserved height holds, at least one. For "box
        // lower than one line", 5 / lineHeight floors to 0 and is raised to 1, so a cut run shows
        // exactly one line with an ellipsis.
        const int fitting = std::max(1, int(std::floor(run.reservedHeight / run.lineHeight)));
        EXPECT_EQ(run.lines.size(), c.cut ? fitting : run.lines.size());
        // A maximum below one still allows one line.
        EXPECT_LE(run.lines.size(), std::max(1, c.maxLines));
        EXPECT_EQ(run.lines.last().endsWith(u'…'), c.cut);
        for (const QString &line : run.lines)
            EXPECT_LE(widthOf(line, font), c.width + 0.01) << line.toStdString();
        // The lines are the text's own words in order.
        QString shown = run.lines.join(u' ');
        shown.remove(u'…');
        // simplified() turns the line breaks, including "\r\n", into single spaces. After every
        // space is removed on both sides, what is shown must be a prefix of the source, wherever
        // the lines broke or the run was cut.
        QString source = c.text.simplified();
        EXPECT_TRUE(source.remove(u' ').startsWith(shown.remove(u' '))) << shown.toStdString();
    }
}

// Text is sized in slide units whatever device the painter draws on: a
// 100-unit font draws capitals as tall as its metrics say.
TEST(TextRun, FontSizesAreSlideUnitsOnTheImage)
{
    // Two image sizes prove the drawn size does not depend on the pixel count.
    for (const QSize &size : {QSize(400, 200), QSize(800, 400)}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QFont font = bodyFont();
        font.setPointSizeF(100);
        {
            QPainter painter(&image);
            // The canvas is given the image's own size, so one slide unit is one pixel here.
            SlideCanvas canvas(painter, QSizeF(size));
            // The box's y is its bottom in slide coordinates rising upward, so its top lies 10
            // pixels below the image's top, as the baseline check expects.
            canvas.drawTextRun("H", font, Qt::black, {10, 0, 380, qreal(size.height()) - 10}, 1);
        }
        // The bounds start outside the image so that the first dark row found replaces them.
        int top = size.height();
        int bottom = -1;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Pixels darker than mid-grey count as the letter.
                if (qGray(image.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        const QFontMetricsF metrics(font, &pointDevice());
        // The tolerance allows for antialiased rows at the letter's top and bottom edges.
        EXPECT_NEAR(bottom - top + 1, metrics.capHeight(), 2.5);
        // The first line's baseline is one ascent below the box's top.
        EXPECT_NEAR(bottom + 1, 10 + metrics.ascent(), 1.5);
    }
}
