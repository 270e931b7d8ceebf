#include "model/slide_functions.h"
#include "snapshot_fixture.h"
#include "snapshots/media_drawing.h"
#include "snapshots/quick_look_theme.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <tuple>

using namespace kestova;
using namespace kestova::testing;

namespace {

const QColor magenta(200, 30, 160);

// The media box of each position at the reference width.
struct PositionCase
{
    SlidePosition position;
    QRectF media; // x, y from the bottom, width, height
};
const std::vector<PositionCase> positionCases{
    {SlidePosition::full, {132, 92, 1176, 626}},
    {SlidePosition::left, {132, 92, 729.12, 626}},
    {SlidePosition::right, {578.88, 92, 729.12, 626}},
    {SlidePosition::topBottom, {132, 342.4, 1176, 375.6}},
    {SlidePosition::inText, {132, 92, 1176, 363.08}},
};

Deck deckWith(Theme theme, const Slide &slide, std::optional<QString> title = {})
{
    Deck deck = newDeck();
    deck.theme = theme;
    deck.title = std::move(title);
    deck.accentHex = QStringLiteral("#2A9D8F");
    deck.slides = {slide};
    return deck;
}

Slide imageSlide(SlidePosition position, QByteArray bytes, bool fill)
{
    Slide slide = newSlide(SlideLayout::image);
    slide.position = position;
    slide.imageData = std::move(bytes);
    slide.imageFill = fill;
    return slide;
}

QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    const auto put = [&](int offset, quint32 value) {
        qToLittleEndian<quint32>(value, bytes.data() + offset);
    };
    put(2, 54);
    put(10, 54);
    put(14, 40);
    put(18, quint32(width));
    put(22, quint32(height));
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(32, bytes.data() + 28);
    return bytes;
}

// A real JPEG whose frame header claims another size.
QByteArray jpegDeclaring(quint16 width, quint16 height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage image(QSize(8, 8), QImage::Format_RGB32);
    image.fill(magenta);
    image.save(&buffer, "JPEG");
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    qToBigEndian<quint16>(height, bytes.data() + frame + 5);
    qToBigEndian<quint16>(width, bytes.data() + frame + 7);
    return bytes;
}

} // namespace

// A tall image filling each position's media box: it covers the box and is
// cut at its edges, so the slide around it keeps the theme's background.
TEST(MediaDrawing, FillImageCoversAndIsClippedToTheMediaBoxOfEveryPosition)
{
    const QByteArray tall = solidImage(QSize(100, 400), magenta);
    const QuickLookTheme theme(Theme::clinical);
    for (const PositionCase &c : positionCases) {
        const Slide slide = imageSlide(c.position, tall, true);
        const Deck deck = deckWith(Theme::clinical, slide);
        for (const QSize &size : snapshotSizes) {
            SCOPED_TRACE(rawValue(c.position).toStdString() + " " + std::to_string(size.width()));
            const QImage image = renderSlideImage(size, slide, deck);
            const QRectF m = c.media;
            const qreal cx = m.center().x();
            const qreal cy = m.center().y();
            EXPECT_COLOR(pixelAt(image, cx, cy), magenta);
            for (const QPointF inside : {QPointF(m.left() + 3, cy), QPointF(m.right() - 3, cy),
                                         QPointF(cx, m.top() + 3), QPointF(cx, m.bottom() - 3)})
                EXPECT_COLOR(pixelAt(image, inside.x(), inside.y()), magenta);
            for (const QPointF outside : {QPointF(m.left() - 3, cy), QPointF(m.right() + 3, cy),
                                          QPointF(cx, m.top() - 3), QPointF(cx, m.bottom() + 3)})
                EXPECT_COLOR(pixelAt(image, outside.x(), outside.y()), theme.background);
        }
    }
}

