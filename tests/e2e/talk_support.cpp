/*
 * Helpers for end-to-end tests of web slides. serveSite puts routes on a local HTTP server that
 * act out a form-and-cookie sign-in, and the request helpers read back what the server recorded.
 * The deck helpers run in the test process and write packages to disk. The window helpers run in a
 * session's process: they find visible panes and the HUD by walking the window's children, and
 * they poll with QTest::qWaitFor up to waitMilliseconds. signIn builds on waitForPage.
 */
#include "talk_support.h"

#include "e2e_harness.h"

#include "app/deck_window.h"
#include "document/deck_package.h"
#include "presentation/presenter_hud.h"
#include "support/wait.h"
#include "web/web_page.h"
#include "web/web_pane.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWebEngineView>

#include <memory>

namespace kestova::e2e {

using Request = test::LocalHttpServer::Request;
using Response = test::LocalHttpServer::Response;

namespace {

// Sets only headers and body; the status stays at Response's default.
Response html(const QByteArray &body)
{
    return {.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = body};
}

Response text(int status, const QByteArray &body)
{
    return {.status = status, .headers = {{"Content-Type", "text/plain"}}, .body = body};
}

// The button is fixed over the whole viewport, so a click anywhere in the view's content presses
// it; signIn depends on this and picks no position.
const QByteArray signInPage = R"(<!doctype html>
<html><head><title>Sign in</title></head>
<body style="margin:0">
<form method="post" action="/signin">
<input type="hidden" name="user" value="presenter">
<button type="submit" style="position:fixed;inset:0;width:100%;height:100%;font-size:48px">
Sign in</button>
</form>
</body></html>
)";

const QByteArray signedInPage = R"(<!doctype html>
<html><head><title>Signed in</title></head>
<body><h1>Welcome back, presenter</h1></body></html>
)";

// How long a click on the page may take to start its navigation before it
// counts as lost (a page not yet taking input) and is made again.
constexpr int clickAnswerMilliseconds = 2000;

// Needs both visibility and an exact title, so a hidden pane, or one whose page has not loaded its
// title yet, is passed over.
WebPane *visiblePane(DeckWindow *window, const QString &title)
{
    for (WebPane *pane : window->findChildren<WebPane *>()) {
        if (pane->isVisible() && pane->view() && pane->view()->title() == title)
            return pane;
    }
    return nullptr;
}

} // namespace

void serveSite(test::LocalHttpServer &server, const QList<QByteArray> &counted)
{
    server.setRoute("/account", [](const Request &request) {
        return html(sentSessionCookie(request) ? signedInPage : signInPage);
    });
    // Back to the page the form was on.
    server.setRoute("/signin", [](const Request &request) {
        // A form posted from /account?deck=talk is sent back to that same URL, query included,
        // which keeps one deck's visits apart from another's; with no Referer it goes to /account.
        const QByteArray from = request.header("Referer");
        return Response{.status = 302,
                        .headers = {{"Location", from.isEmpty() ? "/account" : from},
                                    {"Set-Cookie", QByteArray(sessionCookie) +
                                                       "; Max-Age=86400; Path=/; HttpOnly"}}};
    });
    server.setRoute("/whoami", [](const Request &request) {
        return sentSessionCookie(request) ? text(200, "signed in") : text(401, "signed out");
    });
    // Shared so every route lambda holds the same table after this function returns; with counted
    // {"/ping"}, the first request answers "ping 1" and the second "ping 2".
    auto counts = std::make_shared<QHash<QByteArray, int>>();
    for (const QByteArray &path : counted) {
        server.setRoute(path, [counts, path](const Request &) {
            return text(200, path.mid(1) + ' ' + QByteArray::number(++(*counts)[path]));
        });
    }
}

bool sentSessionCookie(const Request &request)
{
    // Each part is trimmed, so "a=b; talk-session=signed-in" matches, while a cookie with another
    // value such as "talk-session=old" does not.
    for (const QByteArray &cookie : request.header("Cookie").split(';')) {
        if (cookie.trimmed() == sessionCookie)
            return true;
    }
    return false;
}

