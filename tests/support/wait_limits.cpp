/*
 * Keeps each test within its time. A listener records each test's start and its limit, taken from
 * the environment or the build's default. Every wait registers itself on a stack, and
 * waitBudgetLeftMs counts down to four fifths of the limit. A detached watchdog thread sleeps
 * until fourteen fifteenths of the limit; if the same test is still current then, it prints the
 * test, its waits under way, the last unmet wait and a backtrace of the test's thread, and exits.
 * All shared state is read and written under g_mutex.
 */
#include "support/wait_limits.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kestova::test {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

struct Wait
{
    std::source_location where;
    std::string what;
};

struct RunningTest
{
    std::string name;
    Clock::time_point start;
    Milliseconds limit;
    // Ended, its program is still to end or to start the next test.
    bool ended = false;

    // With a limit of 300000 ms, waits end at 240 s and the watchdog acts at 280 s.
    Clock::time_point waitsEnd() const { return start + limit * 4 / 5; }
    Clock::time_point watchdogEnd() const { return start + limit * 14 / 15; }
};

// Read by the watchdog's thread too. Never destroyed: that thread waits on
// them until the program ends.
std::mutex &g_mutex = *new std::mutex;
std::condition_variable &g_testChanged = *new std::condition_variable;
// Empty until the first test starts; after that it holds the current test, or the last one once it
// has ended.
std::optional<RunningTest> g_test;
// Waits under way, innermost last; WaitUnderWay pushes and pops in scope order.
std::vector<Wait> g_waits;
std::optional<Wait> g_lastUnmet;
bool g_watching = false;
// The thread that started the first test; the watchdog signals it for a backtrace.
pthread_t g_testThread;
std::atomic<bool> g_backtraceWritten = false;

Milliseconds timeLimit()
{
    const char *given = std::getenv(testTimeLimitVariable);
    // A value that is not a number reads as 0, which leaves no time for waits.
    return Milliseconds(given ? std::atoll(given) : testTimeLimitMs);
}

void writeError(const std::string &text)
{
    // stdout is flushed first so that GoogleTest's buffered lines come before this text, which
    // goes straight to the descriptor.
    std::fflush(stdout);
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        // An error ends writing silently; a partial write continues from where it stopped.
        if (n <= 0)
            return;
        written += std::size_t(n);
    }
}

std::string describe(const Wait &wait)
{
    return "the wait at " + std::string(wait.where.file_name()) + ':' +
           std::to_string(wait.where.line()) + (wait.what.empty() ? "" : " (" + wait.what + ')');
}

// Runs on the test's thread, whatever it is stuck in.
void writeBacktrace(int)
{
    void *frames[64];
    // Up to 64 frames are written straight to stderr.
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    g_backtraceWritten = true;
}

// Tells where the test that outlived its watchdog's limit stands, and ends
// the program: ctest would end it soon without a word.
[[noreturn]] void endOverdueTest()
{
    // watch holds g_mutex while calling this, so g_test and g_waits stay consistent while they are
    // read.
    std::string text = "\n[  LIMIT   ] " + g_test->name +
                       (g_test->ended ? " has ended, but its program has not, " : " still runs ") +
                       secondsText((g_test->watchdogEnd() - g_test->start) / Milliseconds(1)) +
                       " after the test's start, near its limit of " +
                       secondsText(g_test->limit.count()) + ".\n";
    if (g_waits.empty())
        text += "No wait of the test's helpers is under way.\n";
    // Innermost wait first, then the waits that enclose it.
    for (auto wait = g_waits.rbegin(); wait != g_waits.rend(); ++wait)
        text += (wait == g_waits.rbegin() ? "Under way: " : "  within ") + describe(*wait) + '\n';
    if (g_lastUnmet)
        text += "The last wait that ended unmet: " + describe(*g_lastUnmet) + '\n';
    text += "Where the test's thread is (addr2line -Cfpe <program> <offset> names the line):\n";
    writeError(text);
    struct sigaction action = {};
    action.sa_handler = writeBacktrace;
    sigaction(SIGUSR2, &action, nullptr);
    pthread_kill(g_testThread, SIGUSR2);
    // The test's thread gets up to 2 s (200 × 10 ms) to run the handler; the program exits either
    // way.
    for (int i = 0; i < 200 && !g_backtraceWritten; ++i)
        std::this_thread::sleep_for(Milliseconds(10));
    writeError("[  FAILED  ] " + std::string(g_test->ended ? "the program of " : "") +
               g_test->name + " (ended by its watchdog)\n");
    ::_exit(1);
}

