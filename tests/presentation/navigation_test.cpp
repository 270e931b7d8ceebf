/*
 * Table-driven tests of PresentationState's navigation calls: advance, goBack, followLinkTarget,
 * goTo, clamp and currentSlide. Each case builds a slide list whose ids are fixed by position,
 * puts a fresh state at a start Position with place(), makes one call, and compares the resulting
 * current index, reveal step and history with the expected ones. place() must run before the call
 * under test, because it replays the history by moving through each entry and then sets the final
 * slide and step. Signal spies check that the overview keyword toggles the grid and that a route
 * to the current slide emits nothing.
 */
#include "presentation/presentation_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

using namespace kestova;

namespace {

// Slides get fixed identifiers by position, so that routes in a table can
// name them before the list exists.
QUuid idAt(qint64 index)
{
    // Only the first field varies, by the index, so each position gets its own id and the same
    // index gives the same id in every list. routeTo(9) therefore names no slide in a shorter
    // list.
    return QUuid(0x5EED0000u + static_cast<uint>(index), 0x1234, 0x4567, 0x89, 0xAB, 0xCD, 0xEF,
                 0x01, 0x23, 0x45, 0x67);
}

QString routeTo(qint64 index)
{
    // Upper case without braces. Cases also pass it lowered, which still matches, or wrapped in
    // braces, which matches nothing.
    return idAt(index).toString(QUuid::WithoutBraces).toUpper();
}

Slide plain()
{
    return Slide{};
}

Slide skipped()
{
    Slide slide;
    slide.isSkipped = true;
    return slide;
}

// A slide whose body is revealed step by step; when plan is given it becomes the slide's
// revealPlan, which the build-order case uses to group lines into a single step.
Slide revealed(const QString &body, std::optional<QList<QList<qint64>>> plan = {})
{
    Slide slide;
    slide.reveal = RevealMode::reveal;
    slide.body = AttributedText(body);
    slide.revealPlan = std::move(plan);
    return slide;
}

// One link per card, each from newSlideLink(). With RevealMode::reveal the cases step through the
// cards, so four cards give steps 0 to 3; with RevealMode::all the slide has no steps.
Slide decisions(int cards, RevealMode reveal)
{
    Slide slide;
    slide.layout = SlideLayout::decisions;
    slide.reveal = reveal;
    for (int i = 0; i < cards; ++i)
        slide.links.append(newSlideLink());
    return slide;
}

// advance follows nextSlideAction only after the last step. It holds either a slide id string or a
// keyword such as $home or $back.
Slide routed(Slide slide, const QString &route)
{
    slide.nextSlideAction = route;
    return slide;
}

// Replaces each slide's id with idAt(position), so routeTo(i) and history entry i both refer to
// the i-th slide of the list.
QList<Slide> slideList(std::initializer_list<Slide> slides)
{
    QList<Slide> list(slides);
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i].id = idAt(i);
    return list;
}

// count default slides, each given its position id, for cases where only the indices matter.
QList<Slide> plainSlides(qsizetype count)
{
    QList<Slide> list(count);
    for (qsizetype i = 0; i < count; ++i)
        list[i].id = idAt(i);
    return list;
}

// The part of the state each case compares. history lists origin indices with the newest last,
// which is the entry goBack and $back take first.
struct Position
{
    qint64 current = 0;
    qint64 revealIndex = 0;
    QList<qint64> history;

    // The defaulted comparison checks all three members, so a case fails on a wrong step or a
    // stray history entry as well as on a wrong slide.
    bool operator==(const Position &) const = default;
};

// Lets gtest print a Position in failure messages, for example {current 2, step 0, history [ 0 ]}.
std::ostream &operator<<(std::ostream &out, const Position &position)
{
    out << "{current " << position.current << ", step " << position.revealIndex << ", history [";
    for (const qint64 entry : position.history)
        out << ' ' << entry;
    return out << " ]}";
}

// The editor flag is set first because it decides whether skipped slides are reachable. Each
// history entry is recorded by moving current to it and pushing, so current and the step are set
// only after the replay.
void place(PresentationState &state, bool editorOpen, const Position &position)
{
    state.setEditorOpen(editorOpen);
    for (const qint64 entry : position.history) {
        state.setCurrent(entry);
        state.pushHistory();
    }
    state.setCurrent(position.current);
    state.setRevealIndex(position.revealIndex);
}

Position positionOf(const PresentationState &state)
{
    // Aggregate initialisation in member order: current, then revealIndex, then history.
    return {state.current(), state.revealIndex(), state.history()};
}

// Named flags keep the table rows readable where a bare bool would not be.
constexpr bool editorOpen = true;
constexpr bool editorClosed = false;

