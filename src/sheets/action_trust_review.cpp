/*
 * Gates a deck's demo actions behind the user's trust, using fingerprints kept in a settings store
 * through ActionTrust. The constructor takes a baseline snapshot of every action, keyed by slide
 * id and action id. It then connects the document's changes to watch() and the state's awaiting
 * list to showAlert(). watch() compares each new snapshot with the one before and remembers the
 * fingerprints of actions edited here. Within one merged typing step it forgets the fingerprints
 * it stored earlier in that step. The alert's answer goes to allow() or decline(); both empty the
 * state's awaiting list, and allow() also stores the fingerprints and reschedules auto-run.
 */
#include "sheets/action_trust_review.h"

#include "actions/action_trust.h"
#include "actions/auto_run_coordinator.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "ui/alerts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace kestova {

namespace {

// What a freshly added action holds, whatever it is called.
bool hasNewActionDefaults(const SlideAction &action)
{
    // Only the id and name are copied into a default-constructed action, so a change to any other
    // field makes this false.
    SlideAction fresh;
    fresh.id = action.id;
    fresh.name = action.name;
    return action == fresh;
}

// The same action apart from its identity.
bool sameApartFromId(SlideAction a, const SlideAction &b)
{
    // `a` is taken by value, so overwriting its id changes only this copy before the comparison.
    a.id = b.id;
    return a == b;
}

QString alertTitle()
{
    return ActionTrustReview::tr("Allow this deck's demo actions?");
}

} // namespace

ActionTrustReview::ActionTrustReview(DeckDocument *document, PresentationState *state,
                                     QWidget *window, QSettings *settings, QObject *parent)
    : QObject(parent), m_document(document), m_state(state), m_window(window), m_settings(settings)
{
    // With no injected store, a default-constructed QSettings is created and owned here, and
    // m_settings points at it.
    if (!m_settings) {
        m_ownSettings = std::make_unique<QSettings>();
        m_settings = m_ownSettings.get();
    }
    // The deck the window opens with is not trusted by the watch.
    m_baseline = snapshot();
    // Every later change is judged against this baseline, so the deck as opened gains no trust
    // just by being loaded.
    connect(document, &DeckDocument::changed, this, &ActionTrustReview::watch);
    connect(state, &PresentationState::actionsAwaitingTrustChanged, this,
            &ActionTrustReview::showAlert);
    // Opens the alert at once if the state already holds requests when the review is created.
    showAlert();
}

ActionTrustReview::~ActionTrustReview()
{
    // m_alert is a QPointer, so it reads as null once a closed alert has deleted itself, and this
    // delete then does nothing.
    delete m_alert;
}

QSettings &ActionTrustReview::settings() const
{
    return *m_settings;
}

void ActionTrustReview::scheduleAutoRun()
{
    if (!m_document || !m_state)
        return;
    // With no current slide, the empty optional is still handed to the coordinator.
    std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    if (slide)
        slide = ActionTrust::trustedOnly(*slide, settings());
    // The second argument is true only while the editor is closed.
    m_state->autoRun().schedule(slide, !m_state->editorOpen());
}

void ActionTrustReview::allow()
{
    if (!m_state)
        return;
    // Each request's id is the fingerprint that gets stored as trusted.
    QStringList fingerprints;
    for (const ActionTrustRequest &request : m_state->actionsAwaitingTrust())
        fingerprints.append(request.id);
    ActionTrust::rememberTrusted(fingerprints, settings());
    // The fingerprints are stored before the list is emptied and auto-run is scheduled, so the
    // newly trusted actions are already included in the schedule.
    m_state->setActionsAwaitingTrust({});
    scheduleAutoRun();
}

void ActionTrustReview::decline()
{
    if (!m_state)
        return;
    // Nothing is written to the trust store; the refusal is recorded only in the presentation
    // state.
    m_state->setHasDeclinedUntrustedActions(true);
    m_state->setActionsAwaitingTrust({});
}

QString ActionTrustReview::message(const QList<ActionTrustRequest> &requests)
{
    // The message is a warning paragraph, a blank line, up to listedRequests bullets and a
    // remainder line; for example, 10 requests give 8 bullets and "and 2 more".
    QStringList lines{tr("They act with the sign-ins of this deck's web pages and browser "
                         "profiles. Allow them only if you trust whoever made the deck."),
                      QString()};
    for (qsizetype i = 0; i < std::min(requests.size(), listedRequests); ++i)
        lines.append(QStringLiteral("\u2022 ") + requests[i].summary);
    if (requests.size() > listedRequests)
        lines.append(tr("and %1 more").arg(requests.size() - listedRequests));
    return lines.join(QLatin1Char('\n'));
}

