// A long run of the application presenting a deck whose live web slide
// carries three automatic actions repeating every 0.25 s, all against a
// local HTTP server of its own, the slides stepped every 2 s with the Right
// key. Every 10 s it samples its resident memory and counts the web engine's
// helper processes. At the end it checks that the memory stayed within
// ±10 % of the sample at one minute, that no more page renderers ran later
// than in the first minute, and that the server saw the actions' requests
// on their schedule and at no other time.
//
//   kestova_soak SECONDS
//
// It exits with 0 when every check holds.
#include "actions/action_trust.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "document/deck_package.h"
#include "presentation/presentation_state.h"
#include "support/local_http_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "bench_environment.h"
#include "bench_web_pages.h"
#include "process_memory.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace kestova;

namespace {

constexpr int stepMilliseconds = 2000;
constexpr int sampleMilliseconds = 10'000;
constexpr double repeatSeconds = 0.25;
constexpr int actionCount = 3;
constexpr qint64 webSlide = 1;
// An action's request still under way when its slide goes may arrive this
// long after.
constexpr qint64 straggleMilliseconds = 200;

QByteArray actionPath(int action)
{
    return "/action" + QByteArray::number(action);
}

// Four slides, the second a live page with the actions; the last routes
// back home, so that the Right key goes round and round.
Deck soakDeck(const test::LocalHttpServer &server)
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Soak");
    deck.slides.clear();
    for (const SlideLayout layout :
         {SlideLayout::regular, SlideLayout::web, SlideLayout::callout, SlideLayout::regular}) {
        Slide slide = newSlide(layout);
        slide.title = QStringLiteral("Slide %1").arg(deck.slides.size() + 1);
        deck.slides.append(slide);
    }
    Slide &web = deck.slides[webSlide];
    web.url = server.url(QStringLiteral("/page"));
    for (int action = 1; action <= actionCount; ++action) {
        SlideAction run = newSlideAction(web.actions);
        run.name = QStringLiteral("Poll %1").arg(action);
        run.request.method = QStringLiteral("GET");
        run.request.urlString = server.url(QString::fromLatin1(actionPath(action))).toString();
        run.autoRun = true;
        run.repeats = true;
        run.repeatIntervalSeconds = repeatSeconds;
        run.repeatMaxRuns = 0;
        web.actions.append(run);
    }
    deck.slides.last().nextSlideAction = QStringLiteral("home");
    return deck;
}

struct Sample
{
    double seconds = 0;
    double residentMiB = 0;
    qsizetype helpers = 0;
    qsizetype renderers = 0;
};

// One stay on the web slide: how long it lasted and the requests each action
// sent in it.
struct Visit
{
    double seconds = 0;
    std::array<int, actionCount> requests{};
};

class Soak : public QObject
{
public:
    Soak(test::LocalHttpServer &server, DeckWindow *window, qint64 durationMilliseconds)
        : m_server(server), m_window(window), m_duration(durationMilliseconds)
    {
        m_clock.start();
        connect(&server, &test::LocalHttpServer::requestReceived, this,
                [this](const test::LocalHttpServer::Request &request) { note(request); });
        connect(window->state(), &PresentationState::currentChanged, this, &Soak::slideChanged);
        connect(&m_step, &QTimer::timeout, this, &Soak::step);
        connect(&m_sample, &QTimer::timeout, this, &Soak::sample);
        m_step.start(stepMilliseconds);
        m_sample.start(sampleMilliseconds);
        sample();
        slideChanged();
    }

    bool report() const;

private:
    void step()
    {
        if (m_clock.elapsed() >= m_duration) {
            m_step.stop();
            m_sample.stop();
            QCoreApplication::quit();
            return;
        }
        // The presenter's key, to the slide that has the focus.
        QTest::keyClick(m_window->stage(), Qt::Key_Right);
    }

    void sample()
    {
        const pid_t self = getpid();
        Sample sample;
        sample.seconds = double(m_clock.elapsed()) / 1000;
        sample.residentMiB = double(residentKibibytes(self)) / 1024;
        const WebEngineProcesses helpers = webEngineProcesses(self);
        sample.helpers = helpers.all;
        sample.renderers = helpers.renderers;
        m_samples.append(sample);
        // Counted as they come; the server need not keep them.
        m_server.forgetRequests();
        std::printf("%7.0f s  %7.1f MiB  %2lld web engine processes, %2lld renderers, "
                    "%6lld requests\n",
                    sample.seconds, sample.residentMiB, qlonglong(sample.helpers),
                    qlonglong(sample.renderers), qlonglong(m_requests));
        std::fflush(stdout);
    }

    void slideChanged()
    {
        const bool onWeb = m_window->state()->current() == webSlide;
        if (onWeb == m_onWeb)
            return;
        m_onWeb = onWeb;
        if (onWeb) {
            m_visits.append(Visit{});
            m_visitClock.start();
        } else {
            m_visits.last().seconds = double(m_visitClock.elapsed()) / 1000;
            m_left.start();
        }
    }

    void note(const test::LocalHttpServer::Request &request)
    {
        ++m_requests;
        const QByteArray path = request.target.split('?').value(0);
        for (int action = 1; action <= actionCount; ++action) {
            if (path != actionPath(action))
                continue;
            if (m_onWeb || (m_left.isValid() && m_left.elapsed() < straggleMilliseconds))
                ++m_visits.last().requests[std::size_t(action - 1)];
            else
                ++m_strays;
        }
    }

