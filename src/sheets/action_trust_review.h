#pragma once

#include "actions/action_trust_request.h"
#include "document/deck_change.h"
#include "model/deck.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

class QSettings;
class QWidget;

namespace kestova {

class DeckDocument;
class PresentationState;

// The deck window's gate in front of its demo actions: asks in an alert
// whether the untrusted actions may run, remembers the answer, trusts the
// actions edited in this window, and hands the current slide's trusted
// automatic actions to the window's auto-run coordinator.
//
// The alert shows while the state's `actionsAwaitingTrust` is not empty.
class ActionTrustReview : public QObject
{
    Q_OBJECT

public:
    // Requests listed one by one in the alert's message.
    static constexpr qsizetype listedRequests = 8;

    // Without `settings`, the application's settings hold the trust store.
    // The alert opens window-modal on `window`.
    ActionTrustReview(DeckDocument *document, PresentationState *state, QWidget *window,
                      QSettings *settings = nullptr, QObject *parent = nullptr);
    ~ActionTrustReview() override;

    // The current slide's trusted automatic actions go to the coordinator,
    // started only while presenting.
    void scheduleAutoRun();
    void allow();
    void decline();
    static QString message(const QList<ActionTrustRequest> &requests);

    // The alert while it is open.
    QMessageBox *alert() const { return m_alert; }

private:
    // Where an action stands in the deck when the watch last looked.
    struct Known
    {
        QUuid slideId;
        SlideAction action;
        QString fingerprint;
    };
    using Key = std::pair<QUuid, QUuid>;

    QSettings &settings() const;
    void showAlert();
    void watch(const DeckChange &change);
    QHash<Key, Known> snapshot() const;

    QPointer<DeckDocument> m_document;
    QPointer<PresentationState> m_state;
    QPointer<QWidget> m_window;
    QSettings *m_settings;
    std::unique_ptr<QSettings> m_ownSettings;
    QPointer<QMessageBox> m_alert;
    // The actions as the watch last saw them, by slide and action.
    QHash<Key, Known> m_baseline;
    // What the watch stored for the undo step being typed into.
    QSet<QString> m_addedThisStep;
};

} // namespace kestova