void ActionTrustReview::showAlert()
{
    const QList<ActionTrustRequest> requests = m_state->actionsAwaitingTrust();
    if (requests.isEmpty()) {
        // Emptied elsewhere: the question is gone, so the alert goes too,
        // without an answer.
        if (m_alert) {
            // m_alert is cleared and the alert disconnected before it closes, so its finished
            // handler cannot answer a question that no longer exists.
            QMessageBox *alert = m_alert;
            m_alert = nullptr;
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    // An alert that is already open is refreshed with the new list instead of being opened a
    // second time.
    if (m_alert) {
        setAlertTexts(m_alert, alertTitle(), message(requests));
        return;
    }

    auto *alert = new QMessageBox(m_window);
    m_alert = alert;
    // The alert is window-modal when there is a window, and application-modal otherwise.
    alert->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    setAlertTexts(alert, alertTitle(), message(requests));
    QPushButton *allowButton = alert->addButton(tr("Allow"), QMessageBox::AcceptRole);
    // Escape and closing the alert decline, as its cancel button does.
    alert->addButton(tr("Present Without Them"), QMessageBox::RejectRole);
    alert->setDefaultButton(allowButton);
    useKitFocusRings(alert);
    // The handler ignores an alert that is no longer current, and it clears m_alert before
    // answering. Only a click on Allow allows; Escape, closing the window and the other button all
    // decline.
    connect(alert, &QMessageBox::finished, this, [this, alert, allowButton] {
        if (m_alert != alert)
            return;
        m_alert = nullptr;
        if (alert->clickedButton() == allowButton)
            allow();
        else
            decline();
    });
    // open() returns at once, and the answer arrives later through finished.
    alert->open();
}

// When two actions share a slide id and action id, only the first one seen is kept. An action
// whose fingerprint cannot be made gets an empty fingerprint.
QHash<ActionTrustReview::Key, ActionTrustReview::Known> ActionTrustReview::snapshot() const
{
    QHash<Key, Known> actions;
    if (!m_document)
        return actions;
    for (const Slide &slide : m_document->deck().slides) {
        for (const SlideAction &action : slide.actions) {
            const Key key{slide.id, action.id};
            if (!actions.contains(key)) {
                actions.insert(key, {slide.id, action,
                                     ActionTrust::fingerprint(action, slide).value_or(QString())});
            }
        }
    }
    return actions;
}

void ActionTrustReview::watch(const DeckChange &change)
{
    // previous receives the old baseline and the baseline moves to the current deck on every
    // change, whatever its cause.
    const QHash<Key, Known> previous = std::exchange(m_baseline, snapshot());
    // Opening, reverting, undoing and redoing bring back decks nobody
    // reviewed here: only the baseline moves.
    if (change.cause != DeckChange::Cause::edit) {
        // Clearing this ends any typing run, so a later merged edit cannot forget fingerprints
        // stored before the deck was replaced.
        m_addedThisStep.clear();
        return;
    }

    // The store is read once, before anything in this call is remembered, so every check below
    // sees the trust that existed before this edit.
    const QStringList storedList = ActionTrust::trustedFingerprints(settings());
    const QSet<QString> stored(storedList.begin(), storedList.end());
    QSet<QString> inDeck;
    for (const Known &known : std::as_const(m_baseline))
        inDeck.insert(known.fingerprint);
    QSet<QString> previousPrints;
    for (const Known &known : previous)
        previousPrints.insert(known.fingerprint);

    // The same action elsewhere before: moved, or its slide duplicated.
    const auto elsewhere = [&previous](const QUuid &actionId) -> const Known * {
        for (const Known &known : previous) {
            if (known.action.id == actionId)
                return &known;
        }
        return nullptr;
    };
    // A new action counts as copied from a trusted one when it equals an earlier action apart from
    // its id and that action's fingerprint was stored.
    const auto copiedFromTrusted = [&](const SlideAction &action) {
        return std::any_of(previous.begin(), previous.end(), [&](const Known &known) {
            return sameApartFromId(known.action, action) && stored.contains(known.fingerprint);
        });
    };

    QSet<QString> trusted;
    for (auto it = m_baseline.constBegin(); it != m_baseline.constEnd(); ++it) {
        const Known &now = it.value();
        // New fingerprints only, and never one that cannot be encoded.
        if (now.fingerprint.isEmpty() || previousPrints.contains(now.fingerprint))
            continue;
        bool trust = false;
        // Example: an action left unchanged while its slide's address changes gets a new
        // fingerprint, and it is trusted only if its old fingerprint was stored.
        if (const auto old = previous.constFind(it.key()); old != previous.constEnd()) {
            // Editing the action itself trusts it; a new address or profile
            // of its slide keeps the trust it had.
            trust = old->action != now.action || stored.contains(old->fingerprint);
        } else if (const Known *source = elsewhere(it.key().second)) {
            // A moved action or a duplicated slide's copy inherits whatever trust its source had.
            trust = stored.contains(source->fingerprint);
        } else {
            // A brand-new action is trusted while it still holds the defaults, or when it copies a
            // trusted action.
            trust = hasNewActionDefaults(now.action) || copiedFromTrusted(now.action);
        }
        if (trust)
            trusted.insert(now.fingerprint);
    }

    // A run of typing stores only its latest fingerprints: the ones this
    // watch added earlier in the run go, unless they are still in use.
    if (change.merged) {
        // Example: typing "a" and then "b" into one field. The first edit stores fp(a); the merged
        // second edit finds fp(a) gone from the deck, forgets it and stores fp(ab).
        QSet<QString> replaced = m_addedThisStep;
        replaced.subtract(inDeck);
        if (!replaced.isEmpty())
            ActionTrust::forgetTrusted(replaced, settings());
        m_addedThisStep.subtract(replaced);
    } else {
        m_addedThisStep.clear();
    }
    if (trusted.isEmpty())
        return;
    // Only fingerprints that were not stored before count as added by this step, so a later merged
    // edit never forgets trust that predates the run.
    QSet<QString> added = trusted;
    added.subtract(stored);
    ActionTrust::rememberTrusted(trusted, settings());
    m_addedThisStep.unite(added);
}

} // namespace kestova