TEST(MediaDrawing, BrowserMockupSitsInTheMediaBoxOfEveryPosition)
{
    for (const Theme themeCase : allCases<Theme>()) {
        const QuickLookTheme theme(themeCase);
        const QColor bar = over(theme.card, theme.mediaBackground);
        const qreal dotAlpha = themeCase == Theme::dark ? 0.75 : 0.9;
        const qreal pillAlpha = themeCase == Theme::dark ? 0.45 : 0.76;
        for (const PositionCase &c : positionCases) {
            Slide slide = newSlide(SlideLayout::web);
            slide.position = c.position;
            slide.url = QUrl(QStringLiteral("https://example.com/"));
            const Deck deck = deckWith(themeCase, slide);
            for (const QSize &size : snapshotSizes) {
                SCOPED_TRACE(rawValue(themeCase).toStdString() + " " +
                             rawValue(c.position).toStdString() + " " +
                             std::to_string(size.width()));
                const QImage image = renderSlideImage(size, slide, deck);
                const QRectF m = c.media;
                // The title bar is 52 high at most, across the top.
                const qreal barHeight = std::min(0.18 * m.height(), 52.0);
                const qreal barMiddle = m.bottom() - barHeight / 2;
                EXPECT_COLOR(pixelAt(image, m.left() + 8, m.bottom() - 3), bar);
                EXPECT_COLOR(pixelAt(image, m.right() - 8, barMiddle), bar);
                EXPECT_COLOR(pixelAt(image, m.left() + 23, barMiddle),
                             over(withAlpha(QColor(255, 59, 48), dotAlpha), bar));
                EXPECT_COLOR(pixelAt(image, m.left() + 41, barMiddle),
                             over(withAlpha(QColor(255, 204, 0), dotAlpha), bar));
                EXPECT_COLOR(pixelAt(image, m.left() + 59, barMiddle),
                             over(withAlpha(QColor(40, 205, 65), dotAlpha), bar));
                EXPECT_COLOR(pixelAt(image, m.left() + 92, barMiddle),
                             over(withAlpha(theme.background, pillAlpha), bar));
                // Below the bar, outside the dashed placeholder.
                EXPECT_COLOR(pixelAt(image, m.left() + 20, m.top() + 20), theme.mediaBackground);
                EXPECT_COLOR(pixelAt(image, m.left() - 3, m.center().y()), theme.background);
            }
        }
    }
}

TEST(MediaDrawing, AddressPillShowsTheHostAndThePlaceholderTheWholeAddress)
{
    struct Case
    {
        std::optional<StoredUrl> url;
        QString pill;
        QString placeholder;
    };
    const std::vector<Case> cases{
        {std::nullopt, "web slide", "Web slide"},
        {QUrl(), "web slide", "Web slide"},
        {QUrl("https://app.example.com/dashboard?team=7"), "app.example.com",
         "https://app.example.com/dashboard?team=7"},
        {QUrl("file:///tmp/page.html"), "web slide", "file:///tmp/page.html"},
        {QUrl("https://bücher.example/a b"), "xn--bcher-kva.example",
         "https://xn--bcher-kva.example/a%20b"},
        // A password in the address stays out of the picture.
        {QUrl("https://demo:secret@example.com/x"), "example.com", "https://demo@example.com/x"},
        // Addresses show as they are stored, not as they are parsed.
        {parseStoredAddress("HTTPS://Example.COM/Path?q=A"), "Example.COM",
         "HTTPS://Example.COM/Path?q=A"},
        {parseStoredAddress("HTTP://Demo:Secret@LOCALHOST:3000/Api"), "LOCALHOST",
         "HTTP://Demo@LOCALHOST:3000/Api"},
        // A browser signs in with these too, though the parsed address has no
        // host.
        {parseStoredAddress("http:alice:SECRETPW@127.0.0.1:8080/x"), "web slide",
         "http:alice@127.0.0.1:8080/x"},
        {parseStoredAddress("HTTPS:////alice:SECRETPW@Example.COM/x"), "web slide",
         "HTTPS:////alice@Example.COM/x"},
        // It signs in with what follows an encoded ':' as the password.
        {parseStoredAddress("http://alice%3ASECRETPW@127.0.0.1:8080/x"), "127.0.0.1",
         "http://alice@127.0.0.1:8080/x"},
    };
    for (const Case &c : cases) {
        Slide slide = newSlide(SlideLayout::web);
        slide.url = c.url;
        EXPECT_EQ(browserAddressText(slide), c.pill);
        EXPECT_EQ(browserPlaceholderLabel(slide), c.placeholder);
    }
}

