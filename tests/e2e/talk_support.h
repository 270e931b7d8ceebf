#pragma once

// What the talks with web slides share: their web site (a page that signs
// its visitor in with a form and a cookie, the endpoints the demo actions
// call), their decks, and what a session needs to use the site and present
// through the program's window.

#include "support/local_http_server.h"

#include "model/deck.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

namespace kestova {
class DeckWindow;
class PresenterHud;
class WebPane;
} // namespace kestova

namespace kestova::e2e {

// ---- In the test's process ----

// The cookie the sign-in sets, and its name and value as a request sends it.
inline constexpr char sessionCookie[] = "talk-session=signed-in";

// Serves the site on `server`:
// - /account: "Signed in" (its title) for a request with the session cookie,
//   else "Sign in" with a form whose one button fills the page;
// - /signin: the form's target; sets the session cookie (kept for a day)
//   and sends the visitor back to the page the form was on;
// - /whoami: 200 "signed in" with the cookie, 401 "signed out" without;
// - any path in `counted`: 200 "<name> <n>" for its n-th request, where the
//   name is the path without its slash.
void serveSite(test::LocalHttpServer &server, const QList<QByteArray> &counted = {});

// Whether the request carried the session cookie.
bool sentSessionCookie(const test::LocalHttpServer::Request &request);
// The requests from `from` on whose path (without its query) is `path`.
QList<test::LocalHttpServer::Request> requestsTo(const test::LocalHttpServer &server,
                                                 const QByteArray &path, qsizetype from = 0);

// A new slide of that layout and title.
Slide makeSlide(SlideLayout layout, const QString &title);
// Writes `deck` as the package `name`.kestova in `folder`, as another
// program would; its path.
QString writeDeck(const QString &folder, const QString &name, const Deck &deck);

// ---- In a session's process ----

// The visible web pane of the window, once it has loaded a page titled
// `title`; null, with a failure, on time-out.
WebPane *waitForPage(DeckWindow *window, const QString &title);
// Signs in on the sign-in page shown in the window, as a visitor does: a
// click on its button, then the signed-in page.
bool signIn(DeckWindow *window);
// Chooses Presentation › Present in the window and waits for the presented
// deck.
void present(DeckWindow *window);
// The HUD of the presented deck; null while the editor is shown.
PresenterHud *hud(DeckWindow *window);
// Presses a key in the window, where its focus is.
void press(DeckWindow *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace kestova::e2e
