/*
 * Builds the shared material for slide snapshot tests: probes that read colours from a drawn slide
 * by slide coordinates, colour arithmetic for expected values, a gtest predicate for near colours,
 * and a deck of named fixture slides. Probes assume a slide 1440 units wide with its origin at the
 * bottom left, and scale by image width / 1440, so one table of points serves 1440×810 and 960×540
 * alike. fixtureSlides builds the named slides, and fixtureDeck then copies them in order into one
 * deck under a given theme. outputFolder gives a place for drawn images only when the environment
 * names one.
 */
#include "snapshot_fixture.h"

#include <QDir>
#include <QPainter>

#include <cmath>

namespace kestova::testing {

QColor pixelAt(const QImage &image, qreal x, qreal y)
{
    // s is image pixels per slide unit. The row is flipped because image rows grow downward while
    // slide y grows upward. Example on 960×540: s = 2/3, and the point (720, 270) maps to column
    // floor(480) = 480 and row floor(540 − 180) = 360.
    const qreal s = image.width() / 1440.0;
    return image.pixelColor(int(std::floor(x * s)), int(std::floor(image.height() - y * s)));
}

QColor over(const QColor &top, const QColor &bottom)
{
    // Each channel is blended with the top colour's alpha as its weight, and the bottom's alpha is
    // ignored. The result is built without an alpha argument, so it is opaque; grey(1, 0.5) over
    // black gives 0.5 in every channel.
    const auto mix = [&](float t, float b) { return t * top.alphaF() + b * (1 - top.alphaF()); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

QColor grey(qreal white, qreal alpha)
{
    // The same value in all three channels gives a neutral grey; alpha defaults to opaque in the
    // header.
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

bool drawsIn(const QImage &image, QRectF box, const QColor &except)
{
    // Stepping by 1 / s slide units visits about one pixel per row and column of the box at any
    // image size. The ranges are half-open, and an empty or negative box returns false.
    const qreal s = image.width() / 1440.0;
    for (qreal y = box.top(); y < box.bottom(); y += 1 / s) {
        for (qreal x = box.left(); x < box.right(); x += 1 / s) {
            const QColor pixel = pixelAt(image, x, y);
            // The distance is the sum of absolute 8-bit RGB differences, with alpha ignored. A
            // pixel off by 10 in each channel sums to 30, which is above 24 and so counts as
            // drawn.
            if (std::abs(pixel.red() - except.red()) + std::abs(pixel.green() - except.green()) +
                    std::abs(pixel.blue() - except.blue()) >
                24)
                return true;
        }
    }
    return false;
}

::testing::AssertionResult colorsNear(const char *actualText, const char *expectedText,
                                      const QColor &actual, const QColor &expected)
{
    // Converting both colours to RGB first lets colours given in other colour specs compare
    // channel by channel.
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    // Each RGB channel may differ by at most 2 out of 255, and alpha is not compared. On failure
    // the message names both expressions and both #rrggbb values.
    const int tolerance = 2;
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance &&
        std::abs(a.blue() - e.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualText << " is " << a.name().toStdString() << ", expected " << expectedText
           << " = " << e.name().toStdString();
}

QByteArray solidImage(QSize size, const QColor &color)
{
    // Format_RGB32 has no alpha channel, so the encoded image is opaque whatever the alpha of the
    // colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return pngBytes(image);
}

namespace {

// A picture with detail and colour, so scaling, clipping and greying show.
QByteArray photoImage()
{
    // At 800×500 the picture is 16:10, not the slide's 16:9, so filling the frame and fitting it
    // into the frame crop or pad differently. The gradient, the disc and the two hills give edges
    // and colours that show scaling and clipping.
    QImage image(800, 500, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 500);
    sky.setColorAt(0, QColor(40, 110, 200));
    sky.setColorAt(1, QColor(250, 190, 120));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 220, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(600, 150), 70, 70);
    painter.setBrush(QColor(30, 120, 60));
    painter.drawPolygon(QPolygonF({{0, 500}, {250, 220}, {480, 500}}));
    painter.setBrush(QColor(20, 90, 50));
    painter.drawPolygon(QPolygonF({{300, 500}, {560, 260}, {800, 500}}));
    painter.end();
    return pngBytes(image);
}

// A red disc on a transparent square with a half-transparent band.
QByteArray imageWithAlpha()
{
    // A new QImage holds undefined pixels, so it is filled with transparency before drawing.
    QImage image(400, 400, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 40, 40));
    painter.drawEllipse(QPointF(200, 200), 150, 150);
    // The band covers rows 340 to 400 and the disc reaches down to row 350, so with the painter's
    // default source-over drawing, part of the band blends with the red disc.
    painter.fillRect(QRectF(0, 340, 400, 60), QColor(0, 0, 255, 128));
    painter.end();
    return pngBytes(image);
}

Slide slideOf(SlideLayout layout, SlidePosition position = SlidePosition::full)
{
    // The slide starts from newSlide's defaults; only the layout and the position are chosen here,
    // and the position defaults to full.
    Slide slide = newSlide(layout);
    slide.position = position;
    return slide;
}

Slide decisionSlide(int cards)
{
    Slide slide = slideOf(SlideLayout::decisions);
    slide.eyebrow = QStringLiteral("Choose a path");
    slide.title = QStringLiteral("Where do we go next?");
    // The subtitle states the card count, so each decisions slide reads differently.
    slide.subtitle = QStringLiteral("%1 options on the table").arg(cards);
    slide.showLinkSubtitles = true;
    // Filled with a colour, filled in the accent, unfilled, filled with a
    // colour that does not parse, unfilled without a label, an unfilled card
    // whose colour must not show.
    const QList<std::pair<std::optional<QString>, bool>> fills{
        {"#D94F30", true},      {{}, true},  {{}, false},
        {"not a colour", true}, {{}, false}, {"#6A4C93", false}};
    // Card i takes pattern i % 6, so the 9- and 12-card slides repeat the six fill patterns. Only
    // the fifth card, index 4, gets an empty label.
    for (int i = 0; i < cards; ++i) {
        SlideLink link = newSlideLink();
        link.label = i == 4 ? QString() : QStringLiteral("Option %1").arg(i + 1);
        link.subtitle = QStringLiteral("What happens after option %1").arg(i + 1);
        // std::tie unpacks the pair, giving the optional hex to fillHex and the flag to filled.
        std::tie(link.fillHex, link.filled) = fills[i % fills.size()];
        slide.links.append(link);
    }
    return slide;
}

} // namespace

QList<FixtureSlide> fixtureSlides()
{
    QList<FixtureSlide> slides;

    Slide regular = slideOf(SlideLayout::regular);
    regular.eyebrow = QStringLiteral("Agenda");
    regular.title = QStringLiteral("What we will cover today");
    // The leading newline, the indented first line and the trailing blank lines check how the body
    // drops or keeps empty and indented lines.
    regular.body = AttributedText(
        QStringLiteral("\n  Where the product stands\nWhat customers asked for\nThe plan for the "
                       "next quarter, with the milestones we agreed on\n\n"));
    slides.append({"regular", regular});

    Slide crowded = slideOf(SlideLayout::regular);
    // This slide's own accent differs from the deck's, so its drawing shows which accent wins.
    crowded.accentHex = QStringLiteral("#C8321E");
    crowded.title = QStringLiteral("A title long enough to need more lines than the title box "
                                   "allows, so that its last visible line ends in an ellipsis");
    QString body;
    // Fourteen lines overflow a body box that the text says holds ten.
    for (int i = 1; i <= 14; ++i)
        body += QStringLiteral("Point %1 of a body longer than ten lines\n").arg(i);
    crowded.body = AttributedText(body);
    slides.append({"regular-crowded", crowded});

    Slide callout = slideOf(SlideLayout::callout);
    callout.title = QStringLiteral("Ship the preview in May");
    callout.subtitle = QStringLiteral("Everything else waits until June");
    slides.append({"callout", callout});

    Slide calloutSubtitle = slideOf(SlideLayout::callout);
    calloutSubtitle.eyebrow = QStringLiteral("Only a subtitle");
    calloutSubtitle.subtitle = QStringLiteral("The block is centred all the same");
    slides.append({"callout-subtitle", calloutSubtitle});

    // One decisions slide is made for each card count, named after that count, for example
    // "decisions-9".
    for (int cards : {1, 3, 9, 12})
        slides.append({QStringLiteral("decisions-%1").arg(cards), decisionSlide(cards)});

    const QList<std::pair<QString, SlidePosition>> positions{
        {"full", SlidePosition::full},
        {"left", SlidePosition::left},
        {"right", SlidePosition::right},
        {"topBottom", SlidePosition::topBottom},
        {"inText", SlidePosition::inText}};
    const QByteArray photo = photoImage();
    // Each position gets one web slide and one image slide, so both layouts cover all five
    // positions.
    for (const auto &[name, position] : positions) {
        Slide web = slideOf(SlideLayout::web, position);
        web.url = QUrl(QStringLiteral("https://app.example.com/dashboard?team=7"));
        web.title = QStringLiteral("The live dashboard");
        web.subtitle = QStringLiteral("Signed in as the demo user");
        web.body = AttributedText(QStringLiteral("Numbers update as we speak"));
        slides.append({"web-" + name, web});

        Slide image = slideOf(SlideLayout::image, position);
        // All image slides share the same encoded photo bytes, made once before the loop.
        image.imageData = photo;
        // Only the right position draws the photo fitted instead of filling its frame.
        image.imageFill = position != SlidePosition::right;
        image.title = QStringLiteral("Field photo");
        image.body = AttributedText(QStringLiteral("Taken on the first site visit"));
        slides.append({"image-" + name, image});
    }

    Slide bareWeb = slideOf(SlideLayout::web);
    // The bare web slide has no URL and no text, so it draws the web layout's empty state.
    slides.append({"web-bare", bareWeb});

    Slide alpha = slideOf(SlideLayout::image, SlidePosition::left);
    alpha.imageData = imageWithAlpha();
    alpha.eyebrow = QStringLiteral("Transparency");
    alpha.title = QStringLiteral("An image with alpha, fitted");
    slides.append({"image-alpha", alpha});

    Slide broken = slideOf(SlideLayout::image, SlidePosition::topBottom);
    // These bytes decode as no image format, so the slide shows how a missing picture is drawn.
    broken.imageData = QByteArrayLiteral("not an image");
    broken.title = QStringLiteral("Bytes that do not decode");
    slides.append({"image-undecodable", broken});
    return slides;
}

Deck fixtureDeck(Theme theme, const QList<FixtureSlide> &slides)
{
    // newDeck's own slides are cleared, so the deck holds exactly the given slides in list order.
    // The deck accent applies wherever a slide sets none.
    Deck deck = newDeck();
    deck.title = QStringLiteral("Kestova fixture deck");
    deck.theme = theme;
    deck.accentHex = QStringLiteral("#2A9D8F");
    deck.slides.clear();
    for (const FixtureSlide &fixture : slides)
        deck.slides.append(fixture.slide);
    return deck;
}

QString outputFolder(const QString &subfolder)
{
    const QString root = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR");
    // An empty result means no folder was asked for, and callers can skip saving.
    if (root.isEmpty())
        return {};
    const QString folder = QDir(root).filePath(QStringLiteral("snapshots/") + subfolder);
    // mkpath creates any missing parent folders, and its result is not checked.
    QDir().mkpath(folder);
    return folder;
}

} // namespace kestova::testing
