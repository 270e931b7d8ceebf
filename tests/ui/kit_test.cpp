/*
 * Checks the UI kit: colour tokens with a light and a dark value, symbol tiles, section captions,
 * rounded popup shapes, the two button styles and alerts. Most checks render widgets with grab or
 * render and inspect pixels. Helpers find an exact colour, find the pixel farthest from a
 * background, and judge whether a colour lies far nearer one value than another. MixedWindow nests
 * a dark-palette area inside a light window, so one widget tree shows both values of a token.
 * ButtonPair shows a primary and a secondary button side by side. Fills are matched exactly,
 * except for pressed blends, which may differ by 2 per channel.
 */
#include "support/focus_ring_checks.h"
#include "support/wait.h"
#include "ui/alerts.h"
#include "ui/button_styles.h"
#include "ui/color_tokens.h"
#include "ui/rounded_popup.h"
#include "ui/section_caption.h"
#include "ui/symbol_tile.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

QColor rgb(float r, float g, float b)
{
    // fromRgbF takes each channel from 0 to 1, which is how the expected triples below are
    // written.
    return QColor::fromRgbF(r, g, b);
}

QPalette paletteWithWindow(const QColor &window)
{
    // A default palette with only the Window role set; that role is all that differs between the
    // two areas of MixedWindow.
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

// QColor::rgb() always reports full alpha, so pixels are matched on red, green and blue alone; one
// match anywhere is enough.
bool hasPixel(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
        }
    }
    return false;
}

int distance(const QColor &a, const QColor &b)
{
    // Sum of the channel differences on a 0 to 255 scale, alpha ignored: black to white is 765.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The pixel that differs most from `background`: the core of a thin,
// smoothed line, which seldom covers a pixel in full.
QColor strongestInk(const QImage &image, const QColor &background)
{
    // Starts at the background, so an image of plain background returns the background itself; on
    // a tie the first pixel found, scanning row by row, is kept.
    QColor strongest = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (distance(image.pixelColor(x, y), background) > distance(strongest, background))
                strongest = image.pixelColor(x, y);
        }
    }
    return strongest;
}

// True when `ink` is far nearer to `expected` than to `other`.
bool inkIs(const QColor &ink, const QColor &expected, const QColor &other)
{
    // A factor of three: ink 10 from expected and 40 from other passes (30 < 40), while 15 and 40
    // fails (45 > 40).
    return distance(ink, expected) * 3 < distance(ink, other);
}

// A window with a light palette holding a subtree forced dark, the way a
// dark-themed stage sits in a light editor.
struct MixedWindow
{
    // The light tile sits straight in the white window, while the dark tile and the caption sit
    // inside darkArea, whose own palette has a near-black Window colour; both tiles share a symbol
    // and size, so only the palette differs.
    MixedWindow()
    {
        window.setPalette(paletteWithWindow(Qt::white));
        darkArea = new QWidget(&window);
        darkArea->setPalette(paletteWithWindow(QColor(24, 26, 30)));
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(lightTile = new SymbolTile("globe", 40, &window));
        layout->addWidget(darkArea);
        auto *darkLayout = new QHBoxLayout(darkArea);
        darkLayout->addWidget(darkTile = new SymbolTile("globe", 40, darkArea));
        darkLayout->addWidget(darkCaption = new SectionCaption("Browser profiles", darkArea));
        window.show();
    }

    QWidget window;
    QWidget *darkArea;
    SymbolTile *lightTile;
    SymbolTile *darkTile;
    SectionCaption *darkCaption;
};

} // namespace

