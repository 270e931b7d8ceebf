#pragma once

#include "actions/action_trust_request.h"
#include "model/deck.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace kestova {

class PresentationState;

// What the presenter panel uses of a window's demo actions: the last run
// state of each action on the window's runner, the trust of an action, a run,
// and the deck's actions still waiting for the presenter's trust.
//
// Running and trusting actions is not built yet: until it is, every action
// reads idle, no action has a fingerprint and no request is pending, so a
// click on an action runs nothing. The panel's run rule is written against
// this class alone, so only its definitions change when the runner arrives.
class PresenterActions : public QObject
{
    Q_OBJECT

public:
    enum class RunState { idle, running, success, failure };

    explicit PresenterActions(PresentationState *state, QObject *parent = nullptr);

    RunState runState(const QUuid &actionId) const;
    // The action's fingerprint in its slide's setting; none when it cannot be
    // computed.
    std::optional<QString> fingerprint(const SlideAction &action, const Slide &slide) const;
    // Whether the presenter has trusted the action with that fingerprint.
    bool isTrusted(const QString &fingerprint) const;
    // Starts a run of `action` on the window's runner, against its live pages.
    void run(const SlideAction &action, const Slide &slide);
    // One request for each action of the deck not yet trusted, in deck order.
    QList<ActionTrustRequest> pendingRequests(const Deck &deck) const;

signals:
    void runStateChanged(const QUuid &actionId);

private:
    PresentationState *m_state;
};

} // namespace kestova
