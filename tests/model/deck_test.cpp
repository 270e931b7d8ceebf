/*
 * Unit tests, written with GoogleTest, for the deck model. They cover slide equality field by
 * field, how a palette is cut or padded to eight swatches, the default values of newly created
 * decks, profiles, actions and links, text round trips for enumerations, and hashing. The helpers
 * in the anonymous namespace build one sample slide. Each test copies or builds its own values, so
 * the tests share no state and can run in any order.
 */
#include "model/deck.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace kestova;

namespace {

// Only "world" carries the bold attribute. This lets the "body attribute" case below keep the same
// text but swap bold for italic, so the slides differ in formatting alone.
AttributedText boldWord()
{
    AttributedText text(QStringLiteral("Hello "));
    text.append(QStringLiteral("world"), {.font = SlideBodyFont{.bold = true}});
    return text;
}

Slide sampleSlide()
{
    Slide slide = newSlide();
    slide.body = boldWord();
    return slide;
}

} // namespace

TEST(SlideEquality, DiffersWhenAnyOneFieldDiffers)
{
    // Each entry pairs a field name with a change to that one field only. The name is streamed
    // into the failure message, so a field left out of the equality comparison is reported by
    // name.
    const std::vector<std::pair<const char *, std::function<void(Slide &)>>> changes{
        {"id", [](Slide &s) { s.id = QUuid::createUuid(); }},
        {"layout", [](Slide &s) { s.layout = SlideLayout::web; }},
        {"position", [](Slide &s) { s.position = SlidePosition::left; }},
        {"url", [](Slide &s) { s.url = QUrl(QStringLiteral("https://example.test/")); }},
        {"browserProfileId", [](Slide &s) { s.browserProfileId = QUuid::createUuid(); }},
        {"imageData", [](Slide &s) { s.imageData = QByteArray("png"); }},
        {"imageFile", [](Slide &s) { s.imageFile = QStringLiteral("a.png"); }},
        {"imageName", [](Slide &s) { s.imageName = QStringLiteral("photo.png"); }},
        {"imageFill", [](Slide &s) { s.imageFill = true; }},
        {"eyebrow", [](Slide &s) { s.eyebrow = QStringLiteral("E"); }},
        {"title", [](Slide &s) { s.title = QStringLiteral("T"); }},
        {"subtitle", [](Slide &s) { s.subtitle = QStringLiteral("S"); }},
        {"body text", [](Slide &s) { s.body.append(QStringLiteral("!")); }},
        {"body attribute",
         [](Slide &s) {
             AttributedText italic(QStringLiteral("Hello "));
             italic.append(QStringLiteral("world"), {.font = SlideBodyFont{.italic = true}});
             s.body = italic;
         }},
        {"links", [](Slide &s) { s.links.append(newSlideLink()); }},
        {"reveal", [](Slide &s) { s.reveal = RevealMode::reveal; }},
        {"revealGranularity", [](Slide &s) { s.revealGranularity = RevealGranularity::line; }},
        {"revealPlan", [](Slide &s) { s.revealPlan = QList<QList<qint64>>{{0}}; }},
        {"accentHex", [](Slide &s) { s.accentHex = QStringLiteral("#112233"); }},
        {"showLinkSubtitles", [](Slide &s) { s.showLinkSubtitles = true; }},
        {"notes", [](Slide &s) { s.notes = QStringLiteral("n"); }},
        {"isSection", [](Slide &s) { s.isSection = true; }},
        {"sectionId", [](Slide &s) { s.sectionId = QUuid::createUuid(); }},
        {"sectionTitle", [](Slide &s) { s.sectionTitle = QString(); }},
        {"nextSlideAction", [](Slide &s) { s.nextSlideAction = QStringLiteral("home"); }},
        {"isSkipped", [](Slide &s) { s.isSkipped = true; }},
        {"webZoom", [](Slide &s) { s.webZoom = 1.25; }},
        {"actions", [](Slide &s) { s.actions.append(newSlideAction(s.actions)); }},
    };
    // Comparing base with a copy first shows that equal values compare equal, before the test
    // checks that each change breaks equality.
    const Slide base = sampleSlide();
    EXPECT_EQ(base, Slide(base));
    for (const auto &[field, change] : changes) {
        // Each change is applied to a fresh copy of base, so the changes never build on each
        // other.
        Slide changed = base;
        change(changed);
        EXPECT_NE(base, changed) << field;
    }
}

