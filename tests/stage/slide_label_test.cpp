// A slide's text cut to the width it has: whatever the width, the font and
// its size, the ink of what is drawn ends within the room, so that no
// letter, "…" included, is clipped at the edge.
#include "stage_fixture.h"

#include "stage/slide_label.h"
#include "support/drawn_text.h"

#include <QFontMetricsF>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The runs `widget` draws whose ink reaches past `right`, one line for each.
QStringList inkPast(QWidget &widget, qreal right)
{
    QStringList past;
    for (const test::DrawnRun &run : test::drawnRuns(widget)) {
        const qreal end =
            run.origin.x() + QFontMetricsF(run.font).tightBoundingRect(run.text).right();
        if (end > right)
            past.append(
                QStringLiteral("\"%1\" ends at %2 in %3").arg(run.text).arg(end).arg(right));
    }
    return past;
}

} // namespace

// A title too long for its label, in each theme's title font at its own
// size and at others, at every width from a few letters to the whole line.
TEST(SlideLabelTest, ATitleCutToItsWidthShowsWholeLetters)
{
    const QStringList titles{QStringLiteral("QUARTERLY REVIEW OF THE PLATFORM ROADMAP"),
                             QStringLiteral("Supercalifragilisticexpialidocious roadmap")};
    QStringList failures;
    for (const Theme theme : {Theme::clinical, Theme::editorial, Theme::monochrome}) {
        for (const qreal scale : {0.5, 1.0, 1.5, 2.0}) {
            QFont font = themeStyle(theme).titleFont;
            font.setPixelSize(qRound(font.pixelSize() * scale));
            SlideLabel label;
            label.setFont(font);
            for (const QString &title : titles) {
                // One line, cut where the label ends.
                label.setText(QString(title).replace(u' ', QChar(0x00A0)));
                const int whole = int(QFontMetricsF(font).horizontalAdvance(label.text()));
                for (int width = font.pixelSize(); width < whole && failures.size() < 10; ++width) {
                    label.resize(width, label.heightForWidth(width));
                    for (const QString &past : inkPast(label, width)) {
                        failures.append(QStringLiteral("%1 at %2 px, width %3: %4")
                                            .arg(rawValue(theme))
                                            .arg(font.pixelSize())
                                            .arg(width)
                                            .arg(past));
                    }
                }
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}
