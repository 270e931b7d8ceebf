// A talk with a web slide: the presenter gives the slide a profile of its
// own, signs in on the page, presents the deck through its reveal, a card's
// route and the overview, and quits; the next day the sign-in is still there,
// and another deck's profile never sends it. Clearing the shared session
// signs its page and its demo actions out, until the presenter signs in
// again.

#include "e2e_harness.h"
#include "talk_support.h"

#include "app/deck_window.h"
#include "document/deck_package.h"
#include "ui/inspector_rows.h"
#include "inspector/slide_actions_list.h"
#include "inspector/slide_profile_picker.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_hud.h"
#include "stage/decisions_layout.h"
#include "stage/overview_grid.h"
#include "stage/presented_body.h"
#include "support/wait.h"
#include "web/web_page.h"
#include "web/web_pane.h"
#include "web/web_profile_store.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <optional>

using namespace kestova;
using namespace kestova::e2e;

namespace {

SlideLink card(const QString &label, const Slide &target)
{
    return {.id = QUuid::createUuid(),
            .label = label,
            .targetId = target.id.toString(QUuid::WithoutBraces).toUpper()};
}

// The web slide first, then a point revealed line by line, a decision whose
// cards route to the two slides after it.
Deck talkDeck(const QUrl &page)
{
    Slide web = makeSlide(SlideLayout::web, QStringLiteral("Our dashboard"));
    web.url = page;
    Slide points = makeSlide(SlideLayout::regular, QStringLiteral("Three points"));
    points.body = AttributedText(QStringLiteral("First point\nSecond point\nThird point"));
    points.reveal = RevealMode::reveal;
    Slide decision = makeSlide(SlideLayout::decisions, QStringLiteral("Where next?"));
    const Slide wrapUp = makeSlide(SlideLayout::regular, QStringLiteral("Wrap-up"));
    const Slide deepDive = makeSlide(SlideLayout::regular, QStringLiteral("Deep dive"));
    decision.links = {card(QStringLiteral("Wrap up"), wrapUp),
                      card(QStringLiteral("Go deeper"), deepDive)};
    Deck deck;
    deck.id = QUuid::createUuid();
    deck.slides = {web, points, decision, wrapUp, deepDive};
    return deck;
}

// Another deck with a profile of its own, on the same site.
Deck secondDeck(const QUrl &page)
{
    Deck deck;
    deck.id = QUuid::createUuid();
    deck.browserProfiles = {{QUuid::createUuid(), QStringLiteral("Guest")}};
    Slide web = makeSlide(SlideLayout::web, QStringLiteral("The same site"));
    web.url = page;
    web.browserProfileId = deck.browserProfiles.first().id;
    deck.slides = {web};
    return deck;
}

QString counter(DeckWindow *window)
{
    PresenterHud *shown = hud(window);
    return shown ? shown->counterLabel()->text() : QString();
}

// How many of the first `steps` steps of the presented body are wholly
// shown.
int shownSteps(DeckWindow *window, int steps)
{
    for (PresentedBody *body : window->findChildren<PresentedBody *>()) {
        if (!body->isVisible())
            continue;
        int shown = 0;
        for (int step = 0; step < steps; ++step)
            shown += body->stepOpacity(step) == 1.0 ? 1 : 0;
        return shown;
    }
    return -1;
}

PresentedCard *presentedCard(DeckWindow *window, const QString &label)
{
    for (PresentedCard *card : window->findChildren<PresentedCard *>()) {
        if (card->isVisible() && card->labelText() == label)
            return card;
    }
    return nullptr;
}

OverviewGrid *overview(DeckWindow *window)
{
    for (OverviewGrid *grid : window->findChildren<OverviewGrid *>()) {
        if (grid->isVisible())
            return grid;
    }
    return nullptr;
}

// A web slide of the shared session whose actions sign in by request and ask
// who is signed in.
Deck sharedSessionDeck(const QUrl &page, const QUrl &signIn, const QUrl &whoAmI)
{
    Slide web = makeSlide(SlideLayout::web, QStringLiteral("Shared sign-in"));
    web.url = page;
    SlideAction byRequest;
    byRequest.id = QUuid::createUuid();
    byRequest.name = QStringLiteral("Sign in by request");
    byRequest.request.method = QStringLiteral("POST");
    byRequest.request.urlString = signIn.toString();
    SlideAction check;
    check.id = QUuid::createUuid();
    check.name = QStringLiteral("Who is this");
    check.request.urlString = whoAmI.toString();
    check.request.useProfileCookies = true;
    web.actions = {byRequest, check};
    Deck deck;
    deck.id = QUuid::createUuid();
    deck.slides = {web};
    return deck;
}

// Runs the action with the inspector's run button and gives the outcome of
// the run that click started. The runner's reports are heard from the click
// on: a request to the local server can end while the click is still being
// handled, before the run could be seen running.
ActionRunner::RunState runFromInspector(const QString &name)
{
    using Kind = ActionRunner::RunState::Kind;
    auto *actions = waitForVisible<SlideActionsList>();
    if (!actions)
        return {};
    for (SlideActionsList::Row *row : actions->rows()) {
        if (row->action().name != name)
            continue;
        const QUuid id = row->action().id;
        ActionRunner *runner = actions->runner();
        bool started = false;
        std::optional<ActionRunner::RunState> outcome;
        const QMetaObject::Connection hearing = QObject::connect(
            runner, &ActionRunner::stateChanged, actions, [&](const QUuid &changed) {
                if (changed != id || outcome)
                    return;
                const ActionRunner::RunState state = runner->state(id);
                if (state.kind == Kind::running)
                    started = true;
                else if (started)
                    outcome = state;
            });
        click(row->runButton());
        EXPECT_TRUE(test::runUntil([&] { return outcome.has_value(); }, waitMilliseconds))
            << (started ? "no outcome of " : "the click did not start ") << name.toStdString();
        QObject::disconnect(hearing);
        return outcome.value_or(ActionRunner::RunState{});
    }
    ADD_FAILURE() << "no action " << name.toStdString();
    return {};
}

} // namespace

