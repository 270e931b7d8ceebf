/*
 * Implements the helpers shared by the inspector tests. Factories build slides and decks with a
 * chosen layout, body text and theme, and a fixture wires a document, a presentation state and an
 * inspector together. Further helpers drain pending events, check picker animations, apply the
 * light or dark palette and save widget pictures to the test output folder.
 */
#include "inspector_fixture.h"

#include "inspector/folding_column.h"
#include "ui/color_tokens.h"
#include "ui/palette_color_panel.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <algorithm>

namespace kestova::testing {

Slide slideOf(SlideLayout layout, const QString &body)
{
    Slide slide = newSlide(layout);
    slide.body = AttributedText(body);
    return slide;
}

Deck deckOf(const QList<Slide> &slides, Theme theme)
{
    Deck deck = newDeck();
    deck.theme = theme;
    deck.slides = slides;
    return deck;
}

InspectorFixture::InspectorFixture(const Deck &deck, qint64 current)
    : document(deck), state(), inspector((state.setCurrent(current), &state), &document)
{
    inspector.resize(300, 720);
}

QString dragThroughPanel(ColorWell *well, int shade)
{
    QTest::mouseClick(well, Qt::LeftButton);
    QColor color;
    // Fifteen successive colours: green stays at `shade`, red climbs from 0 to 112 and blue falls
    // from 200 to 144.
    for (int step = 0; step < 15; ++step) {
        color = QColor(step * 8, shade, 200 - step * 4);
        PaletteColorPanel::shared().dialog()->setCurrentColor(color);
    }
    return color.name().toUpper();
}

void settle()
{
    // Deferred deletions are sent explicitly first, so pages scheduled with deleteLater are really
    // gone afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool listsAtRest(const QWidget *widget)
{
    const QList<FoldingColumn *> lists = widget->findChildren<FoldingColumn *>();
    return std::ranges::none_of(lists, &FoldingColumn::isAnimating);
}

void useAppearance(QWidget *widget, bool dark)
{
    widget->setPalette(kitPalette(dark));
}

QImage saveGrab(QWidget *widget, const QString &name, int scale)
{
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/inspector");
    QDir().mkpath(folder);
    // Three rounds of pending layout requests before the grab, because handling one request can
    // post further requests.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage picture = widget->grab().toImage();
    // The picture is enlarged only for a scale above 1; smooth scaling keeps it readable.
    if (scale > 1)
        picture =
            picture.scaled(picture.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    return picture;
}

} // namespace kestova::testing
