/*
 * Tests PresentationState's presenter timer against a TestClock whose time moves only when a test
 * advances it, so every readout is exact. runFor starts the timer, moves the clock and ticks; the
 * tests then check clock text formatting, counting up or down against an optional talk length,
 * stopping and restarting, and the internal QTimer refreshing the time on its own.
 */
#include "presentation/presentation_state.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace kestova;

namespace {

// A clock the test moves by hand.
struct TestClock
{
    QDateTime time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

    void advance(qint64 milliseconds) { time = time.addMSecs(milliseconds); }
    PresentationState::Clock source()
    {
        // The lambda captures this, so the clock must outlive any state built from it.
        return [this] { return time; };
    }
};

// A state whose timer has run for `milliseconds`, as its readouts see it.
std::unique_ptr<PresentationState> runFor(TestClock &clock, qint64 milliseconds)
{
    auto state = std::make_unique<PresentationState>(clock.source());
    state->toggleTimer();
    clock.advance(milliseconds);
    // Ticking makes the state sample the moved clock, so now() and the readouts reflect the
    // elapsed time.
    state->tick();
    return state;
}

} // namespace

TEST(PresenterTimer, ClockTextShowsMinutesThenHours)
{
    // Under an hour the text is MM:SS; from 3600 s it is H:MM:SS with unpadded, unbounded hours.
    // Fractions are dropped (59.9 gives 00:59), and negative or NaN input reads as 00:00.
    const std::vector<std::pair<double, QString>> cases{
        {0, "00:00"},
        {59.9, "00:59"},
        {61, "01:01"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {36000, "10:00:00"},
        {360000, "100:00:00"},
        {-5, "00:00"},
        {-0.5, "00:00"},
        {std::nan(""), "00:00"},
        {std::numeric_limits<double>::infinity(), "2562047788015215:30:07"},
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(formatClockText(seconds), expected) << seconds;
}

TEST(PresenterTimer, TextCountsUpOrDownAgainstTheTalkLength)
{
    struct TimerCase
    {
        std::optional<qint64> targetMinutes;
        std::optional<qint64> elapsedMilliseconds; // none: the timer is stopped
        QString expected;
    };
    // A target counts down: 10 min with 300 ms run leaves 599.7 s, shown as 09:59. Past the target
    // the overrun counts up with a plus, so 600'400 ms gives +00:00; a stopped timer shows the
    // whole target.
    const std::vector<TimerCase> cases{
        {{}, {}, "00:00"},           {{}, 0, "00:00"},        {{}, 61'000, "01:01"},
        {{}, 3'600'000, "1:00:00"},  {10, {}, "10:00"},       {10, 300, "09:59"},
        {10, 600'000, "00:00"},      {10, 600'400, "+00:00"}, {10, 661'000, "+01:01"},
        {10, 4'200'000, "+1:00:00"}, {90, 500, "1:29:59"},    {0, 1'500, "+00:01"},
    };
    for (const TimerCase &c : cases) {
        TestClock clock;
        std::unique_ptr<PresentationState> state =
            c.elapsedMilliseconds ? runFor(clock, *c.elapsedMilliseconds)
                                  : std::make_unique<PresentationState>(clock.source());
        EXPECT_EQ(state->timerText(c.targetMinutes), c.expected)
            << c.targetMinutes.value_or(-1) << " min, " << c.elapsedMilliseconds.value_or(-1)
            << " ms";
    }
}

TEST(PresenterTimer, StoppingKeepsTheClockAndStartingAgainBeginsAtZero)
{
    TestClock clock;
    std::unique_ptr<PresentationState> state = runFor(clock, 5'000);
    EXPECT_DOUBLE_EQ(state->elapsedSeconds(), 5.0);
    const QDateTime lastTick = state->now();

    state->toggleTimer();
    EXPECT_FALSE(state->timerStart());
    EXPECT_EQ(state->now(), lastTick);
    EXPECT_DOUBLE_EQ(state->elapsedSeconds(), 0.0);

    // The ten seconds spent stopped do not count: starting again takes the current clock time as
    // the new start.
    clock.advance(10'000);
    state->toggleTimer();
    EXPECT_EQ(state->timerStart(), clock.time);
    EXPECT_EQ(state->timerText({}), "00:00");
    clock.advance(1'000);
    state->tick();
    EXPECT_EQ(state->timerText({}), "00:01");
}

TEST(PresenterTimer, RunningTimerRefreshesTheClockByItself)
{
    TestClock clock;
    PresentationState state(clock.source());
    state.toggleTimer();
    QSignalSpy nowChanged(&state, &PresentationState::nowChanged);

    clock.advance(2'000);
    // No manual tick here: the state's own QTimer must emit nowChanged after the clock moves.
    ASSERT_TRUE(nowChanged.wait(test::expectedWaitMs));
    EXPECT_EQ(state.now(), clock.time);
    EXPECT_EQ(state.timerText({}), "00:02");

    state.toggleTimer();
    EXPECT_FALSE(state.findChild<QTimer *>()->isActive());
}
