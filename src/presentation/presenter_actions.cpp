/*
 * Answers the presenter panel's questions about a window's demo actions. Every action reads idle,
 * has no fingerprint and runs nothing, and no trust request is pending. Only trust is actually
 * looked up, in the application's settings.
 */
#include "presentation/presenter_actions.h"

#include "presentation/presentation_state.h"

#include <QSettings>

namespace kestova {

PresenterActions::PresenterActions(PresentationState *state, QObject *parent)
    : QObject(parent), m_state(state)
{}

PresenterActions::RunState PresenterActions::runState(const QUuid &) const
{
    return RunState::idle;
}

std::optional<QString> PresenterActions::fingerprint(const SlideAction &, const Slide &) const
{
    return std::nullopt;
}

bool PresenterActions::isTrusted(const QString &fingerprint) const
{
    // Anything but a list of texts under the key counts as an empty list.
    const QVariant stored = QSettings().value(QStringLiteral("trustedActionFingerprints.v1"));
    // A fingerprint counts as trusted only when the stored value is a string list that contains it
    // exactly.
    return stored.typeId() == QMetaType::QStringList && stored.toStringList().contains(fingerprint);
}

void PresenterActions::run(const SlideAction &, const Slide &)
{}

QList<ActionTrustRequest> PresenterActions::pendingRequests(const Deck &) const
{
    return {};
}

} // namespace kestova