TEST(DeckPalette, AlwaysHoldsEightEntries)
{
    // Builds distinct six-digit, zero-padded strings. For example, i = 5 gives "#000005".
    const auto swatches = [](int count) {
        QList<Swatch> list;
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("#%1").arg(i, 6, 10, QLatin1Char('0')));
        return list;
    };
    const QList<Swatch> ten = swatches(10);
    // A list longer than eight is cut to its first eight entries.
    EXPECT_EQ(DeckPalette(ten).swatches(), ten.first(8));

    QList<Swatch> three = swatches(3);
    // A list shorter than eight is padded with empty entries: three given plus five nullopt makes
    // eight.
    const QList<Swatch> threeFilled = three + QList<Swatch>(5, std::nullopt);
    EXPECT_EQ(DeckPalette(three).swatches(), threeFilled);

    // An empty list gives eight empty entries, not the defaults. Only the default constructor
    // yields defaultSwatches().
    EXPECT_EQ(DeckPalette(QList<Swatch>()).swatches(), QList<Swatch>(8, std::nullopt));
    EXPECT_EQ(DeckPalette().swatches(), DeckPalette::defaultSwatches());
    EXPECT_EQ(DeckPalette::defaultSwatches().size(), 8);
    EXPECT_EQ(DeckPalette::defaultSwatches().first(), QStringLiteral("#3B5A7A"));
    EXPECT_FALSE(DeckPalette::defaultSwatches().last().has_value());
}

TEST(NewValues, FollowTheCreationRules)
{
    const Deck deck = newDeck();
    // A new deck has schema version 3, a non-null id, one regular slide with its own id, and no
    // title.
    EXPECT_EQ(deck.schemaVersion, 3);
    EXPECT_FALSE(deck.id.isNull());
    ASSERT_EQ(deck.slides.size(), 1);
    EXPECT_EQ(deck.slides[0].layout, SlideLayout::regular);
    EXPECT_NE(deck.slides[0].id, deck.id);
    EXPECT_FALSE(deck.title.has_value());

    // newBrowserProfile is given the existing list and numbers the name after it. An empty list
    // gives "Profile 1", and a list holding one profile gives "Profile 2".
    QList<BrowserProfile> profiles;
    profiles.append(newBrowserProfile(profiles));
    profiles.append(newBrowserProfile(profiles));
    EXPECT_EQ(profiles[0].name, QStringLiteral("Profile 1"));
    EXPECT_EQ(profiles[1].name, QStringLiteral("Profile 2"));
    EXPECT_NE(profiles[0].id, profiles[1].id);

    // With two actions already present the name becomes "Action 3". The new action is a GET API
    // request that repeats every 5 seconds.
    const SlideAction action = newSlideAction({SlideAction{}, SlideAction{}});
    EXPECT_EQ(action.name, QStringLiteral("Action 3"));
    EXPECT_EQ(action.kindCase, SlideActionKindCase::apiRequest);
    EXPECT_EQ(action.request.method, QStringLiteral("GET"));
    EXPECT_EQ(action.repeatIntervalSeconds, 5.0);

    const SlideLink link = newSlideLink();
    EXPECT_EQ(link.label, QStringLiteral("New option"));
    EXPECT_FALSE(link.filled);
    EXPECT_TRUE(link.targetId.isEmpty());
}

TEST(Enumerations, RawValuesRoundTripAndRejectOtherText)
{
    for (const Theme theme : allCases<Theme>())
        EXPECT_EQ(fromRawValue<Theme>(rawValue(theme)), theme);
    for (const SlidePosition position : allCases<SlidePosition>())
        EXPECT_EQ(fromRawValue<SlidePosition>(rawValue(position)), position);
    EXPECT_EQ(rawValue(SlidePosition::topBottom), QStringLiteral("topBottom"));
    EXPECT_EQ(rawValue(SlideActionKindCase::pageScript), QStringLiteral("pageScript"));
    EXPECT_EQ(allCases<SlideLayout>().size(), 5u);

    // Text that differs in case or spacing, empty text and other words must all give an empty
    // result.
    for (const char *text : {"Web", "webLeft", "", " all", "listitem"}) {
        EXPECT_FALSE(fromRawValue<SlideLayout>(QString::fromLatin1(text))) << text;
        EXPECT_FALSE(fromRawValue<RevealMode>(QString::fromLatin1(text))) << text;
        EXPECT_FALSE(fromRawValue<RevealGranularity>(QString::fromLatin1(text))) << text;
    }
}

TEST(Hashing, EqualValuesHashAlikeAndWorkAsSetKeys)
{
    SlideAction action = newSlideAction({});
    SlideAction copy = action;
    EXPECT_EQ(qHash(action), qHash(copy));
    // Appending a header changes the hash, so request headers take part in hashing.
    copy.request.headers.append(newHTTPHeaderField());
    EXPECT_NE(qHash(action), qHash(copy));

    // The two pageScript kinds with the same text hash and compare alike and collapse into one set
    // entry, which leaves two entries.
    const QSet<SlideActionKind> kinds{SlideActionKind::pageScript(QStringLiteral("x")),
                                      SlideActionKind::pageScript(QStringLiteral("x")),
                                      SlideActionKind::apiRequest({})};
    EXPECT_EQ(kinds.size(), 2);
    const QSet<Theme> themes{Theme::dark, Theme::dark, Theme::clinical};
    EXPECT_EQ(themes.size(), 2);
    // A default palette hashes the same as one built from the default swatches, matching their
    // equal swatch lists.
    EXPECT_EQ(qHash(DeckPalette()), qHash(DeckPalette(DeckPalette::defaultSwatches())));
}