// One table row: the name printed on failure, the slides, the editor flag, and the start and
// expected positions.
struct MoveCase
{
    const char *name;
    QList<Slide> slides;
    bool editorOpen;
    Position start;
    Position expected;
};

} // namespace

TEST(PresentationNavigation, AdvanceRevealsStepsThenRoutesThenMovesOn)
{
    // Worked steps: revealed("A\nB\nC") has steps 0 to 2, so advance goes from step 1 to 2, and
    // from step 2 to slide 1 at step 0. Blank lines add no step, so "A\n\n\nB" leaves from step 1.
    // A route counts only from the last step, records the origin, and may land on a skipped slide.
    // An unknown, empty or wrongly cased route falls through to the next reachable slide. Advance
    // never wraps, and it never moves out of an empty list or from an index beyond the list.
    const std::vector<MoveCase> cases{
        {"body reveal shows its next step",
         slideList({revealed("A\nB\nC"), plain()}),
         editorClosed,
         {0, 1},
         {0, 2}},
        {"body reveal leaves the slide after its last step",
         slideList({revealed("A\nB\nC"), plain()}),
         editorClosed,
         {0, 2},
         {1, 0}},
        {"blank lines are no steps",
         slideList({revealed("A\n\n\nB"), plain()}),
         editorClosed,
         {0, 1},
         {1, 0}},
        {"a build order groups lines into one step",
         slideList({revealed("A\nB\nC", QList<QList<qint64>>{{0, 1}}), plain()}),
         editorClosed,
         {0, 1},
         {1, 0}},
        {"a step beyond the last counts as the last",
         slideList({revealed("A\nB"), plain()}),
         editorClosed,
         {0, 5},
         {1, 0}},
        {"a slide showing everything never steps",
         slideList({Slide{.body = AttributedText(QStringLiteral("A\nB"))}, plain()}),
         editorClosed,
         {0, 0},
         {1, 0}},
        {"decision reveal steps through its cards",
         slideList({decisions(4, RevealMode::reveal), plain()}),
         editorClosed,
         {0, 2},
         {0, 3}},
        {"decision reveal leaves after its last card",
         slideList({decisions(4, RevealMode::reveal), plain()}),
         editorClosed,
         {0, 3},
         {1, 0}},
        {"decision slide showing all cards never steps",
         slideList({decisions(4, RevealMode::all), plain()}),
         editorClosed,
         {0, 0},
         {1, 0}},
        {"a route is taken only after the last step",
         slideList({routed(revealed("A\nB"), routeTo(2)), plain(), plain()}),
         editorClosed,
         {0, 0},
         {0, 1}},
        {"a route jumps and records where it came from",
         slideList({routed(revealed("A\nB"), routeTo(2)), plain(), plain()}),
         editorClosed,
         {0, 1},
         {2, 0, {0}}},
        {"a route may land on a skipped slide",
         slideList({routed(plain(), routeTo(2)), plain(), skipped()}),
         editorClosed,
         {0, 0},
         {2, 0, {0}}},
        {"a route in lower case names the same slide",
         slideList({routed(plain(), routeTo(2).toLower()), plain(), plain()}),
         editorClosed,
         {0, 0},
         {2, 0, {0}}},
        {"a home route goes to the first reachable slide",
         slideList({skipped(), plain(), routed(plain(), "$home")}),
         editorClosed,
         {2, 0},
         {1, 0, {2}}},
        {"a keyword in another letter case is no route",
         slideList({routed(plain(), "Back"), plain()}),
         editorClosed,
         {0, 0},
         {1, 0}},
        {"an empty route is no route",
         slideList({routed(plain(), ""), plain()}),
         editorClosed,
         {0, 0},
         {1, 0}},
        {"a route to a deleted slide is no route",
         slideList({routed(plain(), routeTo(9)), plain()}),
         editorClosed,
         {0, 0},
         {1, 0}},
        {"a route to the current slide changes nothing",
         slideList({plain(), routed(revealed("A\nB"), routeTo(1)), plain()}),
         editorClosed,
         {1, 1, {0}},
         {1, 1, {0}}},
        {"a back route leaves the slide from its last step",
         slideList({plain(), plain(), routed(revealed("A\nB"), "$back")}),
         editorClosed,
         {2, 1, {0}},
         {0, 0}},
        {"skipped slides are passed over while presenting",
         slideList({plain(), skipped(), skipped(), plain()}),
         editorClosed,
         {0, 0},
         {3, 0}},
        {"skipped slides are reachable in the editor",
         slideList({plain(), skipped(), plain()}),
         editorOpen,
         {0, 0},
         {1, 0}},
        {"only skipped slides after the current one: no move",
         slideList({plain(), skipped(), skipped()}),
         editorClosed,
         {0, 0},
         {0, 0}},
        {"the last slide does not wrap",
         slideList({plain(), plain()}),
         editorClosed,
         {1, 0},
         {1, 0}},
        {"an empty list changes nothing", {}, editorClosed, {0, 0}, {0, 0}},
        {"a current index beyond the list changes nothing",
         slideList({plain(), plain()}),
         editorClosed,
         {4, 0},
         {4, 0}},
    };
    // Each case gets a fresh state, so no history or editor flag carries over from the row before.
    for (const MoveCase &c : cases) {
        PresentationState state;
        place(state, c.editorOpen, c.start);
        state.advance(c.slides);
        EXPECT_EQ(positionOf(state), c.expected) << c.name;
    }
}