QList<Request> requestsTo(const test::LocalHttpServer &server, const QByteArray &path,
                          qsizetype from)
{
    QList<Request> found;
    // A `from` past the end yields no requests; only the part before '?' is compared, so
    // "/account?deck=talk" counts as "/account".
    for (const Request &request : server.requests().mid(from)) {
        if (request.target.split('?').first() == path)
            found.append(request);
    }
    return found;
}

Slide makeSlide(SlideLayout layout, const QString &title)
{
    Slide made;
    // A fresh id each time, so links that target a slide by id stay apart.
    made.id = QUuid::createUuid();
    made.layout = layout;
    made.title = title;
    return made;
}

QString writeDeck(const QString &folder, const QString &name, const Deck &deck)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".kestova"));
    // Any result other than PackageEntry records a failure, but the path is still returned.
    EXPECT_TRUE(std::holds_alternative<PackageEntry>(writePackage(deck, path, nullptr)));
    return path;
}

WebPane *waitForPage(DeckWindow *window, const QString &title)
{
    WebPane *pane = nullptr;
    // The predicate keeps the pane it found, so no second lookup is needed after the wait.
    const bool shown = QTest::qWaitFor(
        [&] { return (pane = visiblePane(window, title)) != nullptr; }, waitMilliseconds);
    QStringList titles;
    // Only on time-out, lists the title and URL of every visible pane for the failure message.
    if (!shown) {
        for (WebPane *visible : window->findChildren<WebPane *>()) {
            if (visible->isVisible() && visible->view())
                titles.append(visible->view()->title() + QStringLiteral(" at ") +
                              visible->view()->url().toString());
        }
    }
    EXPECT_TRUE(shown) << "no page titled " << title.toStdString()
                       << " showed; shown: " << titles.join(QStringLiteral(", ")).toStdString();
    return shown ? pane : nullptr;
}

bool signIn(DeckWindow *window)
{
    WebPane *pane = waitForPage(window, QStringLiteral("Sign in"));
    if (!pane)
        return false;
    // The spy is made before the first click, so a load that starts while the click is being
    // handled is still heard.
    QSignalSpy navigating(pane->view()->page(), &QWebEnginePage::loadStarted);
    // Each poll clicks again and waits up to clickAnswerMilliseconds for a load; a click made
    // before the page takes input is repeated until waitMilliseconds runs out.
    const bool clicked = QTest::qWaitFor(
        [&] {
            QWidget *content = pane->view()->focusProxy();
            if (!content)
                return false;
            click(content);
            return navigating.wait(clickAnswerMilliseconds);
        },
        waitMilliseconds);
    EXPECT_TRUE(clicked) << "the sign-in button never took a click";
    // The post to /signin redirects back to the referring page, which now sees the cookie and
    // shows "Signed in".
    return clicked && waitForPage(window, QStringLiteral("Signed in"));
}

void present(DeckWindow *window)
{
    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("Presentation"), QStringLiteral("Present")}));
    // Full screen alone is not enough; a visible HUD must also be there.
    KESTOVA_WAIT_TRUE(window->isFullScreen() && hud(window), waitMilliseconds);
}

PresenterHud *hud(DeckWindow *window)
{
    for (PresenterHud *hud : window->findChildren<PresenterHud *>()) {
        // Goes by the parent's visibility, so a HUD kept under a hidden stage is skipped.
        if (hud->parentWidget()->isVisible())
            return hud;
    }
    return nullptr;
}

void press(DeckWindow *window, int key, Qt::KeyboardModifiers modifiers)
{
    // The presenter's keys go to the deck window; a panel shown beside it
    // takes no focus.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    }
    QWidget *focus = QApplication::focusWidget();
    // A focused widget in another window, or no focus at all, sends the key to the deck window
    // itself.
    QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key(key), modifiers);
}

} // namespace kestova::e2e