TEST(ColorTokens, EachTokenHasItsLightAndDarkTriple)
{
    // Each token is checked four ways: its stored light and dark values, and resolved() against a
    // widget in each part of MixedWindow, including the caption nested in the dark area.
    struct Case
    {
        const char *name;
        const ColorToken &token;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {"primaryText", primaryTextColor(), rgb(0.10, 0.15, 0.23), rgb(0.93, 0.94, 0.97)},
        {"secondaryText", secondaryTextColor(), rgb(0.39, 0.44, 0.51), rgb(0.66, 0.70, 0.76)},
        {"tertiaryText", tertiaryTextColor(), rgb(0.60, 0.64, 0.70), rgb(0.48, 0.52, 0.58)},
        {"accentForeground", accentForegroundColor(), rgb(0.04, 0.40, 0.94), rgb(0.45, 0.68, 1.0)},
        {"primaryButton", primaryButtonColor(), rgb(0.04, 0.40, 0.94), rgb(0.14, 0.40, 0.86)},
        {"canvas", canvasColor(), rgb(0.985, 0.99, 1.0), rgb(0.12, 0.13, 0.15)},
        {"surface", surfaceColor(), rgb(1.0, 1.0, 1.0), rgb(0.17, 0.18, 0.21)},
        {"subtleFill", subtleFillColor(), rgb(0.956, 0.969, 0.985), rgb(0.10, 0.11, 0.13)},
        {"hairline", hairlineColor(), rgb(0.88, 0.91, 0.95), rgb(0.28, 0.30, 0.34)},
        {"accentBackground", accentBackgroundColor(), rgb(0.91, 0.95, 1.0), rgb(0.18, 0.25, 0.36)},
        {"timerWarning", timerWarningColor(), rgb(0.80, 0.47, 0.02), rgb(1.0, 0.72, 0.28)},
        {"timerOvertime", timerOvertimeColor(), rgb(0.80, 0.16, 0.13), rgb(1.0, 0.45, 0.42)},
        {"success", successColor(), rgb(0.10, 0.55, 0.30), rgb(0.40, 0.82, 0.55)},
    };
    // One window serves all thirteen cases.
    const MixedWindow mixed;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.token.light(), c.light);
        EXPECT_EQ(c.token.dark(), c.dark);
        EXPECT_EQ(c.token.resolved(mixed.lightTile), c.light);
        EXPECT_EQ(c.token.resolved(mixed.darkTile), c.dark);
        EXPECT_EQ(c.token.resolved(mixed.darkCaption), c.dark);
    }
}

TEST(ColorTokens, ADarkSubtreeDrawsTheDarkTriples)
{
    const MixedWindow mixed;
    const QImage light = mixed.lightTile->grab().toImage();
    const QImage dark = mixed.darkTile->grab().toImage();
    // On the top edge midway across: inside the rounded outline and clear of the symbol, so it
    // shows the plain tile fill.
    const QPoint tileFill(20, 3);
    EXPECT_EQ(light.pixelColor(tileFill).rgb(), accentBackgroundColor().light().rgb());
    EXPECT_EQ(dark.pixelColor(tileFill).rgb(), accentBackgroundColor().dark().rgb());
    // The symbol is antialiased, so its strongest pixel stands for its colour; it must lie far
    // nearer the dark foreground than the light one, and the reverse for the light tile.
    const QColor darkSymbol = strongestInk(dark, accentBackgroundColor().dark());
    EXPECT_TRUE(inkIs(darkSymbol, accentForegroundColor().dark(), accentForegroundColor().light()))
        << darkSymbol.name().toStdString();
    const QColor lightSymbol = strongestInk(light, accentBackgroundColor().light());
    EXPECT_TRUE(inkIs(lightSymbol, accentForegroundColor().light(), accentForegroundColor().dark()))
        << lightSymbol.name().toStdString();

    const QImage caption = mixed.darkCaption->grab().toImage();
    // The top-left pixel is taken as the caption's background, so the text must not reach that
    // corner.
    const QColor captionInk = strongestInk(caption, caption.pixelColor(0, 0));
    EXPECT_TRUE(inkIs(captionInk, secondaryTextColor().dark(), secondaryTextColor().light()))
        << captionInk.name().toStdString();
}