TEST(PresentationNavigation, GoBackTakesBackStepsThenHistoryThenEarlierSlides)
{
    // goBack first lowers the step by one. A step of 5 on a two-line body becomes 4; it is not
    // clamped. At step 0 goBack pops the newest history entry that still names a slide, dropping
    // dead ones: from {0, 7, 9} in three slides, 9 and 7 go and 0 is taken. Without history it
    // moves to the previous reachable slide at step 0. An index beyond the list goes to the last
    // slide, and an empty list only clears the history.
    const std::vector<MoveCase> cases{
        {"body reveal hides its last step",
         slideList({revealed("A\nB\nC")}),
         editorClosed,
         {0, 2},
         {0, 1}},
        {"a step beyond the last is lowered by one",
         slideList({revealed("A\nB")}),
         editorClosed,
         {0, 5},
         {0, 4}},
        {"decision reveal hides its last card",
         slideList({decisions(3, RevealMode::reveal)}),
         editorClosed,
         {0, 2},
         {0, 1}},
        {"the first step goes to the previous slide at its first step",
         slideList({revealed("A\nB"), revealed("A\nB")}),
         editorClosed,
         {1, 0},
         {0, 0}},
        {"history comes before the previous slide",
         plainSlides(5),
         editorClosed,
         {4, 0, {0, 2}},
         {2, 0, {0}}},
        {"history returns to a skipped slide",
         slideList({skipped(), plain(), plain()}),
         editorClosed,
         {2, 0, {0}},
         {0, 0}},
        {"history entries of deleted slides are dropped",
         plainSlides(3),
         editorClosed,
         {1, 0, {0, 7, 9}},
         {0, 0}},
        {"a history of deleted slides only falls back to the previous slide",
         plainSlides(3),
         editorClosed,
         {2, 0, {5, 6}},
         {1, 0}},
        {"skipped slides are passed over while presenting",
         slideList({plain(), skipped(), plain()}),
         editorClosed,
         {2, 0},
         {0, 0}},
        {"skipped slides are reachable in the editor",
         slideList({plain(), skipped(), plain()}),
         editorOpen,
         {2, 0},
         {1, 0}},
        {"only skipped slides before the current one: no move",
         slideList({skipped(), plain()}),
         editorClosed,
         {1, 0},
         {1, 0}},
        {"the first slide stays", plainSlides(2), editorClosed, {0, 0}, {0, 0}},
        {"a current index beyond the list goes to the last slide",
         plainSlides(3),
         editorClosed,
         {7, 0},
         {2, 0}},
        {"an empty list only drops history", {}, editorClosed, {0, 0, {3, 4}}, {0, 0}},
    };
    for (const MoveCase &c : cases) {
        PresentationState state;
        place(state, c.editorOpen, c.start);
        state.goBack(c.slides);
        EXPECT_EQ(positionOf(state), c.expected) << c.name;
    }
}

