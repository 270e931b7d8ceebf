/*
 * Drives ColorWell against the colour dialog reached through PaletteColorPanel::shared(). A click
 * presets that dialog with the well's colour and links the well to it, and later dialog changes
 * come back as colorPicked hex strings. The second test expects the link to drop when the well's
 * subject changes or the well is destroyed, so later dialog changes report nothing.
 */
#include "inspector/color_well.h"
#include "inspector_fixture.h"
#include "support/wait.h"
#include "ui/palette_color_panel.h"

#include <QColorDialog>
#include <QTest>

#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Both tests reach the dialog through PaletteColorPanel::shared(), so they work on the same panel.
QColorDialog *panel()
{
    return PaletteColorPanel::shared().dialog();
}

} // namespace

TEST(ColorWell, ClickPresetsThePanelAndReportsPickedColours)
{
    ColorWell well;
    well.setColor(QColor("#3B5A7A"));
    QStringList reported;
    QObject::connect(&well, &ColorWell::colorPicked,
                     [&reported](const QString &hex) { reported.append(hex); });

    QTest::mouseClick(&well, Qt::LeftButton);
    EXPECT_EQ(panel()->currentColor(), QColor("#3B5A7A"));
    EXPECT_TRUE(well.isLinkedToPanel());

    panel()->setCurrentColor(QColor("#112233"));
    // The report arrives later, so the test waits for it. Exactly one hex string is expected, so a
    // repeated emission would fail.
    KESTOVA_WAIT_TRUE(reported == QStringList{"#112233"}, test::expectedWaitMs);
    EXPECT_EQ(well.color(), QColor("#112233"));
    saveGrab(&well, "color-well", 4);
}

TEST(ColorWell, PanelStopsReportingToAWellWhoseSubjectChangedOrThatIsGone)
{
    QStringList reported;
    auto well = std::make_unique<ColorWell>();
    well->setSubject("card A");
    QObject::connect(well.get(), &ColorWell::colorPicked,
                     [&reported](const QString &hex) { reported.append(hex); });
    QTest::mouseClick(well.get(), Qt::LeftButton);
    well->setSubject("card B");
    EXPECT_FALSE(well->isLinkedToPanel());
    panel()->setCurrentColor(QColor("#445566"));
    // Waits 50 ms so a queued report has time to land before the test checks that none did.
    QTest::qWait(50);
    EXPECT_TRUE(reported.isEmpty());

    // Linked again, then destroyed with the panel still open.
    QTest::mouseClick(well.get(), Qt::LeftButton);
    // Destroys the well while it is linked, with the dialog still set up, so the next colour
    // change has no well to reach.
    well.reset();
    panel()->setCurrentColor(QColor("#778899"));
    QTest::qWait(50);
    EXPECT_TRUE(reported.isEmpty());
}