TEST(SymbolTile, SymbolAndCornersScaleWithTheTile)
{
    // For a 40 pixel tile the corner radius 10 is a quarter of the side, and the 16.8 wide symbol
    // box is 0.42 of it, centred in the tile.
    SymbolTile tile("globe", 40);
    EXPECT_EQ(tile.size(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(tile.cornerRadius(), 10);
    EXPECT_DOUBLE_EQ(tile.symbolRect().width(), 16.8);
    EXPECT_EQ(tile.symbolRect().center(), QPointF(20, 20));

    // A transparent image shows where the tile paints nothing at all.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    tile.render(&image, {}, {}, QWidget::DrawChildren);
    // Rounded corners leave the very corner empty; the symbol stays in its
    // square.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    const QRgb fill = accentBackgroundColor().light().rgb();
    EXPECT_EQ(image.pixel(20, 2), fill);
    const QRect symbolArea = tile.symbolRect().toAlignedRect();
    int inked = 0;
    // Scans the inner 32 by 32 square, skipping a 4 pixel border near the antialiased corners;
    // every pixel other than the fill must lie in the symbol box rounded out to whole pixels.
    for (int y = 4; y < 36; ++y) {
        for (int x = 4; x < 36; ++x) {
            if (image.pixel(x, y) != fill) {
                ++inked;
                EXPECT_TRUE(symbolArea.contains(x, y)) << x << "," << y;
            }
        }
    }
    // More than 40 inked pixels shows that a symbol was drawn, not just the fill.
    EXPECT_GT(inked, 40);
}

TEST(SectionCaption, ShowsItsTextUpperCasedAndTracked)
{
    SectionCaption caption("Browser profiles");
    // text() keeps the caller's casing; only displayText() is upper-cased.
    EXPECT_EQ(caption.text(), "Browser profiles");
    EXPECT_EQ(caption.displayText(), "BROWSER PROFILES");
    // resolve() fills the caption font's unset attributes from a default QFont; the copy then gets
    // zero letter spacing, so the same text can be measured untracked.
    const QFont untracked = SectionCaption::captionFont().resolve(QFont());
    QFont plain = untracked;
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // Letter spacing adds width to every character, so the tracked size hint must be more than 10
    // pixels wider than the untracked text.
    EXPECT_GT(caption.sizeHint().width(),
              QFontMetrics(plain).horizontalAdvance(caption.displayText()) + 10);
}

namespace {

struct ButtonPair
{
    // The buttons sit in a shown window, so their heights come from a real layout and grab renders
    // them as displayed.
    ButtonPair()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(primary = new QPushButton("Save", &window));
        layout->addWidget(secondary = new QPushButton("Cancel", &window));
        PrimaryButtonStyle::apply(primary);
        SecondaryButtonStyle::apply(secondary);
        window.show();
    }

    QWidget window;
    QPushButton *primary;
    QPushButton *secondary;
};

QColor fillAtCentreLeft(QPushButton *button)
{
    // Samples the fill 4 pixels in from the left edge, at half the button's height.
    return button->grab().toImage().pixelColor(4, button->height() / 2);
}

QColor blendedOver(const QColor &color, const QColor &background, qreal opacity)
{
    // Per-channel blend, rounded: a channel of 200 over 255 at 0.85 gives 200 × 0.85 + 255 × 0.15
    // = 208.25, so 208.
    const auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

bool near(const QColor &a, const QColor &b)
{
    // Allows 2 per channel for rounding in the painted blend.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

// Where nothing blends a popup's clear corners, its window is cut to this
// shape: the whole rectangle but what lies outside the corners' arcs.
TEST(RoundedPopup, TheShapeKeepsAllButTheCorners)
{
    // With radius 10 on 200 by 40, the four corner pixels and (1, 1) and (2, 1) lie outside the
    // arcs; points where the straight edges begin, such as (10, 0) and (0, 10), and the inner
    // point (3, 3) lie inside.
    const QRegion shape = roundedRegion(QRect(0, 0, 200, 40), 10);
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 200, 40));
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(199, 0), QPoint(0, 39), QPoint(199, 39), QPoint(1, 1), QPoint(2, 1)})
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint inside : {QPoint(10, 0), QPoint(0, 10), QPoint(189, 39), QPoint(199, 29),
                                QPoint(3, 3), QPoint(100, 20)})
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
}

TEST(ButtonStyles, BothAreThirtyHighWithTheirPadding)
{
    const ButtonPair buttons;
    // Both heights are 30; widths are the label font's advance of the text plus 28 for the primary
    // and 24 for the secondary, so 14 and 12 per side.
    EXPECT_EQ(buttons.primary->height(), 30);
    EXPECT_EQ(buttons.secondary->height(), 30);
    const QFontMetrics metrics(KitButtonStyle::labelFont());
    EXPECT_EQ(buttons.primary->sizeHint().width(), metrics.horizontalAdvance("Save") + 28);
    EXPECT_EQ(buttons.secondary->sizeHint().width(), metrics.horizontalAdvance("Cancel") + 24);
}

