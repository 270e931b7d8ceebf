#pragma once

#include "actions/action_trust_request.h"
#include "model/deck.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace kestova {

// Trust in demo actions, given to one exact action in one exact setting (the
// action with all its settings, its slide's address and browser profile) and
// remembered application-wide as fingerprints in the settings.
namespace ActionTrust {

using Request = ActionTrustRequest;

// The settings key of the trusted fingerprints, oldest first.
inline const QString settingsKey = QStringLiteral("trustedActionFingerprints.v1");
// The most fingerprints kept; the oldest go first.
constexpr qsizetype maximumFingerprints = 2000;
// Names and targets longer than this are cut in summaries.
constexpr qsizetype maximumSummaryPart = 120;

// The text that is hashed: compact JSON of the action and, when the slide
// has them, its address and profile. Nothing when a number is not finite.
std::optional<QByteArray> subjectJson(const SlideAction &action, const Slide &slide);
// 64 lower-case hexadecimal digits, or nothing when the subject cannot be
// encoded; such an action is never trusted.
std::optional<QString> fingerprint(const SlideAction &action, const Slide &slide);
// One line saying what the action does, for the trust review.
QString summary(const SlideAction &action, const Slide &slide);

// The stored fingerprints; anything but a list of texts reads as none.
QStringList trustedFingerprints(const QSettings &settings);
// The slide with only its trusted actions.
Slide trustedOnly(const Slide &slide, const QSettings &settings);
QSet<QString> deckFingerprints(const Deck &deck);
// The deck's untrusted actions in deck order, not de-duplicated.
QList<Request> pendingRequests(const Deck &deck, const QSettings &settings);

// Appends the fingerprints not stored yet, each once, keeping the newest
// `maximumFingerprints`. The list is written back even when nothing is new.
void rememberTrusted(const QStringList &fingerprints, QSettings &settings);
void rememberTrusted(const QSet<QString> &fingerprints, QSettings &settings);
// Removes the fingerprints from the store.
void forgetTrusted(const QSet<QString> &fingerprints, QSettings &settings);

} // namespace ActionTrust

} // namespace kestova