// followLinkTarget returns whether the text named anything, and a true result may still leave the
// position unchanged. Keywords match in lower case with or without a leading $. Ids match in
// either letter case but not in braces. Back uses history like goBack. Home goes to the first
// reachable slide, or to index 0 when none is reachable, and records the origin.
TEST(PresentationNavigation, FollowLinkTargetFollowsKeywordsAndIdentifiers)
{
    struct FollowCase
    {
        const char *name;
        QList<Slide> slides;
        bool editorOpen;
        Position start;
        QString target;
        bool followed;
        Position expected;
    };
    // One shared three-slide list for the cases that need no reveal or skipped slides.
    const QList<Slide> three = plainSlides(3);
    QList<Slide> withNilIdentifier = plainSlides(3);
    // Slide 2 carries the null QUuid, so the braceless string of that id names it in this list and
    // nothing in three.
    withNilIdentifier[2].id = QUuid();
    const QString nilIdentifier = QUuid().toString(QUuid::WithoutBraces);
    const std::vector<FollowCase> cases{
        {"$back takes the newest history entry",
         three,
         editorClosed,
         {2, 0, {0}},
         "$back",
         true,
         {0, 0}},
        {"back without history goes to the previous slide",
         three,
         editorClosed,
         {2, 0},
         "back",
         true,
         {1, 0}},
        {"back from a later step leaves the slide",
         slideList({plain(), revealed("A\nB\nC")}),
         editorClosed,
         {1, 2},
         "$back",
         true,
         {0, 0}},
        {"back on the first slide without history changes nothing",
         three,
         editorClosed,
         {0, 0},
         "back",
         true,
         {0, 0}},
        {"$home skips skipped slides while presenting",
         slideList({skipped(), plain(), plain()}),
         editorClosed,
         {2, 0},
         "$home",
         true,
         {1, 0, {2}}},
        {"home is the first slide in the editor",
         slideList({skipped(), plain(), plain()}),
         editorOpen,
         {2, 1},
         "home",
         true,
         {0, 0, {2}}},
        {"home on the home slide changes nothing",
         slideList({plain(), revealed("A\nB")}),
         editorClosed,
         {0, 0},
         "$home",
         true,
         {0, 0}},
        {"home with only skipped slides is the first slide",
         slideList({skipped(), skipped()}),
         editorClosed,
         {1, 0},
         "$home",
         true,
         {0, 0, {1}}},
        {"home in an empty list is index 0", {}, editorClosed, {0, 0}, "$home", true, {0, 0}},
        {"an identifier jumps and records the origin",
         three,
         editorClosed,
         {0, 0},
         routeTo(2),
         true,
         {2, 0, {0}}},
        {"an identifier in lower case is the same slide",
         three,
         editorClosed,
         {0, 0},
         routeTo(2).toLower(),
         true,
         {2, 0, {0}}},
        {"an identifier may name a skipped slide",
         slideList({plain(), skipped()}),
         editorClosed,
         {0, 0},
         routeTo(1),
         true,
         {1, 0, {0}}},
        {"the current slide keeps its step and history",
         slideList({plain(), revealed("A\nB\nC")}),
         editorClosed,
         {1, 2, {0}},
         routeTo(1),
         true,
         {1, 2, {0}}},
        {"the newest history entry is not recorded twice",
         plainSlides(4),
         editorClosed,
         {2, 0, {2}},
         routeTo(3),
         true,
         {3, 0, {2}}},
        {"the nil identifier names the slide that carries it",
         withNilIdentifier,
         editorClosed,
         {0, 0},
         nilIdentifier,
         true,
         {2, 0, {0}}},
        {"the nil identifier names nothing in a deck without it",
         three,
         editorClosed,
         {1, 0},
         nilIdentifier,
         false,
         {1, 0}},
        {"an identifier of a deleted slide names nothing",
         three,
         editorClosed,
         {1, 0},
         routeTo(7),
         false,
         {1, 0}},
        {"an identifier in braces names nothing",
         three,
         editorClosed,
         {1, 0},
         "{" + routeTo(2) + "}",
         false,
         {1, 0}},
        {"a keyword in capitals names nothing", three, editorClosed, {1, 0}, "Back", false, {1, 0}},
        {"$Home names nothing", three, editorClosed, {1, 0}, "$Home", false, {1, 0}},
        {"the empty text names nothing", three, editorClosed, {1, 0}, "", false, {1, 0}},
    };
    // Every case checks the return value, the position, and that none of these targets turned on
    // the overview.
    for (const FollowCase &c : cases) {
        PresentationState state;
        place(state, c.editorOpen, c.start);
        EXPECT_EQ(state.followLinkTarget(c.target, c.slides), c.followed) << c.name;
        EXPECT_EQ(positionOf(state), c.expected) << c.name;
        EXPECT_FALSE(state.overview()) << c.name;
    }
}

// Both spellings of the overview keyword toggle the grid. Two toggles give two signals, and the
// slide, step and history stay as they were.
TEST(PresentationNavigation, OverviewKeywordFlipsTheGridWithoutMoving)
{
    const QList<Slide> slides = plainSlides(3);
    PresentationState state;
    place(state, editorClosed, {1, 0, {0}});
    QSignalSpy overviewChanged(&state, &PresentationState::overviewChanged);

    EXPECT_TRUE(state.followLinkTarget(QStringLiteral("$overview"), slides));
    EXPECT_TRUE(state.overview());
    EXPECT_TRUE(state.followLinkTarget(QStringLiteral("overview"), slides));
    EXPECT_FALSE(state.overview());
    EXPECT_EQ(overviewChanged.count(), 2);
    EXPECT_EQ(positionOf(state), (Position{1, 0, {0}}));
}

