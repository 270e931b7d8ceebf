#pragma once

#include <source_location>
#include <string>
#include <type_traits>

class QProcessEnvironment;

namespace kestova::test {

// ctest's limit for one test (its TIMEOUT, see cmake/KestovaTesting.cmake).
// Each test's waits keep within it, counted from the test's start: together
// they may last four fifths of it, the rest being for the test's teardown and
// the program's own start, so that a test whose waits are never met ends,
// saying which, before ctest ends it from outside without a word. Should a
// test still run at fourteen fifteenths of it (something that waits without
// a limit of its own), its program tells where it stands and ends.
inline constexpr int testTimeLimitMs = KESTOVA_TEST_TIME_LIMIT_MS;
// Gives the tests of a program another limit (ms): a test run again in a
// program of its own gets what is left of the first one's time.
inline constexpr char testTimeLimitVariable[] = "KESTOVA_TEST_TIME_LIMIT_MS";
// The most one wait for what a test expects may last: far above what any
// wait takes on a machine running twice as many busy programs as it has
// cores (a page loads there in seconds), so that only a fault reaches it, and
// half of what a test's waits may last, so that a test can tell of a second
// unmet wait.
inline constexpr int longestWaitMs = testTimeLimitMs * 2 / 5;

// What is left of the running test's time for waits; outside a test (a
// benchmark), no limit.
int waitBudgetLeftMs();
// How long a wait asked for `requestedMs` may last now: no longer than what
// the running test's budget has left.
int waitLimitMs(int requestedMs);
// Gives a test program this test starts at most `requestedMs` of what is left
// of this test's time for waits, through the program's environment, so that
// its tests' waits and watchdog keep within it: a wait it misses is told in
// its words before this test gives up on it. How long to wait for it.
int giveChildTestTime(QProcessEnvironment &environment, int requestedMs);
// "12.3 s", for messages.
std::string secondsText(long long milliseconds);
// Why a wait that was not met ended: "not met within 120.0 s", and whether
// the test's time for waits was spent then.
std::string unmetWaitText(long long waitedMs);

// The limit of a wait for what a test expects to happen, as the wait begins:
// `longestWaitMs`, or less where the running test's budget has less left.
// In a constant expression it is `longestWaitMs`.
struct ExpectedWaitMs
{
    constexpr operator int() const
    {
        if (std::is_constant_evaluated())
            return longestWaitMs;
        return waitLimitMs(longestWaitMs);
    }
};
inline constexpr ExpectedWaitMs expectedWaitMs{};

// Marks a wait under way, so that a test that outlives its limit can tell
// which wait it was in, and which wait last ended unmet.
class WaitUnderWay
{
public:
    WaitUnderWay(const std::source_location &where, std::string what);
    ~WaitUnderWay();
    WaitUnderWay(const WaitUnderWay &) = delete;
    WaitUnderWay &operator=(const WaitUnderWay &) = delete;

    // Notes that it ends unmet.
    void unmet() const;

private:
    const std::source_location m_where;
    const std::string m_what;
};

// Starts the clock of each test as it starts, and its watchdog (the test main
// does it).
void watchEveryTest();

} // namespace kestova::test
