// Demo actions of a deck someone else wrote: the program asks before any of
// them runs, runs none when the presenter declines, and once allowed runs
// them from the presenter panel and on their own schedule while presenting,
// signed in with the slide's profile and never with another's.

#include "e2e_harness.h"
#include "talk_support.h"

#include "actions/action_trust.h"
#include "app/deck_window.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_hud.h"
#include "presentation/presenter_panel.h"
#include "support/wait.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::e2e;

namespace {

const QString trustQuestion = QStringLiteral("Allow this deck's demo actions?");

SlideAction request(const QString &name, const QUrl &url)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = name;
    action.request.urlString = url.toString();
    action.request.useProfileCookies = true;
    return action;
}

// A script in the slide's page that posts to `path` and gives back the answer.
SlideAction script(const QString &name, const QString &path)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = name;
    action.kindCase = SlideActionKindCase::pageScript;
    action.script = QStringLiteral("const answer = await fetch('%1', {method: 'POST'});\n"
                                   "if (!answer.ok) throw new Error('HTTP ' + answer.status);\n"
                                   "return await answer.text();")
                        .arg(path);
    return action;
}

SlideAction repeated(SlideAction action, qint64 runs)
{
    action.autoRun = true;
    action.repeats = true;
    action.repeatIntervalSeconds = 0.25;
    action.repeatMaxRuns = runs;
    return action;
}

// The cookie that the token endpoint sets for whoever calls it.
constexpr char tokenCookie[] = "demo-token=abc";

// Two web slides of one profile on the site: the first with actions to run
// by hand, the second with actions that run by themselves, a set number of
// times; then a web slide of a second profile, not signed in, with an action
// to run by hand and a script that signs in through the page's form.
Deck demoDeck(const test::LocalHttpServer &server)
{
    Deck deck;
    deck.id = QUuid::createUuid();
    deck.browserProfiles = {{QUuid::createUuid(), QStringLiteral("Demo")},
                            {QUuid::createUuid(), QStringLiteral("Guest")}};
    Slide manual = makeSlide(SlideLayout::web, QStringLiteral("By hand"));
    manual.url = server.url(QStringLiteral("/account?slide=manual"));
    manual.browserProfileId = deck.browserProfiles.first().id;
    manual.actions = {
        request(QStringLiteral("Get token"), server.url(QStringLiteral("/token"))),
        request(QStringLiteral("Check sign-in"), server.url(QStringLiteral("/whoami"))),
        script(QStringLiteral("Mark page"), QStringLiteral("/mark"))};
    Slide automatic = makeSlide(SlideLayout::web, QStringLiteral("By themselves"));
    automatic.url = server.url(QStringLiteral("/account?slide=automatic"));
    automatic.browserProfileId = deck.browserProfiles.first().id;
    automatic.actions = {
        repeated(request(QStringLiteral("Poll sign-in"), server.url(QStringLiteral("/poll"))), 3),
        repeated(script(QStringLiteral("Count on page"), QStringLiteral("/count")), 2)};
    Slide guest = makeSlide(SlideLayout::web, QStringLiteral("Another profile"));
    guest.url = server.url(QStringLiteral("/account?slide=guest"));
    guest.browserProfileId = deck.browserProfiles.last().id;
    SlideAction signInHere;
    signInHere.id = QUuid::createUuid();
    signInHere.name = QStringLiteral("Sign in here");
    signInHere.kindCase = SlideActionKindCase::pageScript;
    signInHere.script = QStringLiteral("document.querySelector('button').click()");
    guest.actions = {request(QStringLiteral("Who is this"), server.url(QStringLiteral("/whoami"))),
                     signInHere};
    deck.slides = {manual, automatic, guest};
    return deck;
}