// The picture of a web slide whose address holds a password is the picture
// of the same address without it, whatever form the address has: without
// its slashes, with its ':' encoded, or of a mistyped scheme.
TEST(MediaDrawing, TheWebSlidesPictureHoldsNoPassword)
{
    const std::pair<QString, QString> addresses[] = {
        {"https://alice:SECRETPW@demo.example.com/dashboard",
         "https://alice@demo.example.com/dashboard"},
        {"http:alice:SECRETPW@127.0.0.1:8080/x", "http:alice@127.0.0.1:8080/x"},
        {"http:/alice:SECRETPW@127.0.0.1:8080/x", "http:/alice@127.0.0.1:8080/x"},
        {"http:///alice:SECRETPW@127.0.0.1:8080/x", "http:///alice@127.0.0.1:8080/x"},
        {"https://alice%3ASECRETPW@demo.example.com/dashboard",
         "https://alice@demo.example.com/dashboard"},
        {"http:alice%3aSECRETPW@127.0.0.1:8080/x", "http:alice@127.0.0.1:8080/x"},
        {"htp:alice:SECRETPW@127.0.0.1:8080/x", "htp:alice@127.0.0.1:8080/x"},
    };
    for (const auto &[text, without] : addresses) {
        SCOPED_TRACE(text.toStdString());
        Slide slide = newSlide(SlideLayout::web);
        slide.url = parseStoredAddress(text);
        ASSERT_TRUE(slide.url);
        const QImage shown =
            renderSlideImage(snapshotSizes.front(), slide, deckWith(Theme::editorial, slide));
        slide.url = parseStoredAddress(without);
        ASSERT_TRUE(slide.url);
        EXPECT_EQ(shown, renderSlideImage(snapshotSizes.front(), slide,
                                          deckWith(Theme::editorial, slide)));
    }
}

TEST(MediaDrawing, FitLeavesBarsAndFillCoversTheBox)
{
    const QByteArray wide = solidImage(QSize(400, 100), magenta);
    const QuickLookTheme theme(Theme::editorial);
    for (const bool fill : {false, true}) {
        const Slide slide = imageSlide(SlidePosition::full, wide, fill);
        const Deck deck = deckWith(Theme::editorial, slide);
        for (const QSize &size : snapshotSizes) {
            const QImage image = renderSlideImage(size, slide, deck);
            // Fitted, the image is 1176 × 294 around the box's middle at 405.
            EXPECT_COLOR(pixelAt(image, 720, 405), magenta);
            EXPECT_COLOR(pixelAt(image, 140, 545), magenta);
            EXPECT_COLOR(pixelAt(image, 720, 600), fill ? magenta : theme.mediaBackground);
            EXPECT_COLOR(pixelAt(image, 720, 200), fill ? magenta : theme.mediaBackground);
            EXPECT_COLOR(pixelAt(image, 100, 405), theme.background);
        }
    }
}

// Monochrome draws images at 72 % over the media background and then blends
// its grey overlay in the colour mode; other themes show the pixels unchanged.
TEST(MediaDrawing, MonochromeGreysImagesAndOtherThemesKeepTheirColours)
{
    const auto monochromeExpected = [](const QColor &color) {
        const QuickLookTheme theme(Theme::monochrome);
        const QColor below = over(withAlpha(color, theme.imageOpacity), theme.mediaBackground);
        const qreal l = 0.3 * below.redF() + 0.59 * below.greenF() + 0.11 * below.blueF();
        const qreal a = theme.monochromeOverlay.alphaF();
        const auto mix = [&](qreal c) { return float((1 - a) * c + a * l); };
        return QColor::fromRgbF(mix(below.redF()), mix(below.greenF()), mix(below.blueF()));
    };
    for (const QColor &color : {QColor(255, 0, 0), QColor(30, 140, 220), QColor(250, 250, 40)}) {
        const Slide slide = imageSlide(SlidePosition::full, solidImage(QSize(64, 36), color), true);
        for (const Theme theme : allCases<Theme>()) {
            const QImage image = renderSlideImage(QSize(960, 540), slide, deckWith(theme, slide));
            const QColor pixel = pixelAt(image, 720, 405);
            SCOPED_TRACE(rawValue(theme).toStdString() + " " + color.name().toStdString());
            EXPECT_COLOR(pixel, theme == Theme::monochrome ? monochromeExpected(color) : color);
        }
    }
    // The greying is partial: a pure red keeps a clear red cast.
    const Slide red = imageSlide(SlidePosition::full, solidImage(QSize(8, 8), Qt::red), true);
    const QColor pixel =
        pixelAt(renderSlideImage(QSize(960, 540), red, deckWith(Theme::monochrome, red)), 720, 405);
    EXPECT_GT(pixel.red() - pixel.green(), 80);
    EXPECT_LT(pixel.red() - pixel.green(), 200);
}

