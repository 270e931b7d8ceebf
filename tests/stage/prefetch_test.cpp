/*
 * Tests which pages the stage asks to have loaded ahead of time. `prefetchKeys` is checked as a
 * pure function of slides, current index and editor state. The stage is then checked for when it
 * publishes that list to the shared `WebPrefetcher` under its window's identifier. Keys pair an
 * address with an optional profile, so the same page in two profiles counts as two keys.
 */
#include "stage_fixture.h"

#include "web/web_prefetcher.h"

using namespace kestova;
using namespace kestova::testing;

namespace {

// The profile defaults to none, matching web slides made without one.
PrefetchKey key(const QString &url, const std::optional<QUuid> &profileId = std::nullopt)
{
    return {QUrl(url), profileId};
}

SlideLink linkTo(const QString &target)
{
    SlideLink link = newSlideLink();
    link.targetId = target;
    return link;
}

// Link targets in the cases are written as the slide identifier without braces and upper-cased;
// variations of this form are tested below.
QString idText(const Slide &slide)
{
    return slide.id.toString(QUuid::WithoutBraces).toUpper();
}

TEST(PrefetchKeysTest, NextThenPreviousThenCardTargetsAtMostFour)
{
    const QUuid profile = QUuid::createUuid();
    const QUuid otherProfile = QUuid::createUuid();
    const QString a = QStringLiteral("https://a.example/");
    const QString b = QStringLiteral("https://b.example/");
    const QString c = QStringLiteral("https://c.example/");
    const QString d = QStringLiteral("https://d.example/");
    const QString e = QStringLiteral("https://e.example/");

    struct Case
    {
        const char *name;
        QList<Slide> slides;
        qint64 current;
        bool editorOpen;
        QList<PrefetchKey> expected;
    };
    QList<Case> cases;
    // With one slide there is no neighbour; an open editor or an out-of-range current index gives
    // no keys at all.
    cases.append({"one slide", {webSlide(a)}, 0, false, {}});
    cases.append({"editor open", {slideOf(SlideLayout::regular), webSlide(a)}, 0, true, {}});
    cases.append({"current outside the deck", {webSlide(a), webSlide(b)}, 2, false, {}});
    // A neighbour showing the page already on the current slide, in the same profile, adds
    // nothing.
    cases.append(
        {"next has the current page", {webSlide(a, profile), webSlide(a, profile)}, 0, false, {}});
    cases.append({"next has the page in another profile",
                  {webSlide(a, profile), webSlide(a, otherProfile)},
                  0,
                  false,
                  {key(a, otherProfile)}});
    // The previous and next slides hold the same page, and keys are not repeated.
    cases.append({"neighbours with one page give one key",
                  {webSlide(b), slideOf(SlideLayout::regular), webSlide(b)},
                  1,
                  false,
                  {key(b)}});
    {
        // Skipping a slide does not keep its page from being fetched ahead.
        Slide skipped = webSlide(b);
        skipped.isSkipped = true;
        cases.append(
            {"a skipped neighbour", {slideOf(SlideLayout::regular), skipped}, 0, false, {key(b)}});
    }
    {
        Slide image = slideOf(SlideLayout::image);
        image.url = QUrl(a);
        // Only web slides count; an image slide with an address gives nothing.
        cases.append({"a neighbour with an address that is no web slide",
                      {slideOf(SlideLayout::regular), image},
                      0,
                      false,
                      {}});
    }
    {
        Slide current = slideOf(SlideLayout::regular);
        current.url = QUrl(a);
        // The current slide's address is excluded even though it is not a web slide, so the next
        // slide's matching page is dropped and only the previous one is kept.
        cases.append({"the current page, though the current slide is no web slide",
                      {webSlide(b), current, webSlide(a)},
                      1,
                      false,
                      {key(b)}});
    }
    {
        const Slide t1 = webSlide(c), t2 = webSlide(d), t3 = webSlide(e);
        Slide current = slideOf(SlideLayout::decisions);
        // Order is next (b), previous (a), then card targets in card order (c, d). The cap of four
        // drops e. The second target is lower-cased and still yields d, so case does not matter
        // here.
        current.links = {linkTo(idText(t1)), linkTo(idText(t2).toLower()), linkTo(idText(t3))};
        cases.append({"five pages give the first four",
                      {webSlide(a), current, webSlide(b), t1, t2, t3},
                      1,
                      false,
                      {key(b), key(a), key(c), key(d)}});
    }
    {
        const Slide target = webSlide(c);
        const Slide braced = webSlide(d);
        Slide current = slideOf(SlideLayout::decisions);
        // A route word, an empty target, an identifier of no slide and a braced identifier each
        // add nothing; only the last, well-formed target yields c.
        current.links = {linkTo(QStringLiteral("$overview")), linkTo(QString()),
                         linkTo(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                         linkTo(braced.id.toString()), linkTo(idText(target))};
        cases.append({"targets that name no slide add nothing",
                      {current, slideOf(SlideLayout::regular), target, braced},
                      0,
                      false,
                      {key(c)}});
    }

    for (const Case &c : cases)
        EXPECT_EQ(prefetchKeys(c.slides, c.current, c.editorOpen), c.expected) << c.name;
}

// The stage publishes its wishes on first show and then only when its computed list changes. Edits
// and reveal steps that leave the list unchanged do not overwrite a wish set by someone else.
TEST(StagePrefetchTest, WishesGoOutOnFirstShowThenOnlyOnChange)
{
    const Slide first = slideOf(SlideLayout::regular);
    StageFixture fixture(deckOf({first, webSlide(QStringLiteral("https://one.example/")),
                                 webSlide(QStringLiteral("https://two.example/"))}));
    WebPrefetcher &prefetcher = WebPrefetcher::shared();
    const QUuid window = fixture.state.windowId();
    fixture.state.setEditorOpen(false);
    // Nothing is published before the stage is shown.
    EXPECT_TRUE(prefetcher.wanted(window).isEmpty());

    fixture.stage.show();
    // Slide 0 is regular, so the only neighbour is the first web slide.
    EXPECT_EQ(prefetcher.wanted(window), QSet{key(QStringLiteral("https://one.example/"))});

    // A wish that the stage did not send stays until the stage's set changes.
    const QSet<PrefetchKey> marker{key(QStringLiteral("https://marker.example/"))};
    prefetcher.setWanted(window, marker.values());
    fixture.document.editSlide(
        first.id, [](Slide &slide) { slide.title = QStringLiteral("Changed"); },
        QStringLiteral("Typing"));
    fixture.state.setRevealIndex(1);
    EXPECT_EQ(prefetcher.wanted(window), marker);

    // From slide 1 the next page is two; the previous slide, being regular, adds nothing.
    fixture.state.setCurrent(1);
    EXPECT_EQ(prefetcher.wanted(window), QSet{key(QStringLiteral("https://two.example/"))});

    // Opening the editor publishes an empty list, and closing it publishes the list again.
    fixture.state.setEditorOpen(true);
    EXPECT_TRUE(prefetcher.wanted(window).isEmpty());
    fixture.state.setEditorOpen(false);
    EXPECT_EQ(prefetcher.wanted(window), QSet{key(QStringLiteral("https://two.example/"))});

    // The prefetcher is a process-wide singleton, so its wishes are cleared to keep later tests
    // from inheriting them.
    prefetcher.setWanted(window, {});
}

} // namespace