PresenterPanel *showPanel(DeckWindow *window)
{
    press(window, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    return waitForVisible<PresenterPanel>();
}

ActionChip *chip(PresenterPanel *panel, const QString &name)
{
    for (ActionChip *chip : panel->actionGrid()->chips()) {
        if (chip->isVisible() && chip->displayName() == name)
            return chip;
    }
    return nullptr;
}

using Kind = ActionRunner::RunState::Kind;

// The chip's state once it is not running, or idle when there is no chip.
ActionRunner::RunState settled(PresenterPanel *panel, const QString &name)
{
    ActionChip *shown = chip(panel, name);
    return shown ? shown->runState() : ActionRunner::RunState{};
}

// Runs the action from its chip and gives the outcome the chip shows.
ActionRunner::RunState runFromPanel(PresenterPanel *panel, const QString &name)
{
    click(chip(panel, name));
    const auto ended = [&] {
        const Kind kind = settled(panel, name).kind;
        return kind == Kind::success || kind == Kind::failure;
    };
    EXPECT_TRUE(test::runUntil(ended, waitMilliseconds)) << name.toStdString();
    return settled(panel, name);
}

void leaveAndQuit(RunningProgram &program, DeckWindow *window)
{
    press(window, Qt::Key_E, Qt::ControlModifier);
    KESTOVA_WAIT_TRUE(window->state()->editorOpen(), waitMilliseconds);
    ASSERT_TRUE(program.quit(window));
}

} // namespace

// arguments: the demo deck's package.
KESTOVA_E2E_SESSION(DemoActions_decline)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(signIn(window));

    // Presenting asks about every action of the deck, naming each.
    present(window);
    QMessageBox *question = waitForAlert(trustQuestion);
    ASSERT_TRUE(question);
    for (const Slide &slide : window->document()->deck().slides) {
        for (const SlideAction &action : slide.actions)
            EXPECT_TRUE(question->informativeText().contains(ActionTrust::summary(action, slide)))
                << action.name.toStdString();
    }
    ASSERT_TRUE(clickButton(question, QStringLiteral("Present Without Them")));

    // A click on an action asks again; declining again runs nothing.
    PresenterPanel *panel = showPanel(window);
    ASSERT_TRUE(panel);
    KESTOVA_WAIT_TRUE(chip(panel, QStringLiteral("Check sign-in")), waitMilliseconds);
    click(chip(panel, QStringLiteral("Check sign-in")));
    question = waitForAlert(trustQuestion);
    ASSERT_TRUE(question);
    ASSERT_TRUE(clickButton(question, QStringLiteral("Present Without Them")));

    // The automatic actions stay still on their slide.
    press(window, Qt::Key_Right);
    KESTOVA_WAIT_EQ(hud(window)->autoRunBadge()->count(), 2, waitMilliseconds);
    ASSERT_TRUE(waitForPage(window, QStringLiteral("Signed in")));
    KESTOVA_WAIT_TRUE(chip(panel, QStringLiteral("Poll sign-in")), waitMilliseconds);
    EXPECT_EQ(window->state()->autoRun().pendingTaskCount(), 0);
    for (ActionChip *shown : panel->actionGrid()->chips())
        EXPECT_EQ(shown->runState().kind, Kind::idle) << shown->displayName().toStdString();
    leaveAndQuit(program, window);
}