// arguments: the talk's package.
KESTOVA_E2E_SESSION(WebTalk_signInAndPresent)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Talk"));
    ASSERT_TRUE(window);

    // A profile of the slide's own, made in the inspector.
    auto *picker = waitForVisible<SlideProfilePicker>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->choiceTitle(), QStringLiteral("Shared"));
    click(picker->button());
    KESTOVA_WAIT_TRUE(picker->newProfileButton() && picker->newProfileButton()->isVisible(),
                      waitMilliseconds);
    click(picker->newProfileButton());
    KESTOVA_WAIT_EQ(picker->choiceTitle(), QStringLiteral("Profile 1"), waitMilliseconds);

    // The page, now in that profile, signs its visitor in.
    ASSERT_TRUE(signIn(window));

    present(window);
    EXPECT_EQ(counter(window), QStringLiteral("1 / 5"));
    ASSERT_TRUE(waitForPage(window, QStringLiteral("Signed in")));

    // The points come one by one, then the decision.
    press(window, Qt::Key_Right);
    KESTOVA_WAIT_EQ(counter(window), QStringLiteral("2 / 5"), waitMilliseconds);
    KESTOVA_WAIT_EQ(shownSteps(window, 3), 1, waitMilliseconds);
    press(window, Qt::Key_Right);
    KESTOVA_WAIT_EQ(shownSteps(window, 3), 2, waitMilliseconds);
    press(window, Qt::Key_Right);
    KESTOVA_WAIT_EQ(shownSteps(window, 3), 3, waitMilliseconds);
    press(window, Qt::Key_Right);
    KESTOVA_WAIT_EQ(counter(window), QStringLiteral("3 / 5"), waitMilliseconds);

    // A card follows its route, and going back returns to the decision.
    PresentedCard *deeper = nullptr;
    KESTOVA_WAIT_TRUE(deeper = presentedCard(window, QStringLiteral("Go deeper")),
                      waitMilliseconds);
    click(deeper);
    KESTOVA_WAIT_EQ(counter(window), QStringLiteral("5 / 5"), waitMilliseconds);
    press(window, Qt::Key_Left);
    KESTOVA_WAIT_EQ(counter(window), QStringLiteral("3 / 5"), waitMilliseconds);

    // The overview takes the presenter back to the start.
    press(window, Qt::Key_Escape);
    OverviewGrid *grid = nullptr;
    KESTOVA_WAIT_TRUE(grid = overview(window), waitMilliseconds);
    click(grid->viewport(), grid->cardRect(0).center());
    KESTOVA_WAIT_TRUE(!overview(window), waitMilliseconds);
    KESTOVA_WAIT_EQ(counter(window), QStringLiteral("1 / 5"), waitMilliseconds);
    ASSERT_TRUE(waitForPage(window, QStringLiteral("Signed in")));

    // Leaving the presentation brings the editor back; the new profile is
    // saved on the way out.
    press(window, Qt::Key_E, Qt::ControlModifier);
    KESTOVA_WAIT_TRUE(!window->isFullScreen() && window->state()->editorOpen(), waitMilliseconds);
    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Quit")}));
    QMessageBox *save = waitForAlert(QStringLiteral("Do you want to save the changes"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(clickButton(save, QStringLiteral("Save")));
    ASSERT_TRUE(program.waitForEnd());
}

// arguments: the talk's package, the second deck's package.
KESTOVA_E2E_SESSION(WebTalk_presentAgain)
{
    RunningProgram program({arguments.at(0), arguments.at(1)});
    DeckWindow *talk = program.waitForWindow(QStringLiteral("Talk"));
    DeckWindow *second = program.waitForWindow(QStringLiteral("Second"));
    ASSERT_TRUE(talk && second);

    // The other deck's profile has never signed in.
    ASSERT_TRUE(waitForPage(second, QStringLiteral("Sign in")));

    present(talk);
    ASSERT_TRUE(waitForPage(talk, QStringLiteral("Signed in")));
    press(talk, Qt::Key_E, Qt::ControlModifier);
    KESTOVA_WAIT_TRUE(talk->state()->editorOpen(), waitMilliseconds);
    ASSERT_TRUE(program.quit(talk));
}

TEST_F(EndToEndTest, WebTalkKeepsItsSignInAcrossRuns)
{
    serveSite(server());
    const QString talk = writeDeck(documents(), QStringLiteral("Talk"),
                                   talkDeck(server().url(QStringLiteral("/account?deck=talk"))));
    const QString second =
        writeDeck(documents(), QStringLiteral("Second"),
                  secondDeck(server().url(QStringLiteral("/account?deck=second"))));

    ASSERT_TRUE(runSession("WebTalk_signInAndPresent", {talk}));

    // The saved deck keeps the new profile on its web slide.
    const auto saved = readPackage(talk);
    ASSERT_TRUE(std::holds_alternative<OpenedPackage>(saved));
    const Deck &deck = std::get<OpenedPackage>(saved).deck;
    ASSERT_EQ(deck.browserProfiles.size(), 1);
    EXPECT_EQ(deck.slides.first().browserProfileId, deck.browserProfiles.first().id);

    // Signed in once, from a page without the cookie; every later visit of
    // the page sent it.
    const auto signIns = requestsTo(server(), "/signin");
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns.first().method, "POST");
    EXPECT_FALSE(sentSessionCookie(signIns.first()));
    qsizetype signedInAt = 0;
    while (server().requests().at(signedInAt).target != "/signin")
        ++signedInAt;
    const auto afterSignIn = requestsTo(server(), "/account", signedInAt);
    ASSERT_FALSE(afterSignIn.isEmpty());
    for (const auto &request : afterSignIn)
        EXPECT_TRUE(sentSessionCookie(request)) << request.target.toStdString();

    const qsizetype secondRunFrom = server().requests().size();
    ASSERT_TRUE(runSession("WebTalk_presentAgain", {talk, second}));

    qsizetype talkVisits = 0;
    qsizetype secondVisits = 0;
    for (const auto &request : requestsTo(server(), "/account", secondRunFrom)) {
        if (request.target.endsWith("deck=talk")) {
            ++talkVisits;
            EXPECT_TRUE(sentSessionCookie(request)) << "the talk's page went without its sign-in";
        } else {
            ++secondVisits;
            EXPECT_TRUE(request.header("Cookie").isEmpty())
                << request.target.toStdString() << " sent "
                << request.header("Cookie").toStdString();
        }
    }
    EXPECT_GT(talkVisits, 0);
    EXPECT_GT(secondVisits, 0);
}