TEST(MediaDrawing, TransparentPartsOfAnImageShowTheMediaBackground)
{
    QImage source(200, 200, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        painter.fillRect(0, 0, 100, 200, QColor(0, 160, 0));
        painter.fillRect(100, 100, 100, 100, QColor(0, 0, 255, 128));
    }
    const Slide slide = imageSlide(SlidePosition::full, pngBytes(source), false);
    for (const Theme themeCase : {Theme::clinical, Theme::dark}) {
        const QuickLookTheme theme(themeCase);
        // Fitted: 626 × 626 from x 407 to 1033, y 92 to 718.
        const QImage image = renderSlideImage(QSize(1440, 810), slide, deckWith(themeCase, slide));
        EXPECT_COLOR(pixelAt(image, 560, 405), QColor(0, 160, 0));
        EXPECT_COLOR(pixelAt(image, 880, 560), theme.mediaBackground);
        EXPECT_COLOR(pixelAt(image, 880, 250),
                     over(QColor::fromRgbF(0, 0, 1, 128 / 255.f), theme.mediaBackground));
    }
}

TEST(MediaDrawing, BytesThatDoNotDecodeShowThePhotoPlaceholder)
{
    QByteArray truncatedPng = solidImage(QSize(50, 50), magenta);
    truncatedPng.truncate(40);
    const std::vector<std::pair<std::string, QByteArray>> cases{
        {"empty", QByteArray()},
        {"text", QByteArrayLiteral("not an image")},
        {"truncated PNG", truncatedPng},
        // Declare pictures of billions of pixels without holding one.
        {"oversized BMP", bmpHeader(40000, 40000)},
        {"oversized JPEG", jpegDeclaring(40000, 40000)},
    };
    const QuickLookTheme theme(Theme::clinical);
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Slide slide = imageSlide(SlidePosition::full, bytes, true);
        EXPECT_FALSE(decodeSlideImage(slide).has_value());
        const QImage image =
            renderSlideImage(QSize(1440, 810), slide, deckWith(Theme::clinical, slide));
        EXPECT_COLOR(pixelAt(image, 150, 110), theme.mediaBackground);
        // The symbol above the middle of the box and the label below it.
        EXPECT_TRUE(drawsIn(image, QRectF(703, 417, 34, 34), theme.mediaBackground));
        EXPECT_TRUE(drawsIn(image, QRectF(680, 375, 80, 30), theme.mediaBackground));
    }
    const Slide withoutBytes = newSlide(SlideLayout::image);
    EXPECT_FALSE(decodeSlideImage(withoutBytes).has_value());
}

// Slide images are stored as PNG or JPEG; no other decoder is let near the
// bytes of a deck. An SVG could otherwise draw any picture on the user's disk
// into the snapshots written on save.
TEST(MediaDrawing, DecodesOnlyPngAndJpegByTheirSignature)
{
    const QTemporaryDir folder;
    const QString privatePicture = folder.filePath(QStringLiteral("private.png"));
    ASSERT_TRUE(QImage::fromData(solidImage(QSize(40, 30), magenta)).save(privatePicture));
    const QByteArray svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
                       "height=\"30\"><image xlink:href=\"%1\" width=\"40\" "
                       "height=\"30\"/></svg>")
            .arg(privatePicture)
            .toUtf8();
    // One red pixel; Qt reads GIF but cannot write it.
    static const char gifBytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                   ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    const QByteArray gif(gifBytes, sizeof(gifBytes) - 1);
    ASSERT_FALSE(QImage::fromData(gif).isNull());
    const auto encoded = [](const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(QSize(40, 30), QImage::Format_RGB32);
        image.fill(magenta);
        image.save(&buffer, format);
        return bytes;
    };
    const std::vector<std::tuple<std::string, QByteArray, bool>> cases{
        {"PNG", encoded("PNG"), true},
        {"JPEG", encoded("JPEG"), true},
        {"SVG naming a picture on disk", svg, false},
        {"GIF", gif, false},
        {"BMP", encoded("BMP"), false},
    };
    for (const auto &[name, bytes, decodes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.isEmpty());
        const auto image = decodeSlideImage(imageSlide(SlidePosition::full, bytes, false));
        EXPECT_EQ(image.has_value(), decodes);
        if (image) {
            EXPECT_EQ(image->size(), QSize(40, 30));
        }
    }
}

