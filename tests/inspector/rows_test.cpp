/*
 * Tests the inspector's row widgets and its theme mockup: option, menu, layout picker and reveal
 * mode rows. The tests check row geometry, text that ends in an ellipsis, rendered pixels at
 * several scales and that each symbol named has an icon. mockupImage draws a mockup four times as
 * large for pixel checks. inkBands splits a rendered slot into bands of inked rows, so the
 * chevrons can be counted and measured. Pictures are saved under KESTOVA_TEST_OUTPUT_DIR/inspector
 * for viewing.
 */
#include "inspector/position_row.h"
#include "inspector/theme_mockup.h"
#include "inspector_fixture.h"
#include "model/colors.h"
#include "resources/symbol_icons.h"
#include "stage/layout_picker_row.h"
#include "ui/color_tokens.h"
#include "ui/inspector_rows.h"
#include "ui/theme_style.h"

#include <QDir>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// 56 points wide and 35 high, the mockup's size hint, drawn at 4× on a transparent ground, so
// pixels the mockup leaves undrawn match in any two pictures.
QImage mockupImage(Theme theme, const QColor &accent, bool dark)
{
    QImage image(56 * 4, 35 * 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(4, 4);
    paintThemeMockup(painter, QPointF(0, 0), 56, theme, accent, hairlineColor().resolved(dark));
    return image;
}

} // namespace

// The title must start at the same x whether or not the row shows its selection, and a click 3 px
// from the right edge must still count once.
TEST(InspectorRows, OptionRowIndentsAlikeAndTakesClicksAcrossItsWidth)
{
    InspectorOptionRow selected(true, "Twenty minutes");
    InspectorOptionRow plain(false, "Twenty minutes");
    EXPECT_EQ(selected.titleX(), plain.titleX());
    plain.resize(220, plain.sizeHint().height());
    QSignalSpy clicks(&plain, &InspectorOptionRow::clicked);
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(plain.width() - 3, 2));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(InspectorRows, LongTextsEndInAnEllipsis)
{
    const QString longText = QStringLiteral("A title far too long to fit on one inspector row");
    InspectorOptionRow option(false, longText);
    option.resize(120, option.sizeHint().height());
    EXPECT_TRUE(option.shownTitle().endsWith(QChar(0x2026)));

    InspectorMenuRow menu("globe", longText, longText);
    menu.resize(160, menu.sizeHint().height());
    EXPECT_TRUE(menu.shownTitle().endsWith(QChar(0x2026)));
    EXPECT_TRUE(menu.shownSubtitle().endsWith(QChar(0x2026)));
    // The tile, the texts and the chevron stand 12 apart.
    EXPECT_EQ(menu.textRect(), QRectF(30 + 12, 0, 160 - 30 - 12 - 12 - 8, menu.height()));

    LayoutPickerRow layout(SlideLayout::image, SlidePosition::full, false, true, false);
    layout.resize(150, layout.sizeHint().height());
    EXPECT_TRUE(layout.shownDescription().endsWith(QChar(0x2026)));
}

namespace {

// One band of rows of a symbol's drawing with ink in them.
struct InkBand
{
    // Count of consecutive inked rows in the band.
    int rows = 0;
    // How far the band's strongest pixel goes from the ground towards the
    // full ink, from 0 to 1.
    qreal strongest = 0;
    // Columns that some pixel of the band inks at least a third.
    QSet<int> columns;
};

// The bands of rows of `area` inked over `ground` towards `ink`, top to
// bottom, apart where a whole row is left (nearly) blank.
QList<InkBand> inkBands(const QImage &image, const QRect &area, const QColor &ground,
                        const QColor &ink)
{
    // Per channel, the share of the way a pixel has gone from ground to ink, taking the largest of
    // the three. With ground red 255 and ink red 127, a pixel at red 191 gives 64 / 128 = 0.5.
    const auto strength = [&](const QColor &pixel) {
        return std::max({(ground.red() - pixel.red()) / qreal(ground.red() - ink.red()),
                         (ground.green() - pixel.green()) / qreal(ground.green() - ink.green()),
                         (ground.blue() - pixel.blue()) / qreal(ground.blue() - ink.blue())});
    };
    QList<InkBand> bands;
    bool inBand = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        qreal strongest = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, strength(image.pixelColor(x, y)));
        // A row whose strongest pixel stays under 0.1 counts as blank and ends any open band.
        if (strongest < 0.1) {
            inBand = false;
            continue;
        }
        // Inked rows that follow each other join one band; the first after a blank row starts a
        // new one.
        if (!inBand)
            bands.append(InkBand{});
        inBand = true;
        InkBand &band = bands.last();
        ++band.rows;
        band.strongest = std::max(band.strongest, strongest);
        // Columns are recorded only for rows inside a band, and only where the ink reaches a
        // third.
        for (int x = area.left(); x <= area.right(); ++x) {
            if (strength(image.pixelColor(x, y)) >= 1.0 / 3)
                band.columns.insert(x);
        }
    }
    return bands;
}

} // namespace

