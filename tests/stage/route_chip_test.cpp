// What the route chips of decision cards draw. These cases run twice: in the
// stage tests on a screen at 100 %, and in a program of their own on a screen
// at 150 %, where text is laid out in fractions of a pixel.

#include "stage_fixture.h"

#include "model/deck_json.h"
#include "stage/decisions_layout.h"
#include "stage/route_picker.h"
#include "stage/slide_renderer.h"
#include "support/picture_checks.h"

#include <QPainter>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Where the chip's text begins: after its padding, link symbol and spacing.
constexpr int textStart = 8 + 10 + 4;

const QStringList titles{"A live page", "Thank you", "Pricing",    "Roadmap",      "Q&A",
                         "Why now?",    "Wrap-up",   "Ask a team", "Straße & Café"};

// A deck of an untitled slide, the decision slide with a card for each
// title, and a slide for each title.
struct ChipFixture
{
    ChipFixture() : fixture(makeDeck(), {1200, 760})
    {
        fixture.state.setCurrent(1);
        fixture.stage.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&fixture.stage, test::expectedWaitMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    static Deck makeDeck()
    {
        Slide decisions = newSlide(SlideLayout::decisions);
        decisions.title = QStringLiteral("Which way?");
        for (qsizetype i = 0; i < titles.size(); ++i) {
            SlideLink link = newSlideLink();
            link.label = QStringLiteral("Option %1").arg(i + 1);
            decisions.links.append(link);
        }
        QList<Slide> slides{slideOf(SlideLayout::regular), decisions};
        for (const QString &title : titles)
            slides.append(slideOf(SlideLayout::regular, title));
        return deckOf(slides);
    }

    DecisionsLayout *layout() const
    {
        return qobject_cast<DecisionsLayout *>(fixture.stage.renderer()->layoutView());
    }
    const Slide &decisions() const { return fixture.slide(1); }
    RouteChip *chip(int card) const
    {
        return layout()->editableCard(decisions().links.at(card).id)->routeChip();
    }
    QString titledSlideId(int index) const { return uuidText(fixture.slide(2 + index).id); }
    void route(int card, const QString &targetId)
    {
        fixture.document.editSlide(
            decisions().id,
            [card, targetId](Slide &slide) { slide.links[card].targetId = targetId; }, "Route");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    StageFixture fixture;
};

QImage drawn(QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    QImage picture((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    widget->render(&picture);
    return picture;
}

// The chip's text slot, between the link symbol and the chevrons, shows
// `text` whole, in the chip's font and in the card's text colour at
// `opacity`: the same pixels as that text drawn alone on the chip's ground.
void expectDrawnText(RouteChip *chip, const QString &text, qreal opacity, const std::string &label)
{
    const QImage picture = drawn(chip);
    const qreal ratio = picture.devicePixelRatio();
    // The text slot and the gap after it, clear of the capsule's and the
    // chevrons' edges.
    const QRect slot = QRectF(textStart * ratio, ratio, (chip->width() - textStart - 18) * ratio,
                              (chip->height() - 2) * ratio)
                           .toRect();
    // The capsule's tint, in the gap before the chevrons.
    const QColor ground =
        picture.pixelColor(int((chip->width() - 18) * ratio), picture.height() / 2);

    QImage expected(picture.size(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(ratio);
    expected.fill(ground);
    QPainter painter(&expected);
    painter.setFont(RouteChip::textFont());
    QColor color = themeStyle(Theme::clinical).primaryText;
    color.setAlphaF(opacity);
    painter.setPen(color);
    painter.drawText(QRectF(textStart, 0, 4 * chip->width(), chip->height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.end();

    int differing = 0;
    for (int y = slot.top(); y <= slot.bottom(); ++y) {
        for (int x = slot.left(); x <= slot.right(); ++x)
            differing += !test::closeColors(picture.pixelColor(x, y), expected.pixelColor(x, y), 8);
    }
    EXPECT_EQ(differing, 0) << label;
    // Nothing of the text lies beyond the slot.
    EXPECT_FALSE(test::inkBounds(expected, ground,
                                 QRect(slot.right() + 1, 0, expected.width(), expected.height()))
                     .isValid())
        << label;
    if (differing > 0) {
        const QString name =
            QString::fromStdString(label).replace(QLatin1Char(' '), QLatin1Char('-'));
        drawn(chip).save(qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") +
                         QStringLiteral("/stage/route-chip-failed-%1.png").arg(name));
    }
}

} // namespace

TEST(RoutePickerTest, ChipTextAndOpacityFollowTheTarget)
{
    ChipFixture chips;
    const QString titled = chips.titledSlideId(3);
    struct Case
    {
        const char *name;
        QString targetId;
        QString text;
        qreal opacity;
    };
    const QList<Case> cases{
        {"no target", QString(), QStringLiteral("Set target…"), 0.5},
        {"a titled slide", titled, titles[3], 0.85},
        {"an untitled slide", uuidText(chips.fixture.slide(0).id), QStringLiteral("Untitled slide"),
         0.85},
        {"a deleted slide", uuidText(QUuid::createUuid()), QStringLiteral("Set target…"), 0.85},
        {"the right slide in lower case", titled.toLower(), QStringLiteral("Set target…"), 0.85},
        {"a route word", QStringLiteral("$back"), QStringLiteral("Set target…"), 0.85},
    };
    for (const Case &c : cases) {
        chips.route(0, c.targetId);
        expectDrawnText(chips.chip(0), c.text, c.opacity, c.name);
    }
    // Chips follow edits of other slides.
    chips.route(0, titled);
    chips.fixture.document.editSlide(
        chips.fixture.slide(2 + 3).id, [](Slide &slide) { slide.title = "Plan"; }, "Title");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    expectDrawnText(chips.chip(0), QStringLiteral("Plan"), 0.85, "renamed target");
}

// Each chip stands at its natural size, as wide as its title needs, and
// shows the title whole.
TEST(RoutePickerTest, ChipsShowWholeTitlesAtTheirNaturalSize)
{
    ChipFixture chips;
    for (int card = 0; card < titles.size(); ++card)
        chips.route(card, chips.titledSlideId(card));
    const QString scale = QString::number(chips.fixture.stage.devicePixelRatioF());
    saveGrab(&chips.fixture.stage, QStringLiteral("route-chips-%1x").arg(scale));
    for (int card = 0; card < titles.size(); ++card) {
        const std::string label = titles[card].toStdString() + " at " + scale.toStdString() + "x";
        RouteChip *chip = chips.chip(card);
        EXPECT_EQ(chip->size(), chip->sizeHint()) << label;
        expectDrawnText(chip, titles[card], 0.85, label);
    }
}