TEST(ButtonStyles, PressedButtonsDimToTheirOpacity)
{
    const ButtonPair buttons;
    // The window's Window colour is what the pressed fill is expected to blend over.
    const QColor background = buttons.window.palette().color(QPalette::Window);
    struct Case
    {
        QPushButton *button;
        QColor fill;
        qreal pressedOpacity;
    };
    const Case cases[] = {
        {buttons.primary, primaryButtonColor().light(), 0.85},
        {buttons.secondary, subtleFillColor().light(), 0.75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        EXPECT_TRUE(near(fillAtCentreLeft(c.button), c.fill));
        // setDown shows the pressed look without a mouse event; the fill must then match the
        // normal fill blended over the window at the case's opacity.
        c.button->setDown(true);
        EXPECT_TRUE(
            near(fillAtCentreLeft(c.button), blendedOver(c.fill, background, c.pressedOpacity)))
            << fillAtCentreLeft(c.button).name().toStdString();
        c.button->setDown(false);
    }
}

TEST(ButtonStyles, OnlyTheSecondaryButtonLooksDisabled)
{
    const ButtonPair buttons;
    // Taken while both buttons are enabled, for comparison with their disabled renders.
    const QImage primaryEnabled = buttons.primary->grab().toImage();
    const QImage secondaryEnabled = buttons.secondary->grab().toImage();
    buttons.primary->setEnabled(false);
    buttons.secondary->setEnabled(false);
    // The primary button's disabled render must equal its enabled one pixel for pixel.
    EXPECT_EQ(buttons.primary->grab().toImage(), primaryEnabled);

    const QImage secondaryDisabled = buttons.secondary->grab().toImage();
    // The secondary label turns from primary to tertiary text colour when disabled; each colour is
    // checked both present and absent, so an image holding both would fail.
    EXPECT_TRUE(hasPixel(secondaryEnabled, primaryTextColor().light()));
    EXPECT_FALSE(hasPixel(secondaryEnabled, tertiaryTextColor().light()));
    EXPECT_TRUE(hasPixel(secondaryDisabled, tertiaryTextColor().light()));
    EXPECT_FALSE(hasPixel(secondaryDisabled, primaryTextColor().light()));
}

TEST(ButtonStyles, TheWholeRectangleTakesClicks)
{
    const ButtonPair buttons;
    for (QPushButton *button : {buttons.primary, buttons.secondary}) {
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        // Clicks 2 pixels inside opposite corners; both must count, so the clickable area reaches
        // into the rounded corners.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(button->width() - 2, button->height() - 2));
        EXPECT_EQ(clicks, 2);
    }
}

// The buttons of an alert, standard ones and one its caller adds once it is
// open, show the kit's focus ring as Tab reaches them.
TEST(Alerts, EveryButtonShowsTheFocusRing)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    QMessageBox *alert =
        openAlert(&window, QMessageBox::Warning, QStringLiteral("Replace it?"),
                  QStringLiteral("This can't be undone."), QMessageBox::Cancel | QMessageBox::Help);
    // Added after the alert is open, so the walk also covers a button its caller adds late.
    QPushButton *replace =
        alert->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    alert->activateWindow();
    // Tab navigation needs the alert to be the active window, so the test stops here if it never
    // becomes so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert, test::expectedWaitMs));
    // Focus starts on Cancel with a Tab reason, as though the user had tabbed there.
    alert->button(QMessageBox::Cancel)->setFocus(Qt::TabFocusReason);
    const test::TabWalk walk = test::walkTabForFocusRings();
    // Three buttons in all: Cancel, Help and Replace; withoutRing names any reached button that
    // showed no focus ring.
    EXPECT_EQ(walk.reached.size(), 3);
    EXPECT_TRUE(walk.reached.contains(replace));
    EXPECT_TRUE(walk.withoutRing.isEmpty()) << walk.withoutRing.join(u", ").toStdString();
    alert->close();
}
