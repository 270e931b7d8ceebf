#pragma once

#include "document/deck_document.h"
#include "model/deck.h"
#include "presentation/presentation_state.h"
#include "sheets/action_trust_review.h"
#include "support/local_http_server.h"

#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

class QAction;
class QLabel;

namespace kestova {
class DeckWindow;
class WebPane;
} // namespace kestova

namespace kestova::testing {

// A deck of `count` slides titled "Slide 1", "Slide 2", …
Deck numberedDeck(int count);
// Writes `deck` as the package `name`.kestova in `folder`; its path.
QString writeDeckPackage(const QString &folder, const QString &name, const Deck &deck);
// The message box open on `parent` (or anywhere, for none), once it shows.
QMessageBox *waitForAlert(QWidget *parent = nullptr);
// Clicks the button of `box` with that text.
void clickButton(QMessageBox *box, const QString &text);
// The trust review of a deck whose one web slide holds `action`, its alert
// up as a deck window raises it when presenting begins. The trust store is
// a settings file of its own.
struct TrustReviewShown
{
    explicit TrustReviewShown(const SlideAction &action);

    QMessageBox *alert() const { return review.alert(); }
    // The label of the alert's message.
    QLabel *messageLabel() const;

    QTemporaryDir dir;
    QSettings settings;
    DeckDocument document;
    PresentationState state;
    QWidget window;
    ActionTrustReview review;
};

// The web pane the window shows now; the replaced composition's are hidden.
WebPane *shownWebPane(const DeckWindow *window);
// What `script` gives in the page `pane` shows.
QVariant evaluate(const WebPane *pane, const QString &script);
// The item of `window`'s File menu with that text.
QAction *fileMenuItem(const DeckWindow *window, const QString &text);

// A page served on 127.0.0.1 whose button counts its clicks, as a presenter
// sets a page up by hand; the server counts how often the page is loaded.
class CounterPage
{
public:
    CounterPage();

    QUrl url() const { return m_server.url(QStringLiteral("/")); }
    qsizetype loads() const;
    // Clicks the button of the page in `pane` three times; the count then.
    static int clickThrice(const WebPane *pane);
    // The count of the page in `pane`.
    static int count(const WebPane *pane);

private:
    test::LocalHttpServer m_server;
};

// Saves a picture of `widget` into `folder` of the test output folder.
void saveForReview(QWidget &widget, const QString &name,
                   const QString &folder = QStringLiteral("app"));

} // namespace kestova::testing