void watch()
{
    std::unique_lock lock(g_mutex);
    for (;;) {
        if (!g_test) {
            g_testChanged.wait(lock);
            continue;
        }
        const Clock::time_point start = g_test->start;
        // This returns false only when the deadline passes while the same test is still current; a
        // new test's start notifies, and the loop rearms with the new deadline.
        if (!g_testChanged.wait_until(lock, g_test->watchdogEnd(),
                                      [start] { return g_test->start != start; }))
            endOverdueTest();
    }
}

class TestClock : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &info) override
    {
        {
            const std::lock_guard lock(g_mutex);
            g_test = RunningTest{std::string(info.test_suite_name()) + '.' + info.name(),
                                 Clock::now(), timeLimit()};
            g_lastUnmet.reset();
            // Only on the first test: the thread is recorded and the watchdog starts.
            if (!std::exchange(g_watching, true)) {
                g_testThread = pthread_self();
                // Loaded now: the watchdog asks for a backtrace from a signal.
                void *frame;
                backtrace(&frame, 1);
                std::thread(watch).detach();
            }
        }
        // Notified after the lock is released, so the watchdog can take the lock at once.
        g_testChanged.notify_all();
    }

    // The clock runs on: the program's end, after its last test, keeps
    // within that test's limit too.
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const std::lock_guard lock(g_mutex);
        // g_test stays set, so the watchdog keeps timing the program's end too.
        g_test->ended = true;
    }
};

} // namespace

int waitBudgetLeftMs()
{
    const std::lock_guard lock(g_mutex);
    if (!g_test)
        return INT_MAX;
    // The time left turns negative after waitsEnd, and clamping makes it 0.
    const long long left = (g_test->waitsEnd() - Clock::now()) / Milliseconds(1);
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

int waitLimitMs(int requestedMs)
{
    // A request of 120000 ms with 50000 ms left gives 50000 ms.
    return std::min(requestedMs, waitBudgetLeftMs());
}

int giveChildTestTime(QProcessEnvironment &environment, int requestedMs)
{
    const int limit = waitLimitMs(requestedMs);
    environment.insert(QLatin1String(testTimeLimitVariable), QString::number(limit));
    return limit;
}

std::string secondsText(long long milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(milliseconds) / 1000);
    return text;
}

std::string unmetWaitText(long long waitedMs)
{
    std::string text = "not met within " + secondsText(waitedMs);
    if (waitBudgetLeftMs() == 0)
        text += " (the test's time for its waits is spent)";
    return text;
}

WaitUnderWay::WaitUnderWay(const std::source_location &where, std::string what)
    : m_where(where), m_what(std::move(what))
{
    const std::lock_guard lock(g_mutex);
    // The destructor pops the newest entry, so these objects must end in the reverse of the order
    // in which they were made.
    g_waits.push_back({m_where, m_what});
}

WaitUnderWay::~WaitUnderWay()
{
    const std::lock_guard lock(g_mutex);
    g_waits.pop_back();
}

void WaitUnderWay::unmet() const
{
    const std::lock_guard lock(g_mutex);
    g_lastUnmet = Wait{m_where, m_what};
}

void watchEveryTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestClock);
}

} // namespace kestova::test
