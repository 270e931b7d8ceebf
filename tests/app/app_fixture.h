#pragma once

#include "document/deck_document.h"
#include "model/deck.h"
#include "presentation/presentation_state.h"
#include "sheets/action_trust_review.h"

#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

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

// Saves a picture of `widget` into `folder` of the test output folder.
void saveForReview(QWidget &widget, const QString &name,
                   const QString &folder = QStringLiteral("app"));

} // namespace kestova::testing