// The text card of a full slide hangs from the top left of the content box
// inset 44: 230 high with a body, 154 with only other text, absent with none.
TEST(MediaDrawing, TextCardHeightFollowsWhatTheSlideHasToShow)
{
    struct Case
    {
        std::string name;
        QString eyebrow;
        QString title;
        QString body;
        std::optional<QString> deckTitle;
        qreal height;
    };
    const std::vector<Case> cases{
        {"nothing", "", "", "", std::nullopt, 0},
        {"empty deck title", "", "", "", "", 0},
        {"deck title", "", "", "", "Deck", 154},
        {"eyebrow", "Eyebrow", "", "", std::nullopt, 154},
        {"title", "", "Title", "", std::nullopt, 154},
        {"blank body", "", "Title", " \n\t", std::nullopt, 154},
        {"title and body", "", "Title", "Body", std::nullopt, 230},
        {"body", "", "", "Body", std::nullopt, 230},
    };
    for (const Theme themeCase : {Theme::clinical, Theme::dark}) {
        const QuickLookTheme theme(themeCase);
        const QColor card =
            over(withAlpha(theme.background, themeCase == Theme::dark ? 0.82 : 0.9), magenta);
        for (const Case &c : cases) {
            for (const SlideLayout layout : {SlideLayout::image, SlideLayout::web}) {
                Slide slide =
                    imageSlide(SlidePosition::full, solidImage(QSize(16, 9), magenta), true);
                slide.layout = layout;
                slide.eyebrow = c.eyebrow;
                slide.title = c.title;
                slide.body = AttributedText(c.body);
                const Deck deck = deckWith(themeCase, slide, c.deckTitle);
                EXPECT_EQ(textCardHeight(slide, deck, 1), c.height) << c.name;
                if (layout == SlideLayout::web)
                    continue;
                SCOPED_TRACE(c.name);
                const QImage image = renderSlideImage(QSize(960, 540), slide, deck);
                const qreal bottom = 674 - c.height;
                EXPECT_COLOR(pixelAt(image, 186, 670), c.height > 0 ? card : magenta);
                EXPECT_COLOR(pixelAt(image, 186, bottom + 6), c.height > 0 ? card : magenta);
                EXPECT_COLOR(pixelAt(image, 186, bottom - 6), magenta);
                // At most 760 wide.
                EXPECT_COLOR(pixelAt(image, 942, 670), magenta);
            }
        }
    }
}

// A subtitle with no room left under the title is left out rather than
// drawn over the media or below its card; in a tall column it shows.
TEST(MediaDrawing, SubtitleIsDrawnOnlyWhereTheTextColumnHasRoom)
{
    const std::vector<std::pair<SlidePosition, bool>> cases{
        {SlidePosition::full, false},      {SlidePosition::inText, false},
        {SlidePosition::topBottom, false}, {SlidePosition::left, true},
        {SlidePosition::right, true},
    };
    for (const auto &[position, shown] : cases) {
        Slide slide = imageSlide(position, solidImage(QSize(16, 9), magenta), true);
        slide.eyebrow = QStringLiteral("Eyebrow");
        slide.title = QStringLiteral("Title");
        const Deck deck = deckWith(Theme::clinical, slide);
        const QImage without = renderSlideImage(QSize(960, 540), slide, deck);
        slide.subtitle = QStringLiteral("A subtitle");
        const QImage with = renderSlideImage(QSize(960, 540), slide, deck);
        EXPECT_EQ(with != without, shown) << rawValue(position).toStdString();
    }
}