// The chevrons at the end of the picker rows read as chevrons at every
// scale: the up-and-down pair of a menu row, the single one of the layout
// row, folded and unfolded.
TEST(InspectorRows, PickerChevronsShowAtEveryScale)
{
    InspectorMenuRow menu("timer", "Talk length", "No target");
    LayoutPickerRow folded(SlideLayout::regular, SlidePosition::full, true, true, false);
    LayoutPickerRow unfolded(SlideLayout::regular, SlidePosition::full, true, true, true);
    struct Case
    {
        const char *name;
        QWidget *row;
        // The chevrons' slot at the row's end.
        int slot;
        qsizetype chevrons;
        // Columns each chevron spans at least, at 1×.
        int columns;
    };
    // The menu row's 8 px slot holds the up and down pair, each at least 4 columns wide at 1×. The
    // layout rows' 10 px slot holds one chevron at least 6 columns wide.
    const Case cases[] = {
        {"menu", &menu, 8, 2, 4},
        {"layout-folded", &folded, 10, 1, 6},
        {"layout-unfolded", &unfolded, 10, 1, 6},
    };
    const QColor ground = Qt::white;
    const QColor ink = tertiaryTextColor().resolved(false);
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/inspector");
    QDir().mkpath(folder);
    for (const Case &c : cases) {
        c.row->resize(240, c.row->sizeHint().height());
        for (const qreal scale : {1.0, 1.5, 2.0}) {
            const std::string label = c.name + std::string(" at ") + std::to_string(scale);
            // The device pixel ratio lets render draw in the row's own coordinates. At 1.5 a
            // 240-wide row fills 360 pixels.
            QImage picture(c.row->size() * scale, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(scale);
            picture.fill(ground);
            c.row->render(&picture, {}, {}, QWidget::DrawChildren);
            EXPECT_TRUE(picture.save(
                folder + QStringLiteral("/%1-row-chevrons-%2x.png").arg(c.name).arg(scale)));
            // The slot in device pixels: for the menu row at 1.5 it starts at (240 − 8) × 1.5 =
            // 348 and is 12 wide.
            const QRect slot(int((c.row->width() - c.slot) * scale), 0, int(c.slot * scale),
                             picture.height());
            const QList<InkBand> bands = inkBands(picture, slot, ground, ink);
            ASSERT_EQ(bands.size(), c.chevrons) << label;
            for (const InkBand &band : bands) {
                // A stroke that covers whole pixels somewhere, each chevron
                // wider than a dot and taller than a line.
                EXPECT_GE(band.strongest, 0.9) << label;
                // The minimum width grows with the scale: 4 columns at 1× become 6 at 1.5.
                EXPECT_GE(band.columns.size(), c.columns * scale) << label;
                EXPECT_GE(band.rows, 2 * scale) << label;
            }
        }
    }
}

// Each pair differs only in the selection flag, so their pictures must match pixel for pixel.
TEST(InspectorRows, SelectionDoesNotChangeThePickerRows)
{
    LayoutPickerRow on(SlideLayout::web, SlidePosition::left, true, true, true);
    LayoutPickerRow off(SlideLayout::web, SlidePosition::left, false, true, true);
    for (LayoutPickerRow *row : {&on, &off})
        row->resize(260, row->sizeHint().height());
    EXPECT_EQ(on.grab().toImage(), off.grab().toImage());

    RevealModeRow reveal(RevealMode::reveal, true, false, false);
    RevealModeRow revealOff(RevealMode::reveal, false, false, false);
    for (RevealModeRow *row : {&reveal, &revealOff})
        row->resize(260, row->sizeHint().height());
    EXPECT_EQ(reveal.grab().toImage(), revealOff.grab().toImage());
    EXPECT_EQ(reveal.symbol(), "list.number");
    EXPECT_EQ(reveal.name(), "Reveal");
    EXPECT_EQ(reveal.description(), "Reveal content step by step");
    // The row's symbol and texts follow a mode set after construction.
    reveal.setMode(RevealMode::all);
    EXPECT_EQ(reveal.symbol(), "rectangle.inset.filled");
    EXPECT_EQ(reveal.name(), "All at once");
    EXPECT_EQ(reveal.description(), "Everything visible immediately");
}

// Monochrome marks with its primary text colour instead of the accent; the other themes use the
// accent.
TEST(ThemeMockup, LabelsAndMarkColourByTheme)
{
    const QColor accent(0xB9, 0x1C, 0x1C);
    struct LookCase
    {
        Theme theme;
        QString label;
        QColor mark;
    };
    const LookCase cases[] = {
        {Theme::clinical, "CLINICAL", accent},
        {Theme::editorial, "Editorial", accent},
        {Theme::monochrome, "MONO", themeStyle(Theme::monochrome).primaryText},
        {Theme::dark, "DARK", accent},
    };
    for (const LookCase &row : cases) {
        SCOPED_TRACE(row.label.toStdString());
        const ThemeMockupLook look = themeMockupLook(row.theme, accent);
        EXPECT_EQ(look.eyebrowLabel, row.label);
        EXPECT_EQ(look.markColor, row.mark);
    }
    EXPECT_EQ(themeMockupLook(Theme::editorial, accent).titleFont.weight(), QFont::Normal);
    EXPECT_EQ(themeMockupLook(Theme::monochrome, accent).titleFont.weight(), QFont::Bold);
}

TEST(ThemeMockup, SizeFollowsTheWidth)
{
    ThemeMockup mockup(Theme::clinical, defaultAccentColor(), 56);
    // The height is 0.62 of the width: 56 × 0.62 = 34.72, which the size hint gives as a whole 35.
    EXPECT_EQ(mockup.mockupSize(), QSizeF(56, 34.72));
    EXPECT_EQ(mockup.sizeHint(), QSize(56, 35));
}

// Each theme is drawn with two accents, and the pixels that differ are counted and located.
TEST(ThemeMockup, AccentOnlyColoursTheEyebrow)
{
    const QColor red(0xB9, 0x1C, 0x1C);
    const QColor green(0x04, 0x78, 0x57);
    for (const Theme theme : allCases<Theme>()) {
        SCOPED_TRACE(rawValue(theme).toStdString());
        const QImage a = mockupImage(theme, red, false);
        const QImage b = mockupImage(theme, green, false);
        int differing = 0;
        // Only the eyebrow line, within the first 16 points, may differ.
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++differing;
                    // 16 points at 4× is 64 device rows.
                    EXPECT_LT(y, 16 * 4) << "at " << x << "," << y;
                }
            }
        }
        // Monochrome's mark does not use the accent, so its two pictures must match exactly.
        EXPECT_EQ(differing > 0, theme != Theme::monochrome);
    }
}

