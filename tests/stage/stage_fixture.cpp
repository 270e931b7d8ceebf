/*
 * Builds the slides, decks and stages the stage tests run on, and helps them focus a widget and
 * save pictures. slideOf and webSlide start from newSlide, and deckOf starts from newDeck with the
 * given theme and slides. StageFixture gives its Stage pointers to its own state and document.
 */
#include "stage_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace kestova::testing {

Slide slideOf(SlideLayout layout, const QString &title)
{
    Slide slide = newSlide(layout);
    slide.title = title;
    return slide;
}

Slide webSlide(const QString &url, const std::optional<QUuid> &profileId)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.url = QUrl(url);
    slide.browserProfileId = profileId;
    return slide;
}

Deck deckOf(const QList<Slide> &slides, Theme theme)
{
    Deck deck = newDeck();
    deck.theme = theme;
    deck.slides = slides;
    return deck;
}

// The header declares document and state before stage, so both exist when the stage receives their
// addresses.
StageFixture::StageFixture(const Deck &deck, QSize size)
    : document(deck), state(), stage(&state, &document)
{
    stage.resize(size);
}

// Focus only sticks in an active window, so the window is shown and activated first. Each wait
// that times out fails the test, but the function still goes on.
void focus(QWidget *widget)
{
    QWidget *window = widget->window();
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    widget->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }, test::expectedWaitMs));
}

// With scale 2, an 800-wide picture is cut to its left 360 columns and fitted into 1600 by twice
// the height with its aspect kept, which gives 720 by twice the height. Fast transformation
// enlarges each pixel as a block.
QImage saveGrab(QWidget *widget, const QString &name, int scale)
{
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/stage");
    QDir().mkpath(folder);
    // Fields that fit their height to their width settle over a few posted
    // layout requests, as they would in the running application.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage picture = widget->grab().toImage();
    if (scale > 1) {
        picture = picture.copy(0, 0, std::min(picture.width(), 360), picture.height())
                      .scaled(picture.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation);
    }
    // A failed save fails the test, but the picture is still returned to the caller.
    EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    return picture;
}

} // namespace kestova::testing