// arguments: the deck's package.
KESTOVA_E2E_SESSION(WebTalk_clearTheSharedSession)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Cleared"));
    ASSERT_TRUE(window);

    // Signed in on the page, and by a request whose answer the actions keep.
    ASSERT_TRUE(signIn(window));
    EXPECT_EQ(runFromInspector(QStringLiteral("Sign in by request")).kind,
              ActionRunner::RunState::Kind::success);
    const ActionRunner::RunState signedIn = runFromInspector(QStringLiteral("Who is this"));
    EXPECT_EQ(signedIn.kind, ActionRunner::RunState::Kind::success);
    EXPECT_TRUE(signedIn.text.endsWith(u"\nsigned in")) << signedIn.text.toStdString();

    // Ctrl+K signs out everywhere: the page, reset, asks to sign in, and the
    // action is turned away.
    press(window, Qt::Key_K, Qt::ControlModifier);
    press(window, Qt::Key_R, Qt::ControlModifier);
    WebPane *reset = waitForPage(window, QStringLiteral("Sign in"));
    ASSERT_TRUE(reset);
    // The page on screen now keeps its data where the session's later pages
    // find it, not in the storage given up.
    EXPECT_EQ(reset->page()->profile(), WebProfileStore::shared().profile(std::nullopt));
    const ActionRunner::RunState signedOut = runFromInspector(QStringLiteral("Who is this"));
    EXPECT_EQ(signedOut.kind, ActionRunner::RunState::Kind::failure);
    EXPECT_TRUE(signedOut.text.startsWith(u"HTTP 401")) << signedOut.text.toStdString();

    // Signing in again on the page on screen signs the actions in too.
    ASSERT_TRUE(signIn(window));
    EXPECT_EQ(runFromInspector(QStringLiteral("Who is this")).kind,
              ActionRunner::RunState::Kind::success);
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, ClearingTheSharedSessionSignsOutEverywhere)
{
    serveSite(server());
    const QString deck =
        writeDeck(documents(), QStringLiteral("Cleared"),
                  sharedSessionDeck(server().url(QStringLiteral("/account?deck=shared")),
                                    server().url(QStringLiteral("/signin")),
                                    server().url(QStringLiteral("/whoami"))));
    ASSERT_TRUE(runSession("WebTalk_clearTheSharedSession", {deck}));

    const auto asked = requestsTo(server(), "/whoami");
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(sentSessionCookie(asked.at(0)));
    EXPECT_EQ(asked.at(1).header("Cookie"), QByteArray());
    EXPECT_TRUE(sentSessionCookie(asked.at(2)));
}