    test::LocalHttpServer &m_server;
    QPointer<DeckWindow> m_window;
    qint64 m_duration;
    QElapsedTimer m_clock;
    QElapsedTimer m_visitClock;
    QElapsedTimer m_left;
    QTimer m_step;
    QTimer m_sample;
    bool m_onWeb = false;
    QList<Sample> m_samples;
    QList<Visit> m_visits;
    int m_strays = 0;
    qint64 m_requests = 0;
};

bool Soak::report() const
{
    bool passed = true;
    QList<double> memory;
    for (const Sample &sample : m_samples)
        memory.append(sample.residentMiB);
    std::sort(memory.begin(), memory.end());
    std::printf("\nresident memory: first %.1f MiB, median %.1f MiB, last %.1f MiB\n",
                m_samples.first().residentMiB, memory[memory.size() / 2],
                m_samples.last().residentMiB);

    // The first sample at one minute or later is the reference.
    const auto reference = std::find_if(m_samples.begin(), m_samples.end(),
                                        [](const Sample &sample) { return sample.seconds >= 59; });
    if (reference != m_samples.end()) {
        double lowest = reference->residentMiB;
        double highest = reference->residentMiB;
        qsizetype firstMinuteRenderers = 0;
        qsizetype laterRenderers = 0;
        for (auto it = m_samples.begin(); it != m_samples.end(); ++it) {
            if (it < reference) {
                firstMinuteRenderers = std::max(firstMinuteRenderers, it->renderers);
                continue;
            }
            lowest = std::min(lowest, it->residentMiB);
            highest = std::max(highest, it->residentMiB);
            laterRenderers = std::max(laterRenderers, it->renderers);
        }
        const bool steady =
            lowest >= reference->residentMiB * 0.9 && highest <= reference->residentMiB * 1.1;
        std::printf("after the first minute: %.1f … %.1f MiB against %.1f MiB at %.0f s: %s\n",
                    lowest, highest, reference->residentMiB, reference->seconds,
                    steady ? "within ±10 %" : "OUTSIDE ±10 %");
        const bool noLeak = laterRenderers <= firstMinuteRenderers;
        std::printf("renderers: at most %lld in the first minute, at most %lld later: %s\n",
                    qlonglong(firstMinuteRenderers), qlonglong(laterRenderers),
                    noLeak ? "no leak" : "MORE LATER");
        passed = passed && steady && noLeak;
    } else {
        std::printf("shorter than a minute: no memory or renderer check\n");
    }

    // Each run waits 0.25 s after the previous one has finished: in a stay
    // of d seconds an action runs at most floor(d / 0.25) + 1 times, and
    // with replies of up to 50 ms at least floor(d / 0.3) times.
    int offSchedule = 0;
    int requests = 0;
    int expectedMost = 0;
    for (const Visit &visit : m_visits) {
        if (visit.seconds <= 0)
            continue; // still under way
        const int most = int(std::floor(visit.seconds / repeatSeconds)) + 1;
        const int least = int(std::floor(visit.seconds / (repeatSeconds + 0.05)));
        for (const int count : visit.requests) {
            requests += count;
            expectedMost += most;
            offSchedule += count < least || count > most ? 1 : 0;
        }
    }
    const bool onSchedule = offSchedule == 0 && m_strays == 0 && !m_visits.isEmpty();
    std::printf("action requests: %d in %lld stays on the web slide (schedule allows at most "
                "%d), %d action runs off schedule, %d sent while another slide showed: %s\n",
                requests, qlonglong(m_visits.size()), expectedMost, offSchedule, m_strays,
                onSchedule ? "on schedule" : "OFF SCHEDULE");
    return passed && onSchedule;
}

} // namespace

int main(int argc, char **argv)
{
    const QTemporaryDir home;
    useOwnFolders(home);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
    bool number = false;
    const double seconds = argc == 2 ? QString::fromLocal8Bit(argv[1]).toDouble(&number) : 0;
    if (!number || seconds <= 0) {
        std::fprintf(stderr, "usage: kestova_soak SECONDS\n");
        return 2;
    }

    test::LocalHttpServer server;
    server.setRoute("/page", redPage, "text/html");
    for (int action = 1; action <= actionCount; ++action)
        server.setRoute(actionPath(action), "ok", "text/plain");
    const Deck deck = soakDeck(server);
    const QString package = home.filePath(QStringLiteral("Soak.kestova"));
    if (std::holds_alternative<PackageError>(writePackage(deck, package, nullptr))) {
        std::fprintf(stderr, "could not write the deck\n");
        return 2;
    }
    // Trusted ahead, as a presenter who allowed them before.
    QSettings settings;
    ActionTrust::rememberTrusted(ActionTrust::deckFingerprints(deck), settings);

    KestovaApplication kestova(&settings);
    std::unique_ptr<Soak> soak;
    QObject::connect(&kestova, &KestovaApplication::windowOpened, [&](DeckWindow *window) {
        QTimer::singleShot(1000, window, [&, window] {
            QApplication::setActiveWindow(window);
            // The Present command, by its keys.
            QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
            QTimer::singleShot(500, window, [&, window] {
                soak = std::make_unique<Soak>(server, window, qint64(seconds * 1000));
            });
        });
    });
    kestova.start({package});
    app.exec();
    const bool passed = soak && soak->report();
    soak.reset();
    return passed ? 0 : 1;
}