TEST(ThemeMockup, DarkThemeIsDarkInBothAppearances)
{
    for (const bool dark : {false, true}) {
        const QImage image = mockupImage(Theme::dark, defaultAccentColor(), dark);
        // A point inside the frame, below the text.
        EXPECT_EQ(image.pixel(50 * 4, 32 * 4), QColor::fromRgbF(0.08f, 0.08f, 0.08f).rgb());
    }
}

TEST(ThemeMockup, Screenshots)
{
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/inspector");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        // Drawn four times as large, so the small type can be judged.
        constexpr int scale = 4;
        // An 8-point margin, four 64-point columns of 56-point mockups with 8-point gaps, and 35
        // points of height plus margins, all drawn at 4×.
        QImage strip(QSize(8 + 4 * 64, 8 + 35 + 8) * scale, QImage::Format_ARGB32);
        strip.fill(surfaceColor().resolved(dark));
        QPainter painter(&strip);
        painter.scale(scale, scale);
        for (const Theme theme : allCases<Theme>()) {
            // Each theme's column is placed by its integer value.
            paintThemeMockup(painter, QPointF(8 + 64 * int(theme), 8), 56, theme,
                             QColor(0xB9, 0x1C, 0x1C), hairlineColor().resolved(dark));
        }
        painter.end();
        // Each theme's frame shows its own slide background below the text.
        for (const Theme theme : allCases<Theme>()) {
            // The same point below the text as in the dark-theme check, offset into each theme's
            // column.
            const QPoint inside = QPoint(8 + 64 * int(theme) + 50, 8 + 32) * scale;
            EXPECT_EQ(strip.pixelColor(inside).name(), themeStyle(theme).stageBackground.name())
                << int(theme) << " dark " << dark;
        }
        EXPECT_TRUE(strip.save(folder + (dark ? "/inspector-theme-mockups-dark.png"
                                              : "/inspector-theme-mockups-light.png")));
    }
}

TEST(InspectorRows, EverySymbolDrawnHasAnIcon)
{
    // The fixed symbols the rows draw, to which each slide position's symbol is added.
    QStringList symbols{"slider.horizontal.3",     "chevron.up", "chevron.down",
                        "chevron.up.chevron.down", "checkmark",  "list.number",
                        "rectangle.inset.filled"};
    for (const SlidePosition position : allCases<SlidePosition>())
        symbols.append(positionSymbol(position));
    for (const QString &symbol : symbols)
        EXPECT_TRUE(hasSymbol(symbol)) << symbol.toStdString();
}