// Start at slide 1, step 1, with history {0}. A route to slide 1 must return true yet emit none of
// the three change signals.
TEST(PresentationNavigation, RouteToTheCurrentSlideNotifiesNobody)
{
    const QList<Slide> slides = slideList({plain(), revealed("A\nB")});
    PresentationState state;
    place(state, editorClosed, {1, 1, {0}});
    QSignalSpy currentChanged(&state, &PresentationState::currentChanged);
    QSignalSpy revealIndexChanged(&state, &PresentationState::revealIndexChanged);
    QSignalSpy historyChanged(&state, &PresentationState::historyChanged);

    EXPECT_TRUE(state.followLinkTarget(routeTo(1), slides));

    EXPECT_EQ(currentChanged.count() + revealIndexChanged.count() + historyChanged.count(), 0);
}

// 53 slides, each routing to the next. 51 advances jump from 0 to 51 and record origins 0 to 50,
// which is 51 entries. Only the newest 50 are kept, so history is 1 to 50.
TEST(PresentationNavigation, HistoryKeepsTheNewestFiftyOrigins)
{
    QList<Slide> slides = plainSlides(53);
    // The last slide gets no route, so every slide except it routes to the next.
    for (qsizetype i = 0; i + 1 < slides.size(); ++i)
        slides[i].nextSlideAction = routeTo(i + 1);
    PresentationState state;
    // Editor closed, as in a presentation; the route chain does not depend on skipped slides here.
    state.setEditorOpen(false);

    for (int jump = 0; jump < 51; ++jump)
        state.advance(slides);

    QList<qint64> newestOrigins;
    for (qint64 origin = 1; origin <= 50; ++origin)
        newestOrigins.append(origin);
    EXPECT_EQ(state.current(), 51);
    EXPECT_EQ(state.history(), newestOrigins);

    // Going back walks the origins newest first.
    state.goBack(slides);
    state.goBack(slides);
    EXPECT_EQ(state.current(), 49);
    EXPECT_EQ(state.history().size(), 48);
}

// clamp keeps current in 0 to count - 1, or at 0 when count is 0. It also resets the step to 0
// even when current was already in range, as in 2 in 5.
TEST(PresentationNavigation, ClampBringsTheCurrentSlideBackFromItsFirstStep)
{
    struct ClampCase
    {
        qint64 current;
        qint64 count;
        qint64 expected;
    };
    const std::vector<ClampCase> cases{
        {-3, 5, 0}, {7, 5, 4}, {2, 5, 2}, {4, 0, 0}, {0, 0, 0},
    };
    for (const ClampCase &c : cases) {
        PresentationState state;
        state.setCurrent(c.current);
        state.setRevealIndex(2);
        state.clamp(c.count);
        EXPECT_EQ(state.current(), c.expected) << c.current << " in " << c.count;
        EXPECT_EQ(state.revealIndex(), 0) << c.current << " in " << c.count;
    }
}

// currentSlide gives nothing for any index outside 0 to size - 1, including negatives and any
// index into an empty list, and otherwise gives the slide at current.
TEST(PresentationNavigation, CurrentSlideIsNoneOutsideTheList)
{
    const QList<Slide> slides = plainSlides(2);
    PresentationState state;
    for (const qint64 current : {-1, 2, 5}) {
        state.setCurrent(current);
        EXPECT_FALSE(state.currentSlide(slides)) << current;
    }
    state.setCurrent(1);
    ASSERT_TRUE(state.currentSlide(slides));
    EXPECT_EQ(state.currentSlide(slides)->id, idAt(1));
    EXPECT_FALSE(state.currentSlide({}));
}

// goTo always resets the step to 0. It records the origin only when its second argument is true
// and the target differs from the current slide: goTo(1, true) from slide 1 records nothing, and
// goTo(2, false) from slide 4 records nothing either.
TEST(PresentationNavigation, GoToRecordsHistoryOnlyWhenAskedAndMoving)
{
    PresentationState state;
    state.setCurrent(1);
    state.setRevealIndex(3);

    state.goTo(1, true);
    EXPECT_EQ(positionOf(state), (Position{1, 0}));
    state.goTo(4, true);
    EXPECT_EQ(positionOf(state), (Position{4, 0, {1}}));
    state.goTo(2, false);
    EXPECT_EQ(positionOf(state), (Position{2, 0, {1}}));
}