// arguments: the demo deck's package.
KESTOVA_E2E_SESSION(DemoActions_allow)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Demo"));
    ASSERT_TRUE(window);

    present(window);
    QMessageBox *question = waitForAlert(trustQuestion);
    ASSERT_TRUE(question);
    ASSERT_TRUE(clickButton(question, QStringLiteral("Allow")));

    // Still signed in from the day before, the actions run from the panel.
    ASSERT_TRUE(waitForPage(window, QStringLiteral("Signed in")));
    PresenterPanel *panel = showPanel(window);
    ASSERT_TRUE(panel);
    KESTOVA_WAIT_TRUE(chip(panel, QStringLiteral("Get token")), waitMilliseconds);
    EXPECT_EQ(runFromPanel(panel, QStringLiteral("Get token")).kind, Kind::success);
    const auto signedIn = runFromPanel(panel, QStringLiteral("Check sign-in"));
    EXPECT_EQ(signedIn.kind, Kind::success);
    EXPECT_TRUE(signedIn.text.endsWith(u"\nsigned in"));
    EXPECT_EQ(runFromPanel(panel, QStringLiteral("Mark page")),
              ActionRunner::RunState::success(QStringLiteral("mark 1")));

    // On the next slide the automatic actions run their set number of times.
    press(window, Qt::Key_Right);
    KESTOVA_WAIT_EQ(hud(window)->autoRunBadge()->count(), 2, waitMilliseconds);
    KESTOVA_WAIT_EQ(hud(window)->autoRunBadge()->countText(), QStringLiteral("2"),
                    waitMilliseconds);
    KESTOVA_WAIT_EQ(settled(panel, QStringLiteral("Count on page")),
                    ActionRunner::RunState::success(QStringLiteral("count 2")), waitMilliseconds);
    KESTOVA_WAIT_TRUE(settled(panel, QStringLiteral("Poll sign-in")).text.endsWith(u"\npoll 3"),
                      waitMilliseconds);
    KESTOVA_WAIT_EQ(window->state()->autoRun().pendingTaskCount(), 0, waitMilliseconds);
    EXPECT_EQ(settled(panel, QStringLiteral("Poll sign-in")).kind, Kind::success);

    // The other profile's slide is not signed in, and what the first
    // profile's server set stays with that profile. Its script signs in
    // through the page's form, which leaves the page, and counts as done.
    press(window, Qt::Key_Right);
    ASSERT_TRUE(waitForPage(window, QStringLiteral("Sign in")));
    KESTOVA_WAIT_TRUE(chip(panel, QStringLiteral("Who is this")), waitMilliseconds);
    const auto signedOut = runFromPanel(panel, QStringLiteral("Who is this"));
    EXPECT_EQ(signedOut.kind, Kind::failure);
    EXPECT_TRUE(signedOut.text.endsWith(u"\nsigned out"));
    EXPECT_EQ(runFromPanel(panel, QStringLiteral("Sign in here")),
              ActionRunner::RunState::success(QStringLiteral("Done")));
    ASSERT_TRUE(waitForPage(window, QStringLiteral("Signed in")));
    leaveAndQuit(program, window);
}

TEST_F(EndToEndTest, DemoActionsRunOnlyOnceAllowed)
{
    const QList<QByteArray> actionPaths{"/token", "/whoami", "/mark", "/poll", "/count"};
    serveSite(server(), {"/mark", "/poll", "/count"});
    server().setRoute("/token",
                      test::LocalHttpServer::Response{
                          .headers = {{"Content-Type", "text/plain"},
                                      {"Set-Cookie", QByteArray(tokenCookie) + "; Path=/"}},
                          .body = "token"});
    const QString deck = writeDeck(documents(), QStringLiteral("Demo"), demoDeck(server()));

    ASSERT_TRUE(runSession("DemoActions_decline", {deck}));
    for (const QByteArray &path : actionPaths)
        EXPECT_TRUE(requestsTo(server(), path).isEmpty()) << path.toStdString();

    const qsizetype allowedFrom = server().requests().size();
    ASSERT_TRUE(runSession("DemoActions_allow", {deck}));
    // No new sign-in: the profile kept it. The one sign-in is the other
    // profile's script.
    const auto signIns = requestsTo(server(), "/signin", allowedFrom);
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_TRUE(signIns.first().header("Referer").contains("slide=guest"));
    // Each action of the first profile ran exactly as often as it was asked
    // to, signed in.
    const QList<std::pair<QByteArray, qsizetype>> expected{
        {"/token", 1}, {"/mark", 1}, {"/poll", 3}, {"/count", 2}};
    for (const auto &[path, runs] : expected) {
        const auto requests = requestsTo(server(), path, allowedFrom);
        EXPECT_EQ(requests.size(), runs) << path.toStdString();
        for (const auto &request : requests)
            EXPECT_TRUE(sentSessionCookie(request)) << path.toStdString();
    }
    // The token set for the first profile went with its later requests, and
    // nothing of it with the other profile's.
    const auto polls = requestsTo(server(), "/poll", allowedFrom);
    for (const auto &poll : polls)
        EXPECT_TRUE(poll.header("Cookie").contains(tokenCookie));
    const auto whoami = requestsTo(server(), "/whoami", allowedFrom);
    ASSERT_EQ(whoami.size(), 2);
    EXPECT_TRUE(sentSessionCookie(whoami.at(0)));
    EXPECT_TRUE(whoami.at(0).header("Cookie").contains(tokenCookie));
    EXPECT_EQ(whoami.at(1).header("Cookie"), QByteArray());
    for (const auto &page : requestsTo(server(), "/account", allowedFrom)) {
        if (page.target.contains("slide=guest")) {
            EXPECT_FALSE(page.header("Cookie").contains(tokenCookie));
        }
    }
}
