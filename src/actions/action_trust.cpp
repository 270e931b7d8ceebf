/*
 * Decides which demo actions the presenter has allowed by hashing each action, with its slide's
 * address and profile, into a SHA-256 fingerprint and looking it up in a list kept in QSettings.
 * SubjectSetting is built once per slide and shared by all of that slide's actions. subjectJson
 * feeds fingerprint, which trustedOnly, deckFingerprints and pendingRequests use alike.
 * rememberTrusted and forgetTrusted rewrite the stored list whole. summary gives each pending
 * request its line of text, and every piece of deck text in it goes through summaryPart.
 */
#include "actions/action_trust.h"

#include "actions/action_text.h"
#include "model/bidi_text.h"
#include "model/deck_json.h"
#include "model/json_text.h"
#include "model/slide_functions.h"
#include "model/stored_string_list.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSettings>

namespace kestova::ActionTrust {

using namespace Qt::StringLiterals;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ActionTrust", text);
}

// Deck text on one line, of bounded length and set apart, so that it can
// neither forge lines of the trust alert, push the rest of the sentence out
// of sight, nor turn it around.
QString summaryPart(const QString &text)
{
    // Bidi controls go before line breaks are flattened, and the cut comes after both, so the
    // limit counts visible characters; the ellipsis is added only when the cut shortened the line.
    const QString line = singleLine(withoutBidiControls(text));
    const QString cut = leadingGraphemes(line, maximumSummaryPart);
    return isolatedText(cut.size() < line.size() ? cut + u'…' : cut);
}

// What a subject takes of its slide, made once for all of the slide's actions.
struct SubjectSetting
{
    explicit SubjectSetting(const Slide &slide)
    {
        if (slide.browserProfileId)
            profileId = uuidText(*slide.browserProfileId);
        if (slide.url)
            url = slide.url->toString(QUrl::FullyEncoded);
    }

    std::optional<QString> profileId;
    std::optional<QString> url;
};

std::optional<QByteArray> subjectJson(const SlideAction &action, const SubjectSetting &setting)
{
    // The keys stand in sorted order, as the action's own do.
    JsonWriter json(JsonWriter::Style::compact);
    json.beginObject();
    json.key("action"_L1);
    // A true result from writeSlideAction counts as failure, and the whole subject is then absent
    // rather than partial JSON.
    if (writeSlideAction(json, action))
        return std::nullopt;
    // Absent profile or address is left out, not written as null, so a slide with neither hashes
    // only its action.
    if (setting.profileId)
        json.member("profileId"_L1, *setting.profileId);
    if (setting.url)
        json.member("url"_L1, *setting.url);
    json.endObject();
    return json.finish();
}

std::optional<QString> fingerprint(const SlideAction &action, const SubjectSetting &setting)
{
    const auto subject = subjectJson(action, setting);
    if (!subject)
        return std::nullopt;
    // The hex form of the 32-byte digest is 64 lower-case digits.
    return QString::fromLatin1(
        QCryptographicHash::hash(*subject, QCryptographicHash::Sha256).toHex());
}

QSet<QString> trustedSet(const QSettings &settings)
{
    const QStringList stored = trustedFingerprints(settings);
    return {stored.begin(), stored.end()};
}

} // namespace

std::optional<QByteArray> subjectJson(const SlideAction &action, const Slide &slide)
{
    return subjectJson(action, SubjectSetting(slide));
}

std::optional<QString> fingerprint(const SlideAction &action, const Slide &slide)
{
    return fingerprint(action, SubjectSetting(slide));
}

QString summary(const SlideAction &action, const Slide &slide)
{
    // An empty name shows the translated placeholder instead of an empty pair of quotes.
    const QString name = action.name.isEmpty() ? tr("Untitled action") : summaryPart(action.name);
    QString text;
    if (action.kindCase == SlideActionKindCase::pageScript) {
        // Only the host is shown; a slide without an address, or with a host-less one, reads as
        // its own page.
        QString place = slide.url ? slide.url->host(QUrl::FullyEncoded) : QString();
        if (place.isEmpty())
            place = tr("the slide's page");
        text = tr("“%1” runs a script in %2").arg(name, place);
    } else {
        const APIRequestSpec &spec = action.request;
        const auto url = parseAddress(spec.urlString.trimmed());
        QString target = url ? url->host(QUrl::FullyEncoded) : QString();
        // When the address does not parse or has no host, the raw address is shown without its
        // password and bounded like other deck text.
        if (target.isEmpty())
            target = summaryPart(addressWithoutPassword(spec.urlString));
        // The method is deck text too, so it is bounded and isolated after being upper-cased.
        text = tr("“%1” sends %2 to %3").arg(name, summaryPart(spec.method.toUpper()), target);
        if (spec.useProfileCookies)
            text += tr(" with the profile's cookies");
    }
    if (action.autoRun)
        text += tr(" (runs by itself)");
    return text;
}

QStringList trustedFingerprints(const QSettings &settings)
{
    return storedStringList(settings.value(settingsKey)).value_or(QStringList());
}

Slide trustedOnly(const Slide &slide, const QSettings &settings)
{
    const QSet<QString> trusted = trustedSet(settings);
    const SubjectSetting setting(slide);
    // A copy with only the matching actions; an action whose fingerprint cannot be made is
    // dropped.
    Slide result = slide;
    result.actions.clear();
    for (const SlideAction &action : slide.actions) {
        const auto print = fingerprint(action, setting);
        if (print && trusted.contains(*print))
            result.actions.append(action);
    }
    return result;
}

QSet<QString> deckFingerprints(const Deck &deck)
{
    QSet<QString> fingerprints;
    for (const Slide &slide : deck.slides) {
        const SubjectSetting setting(slide);
        for (const SlideAction &action : slide.actions) {
            if (auto print = fingerprint(action, setting))
                fingerprints.insert(std::move(*print));
        }
    }
    return fingerprints;
}

QList<Request> pendingRequests(const Deck &deck, const QSettings &settings)
{
    const QSet<QString> trusted = trustedSet(settings);
    QList<Request> requests;
    for (const Slide &slide : deck.slides) {
        const SubjectSetting setting(slide);
        for (const SlideAction &action : slide.actions) {
            const auto print = fingerprint(action, setting);
            // An action without a fingerprint is neither trusted nor asked about; it is skipped.
            if (print && !trusted.contains(*print))
                requests.append({*print, summary(action, slide)});
        }
    }
    return requests;
}

void rememberTrusted(const QStringList &fingerprints, QSettings &settings)
{
    QStringList stored = trustedFingerprints(settings);
    // The set catches prints already stored as well as repeats within the input, so each is
    // appended once.
    QSet<QString> known(stored.begin(), stored.end());
    for (const QString &print : fingerprints) {
        if (!known.contains(print)) {
            known.insert(print);
            stored.append(print);
        }
    }
    // Oldest entries sit at the front: 1990 stored plus 15 new makes 2005, so the first 5 are
    // removed.
    if (stored.size() > maximumFingerprints)
        stored.remove(0, stored.size() - maximumFingerprints);
    settings.setValue(settingsKey, stored);
}

void rememberTrusted(const QSet<QString> &fingerprints, QSettings &settings)
{
    // A set has no order, so new prints from it are appended in arbitrary order among themselves.
    rememberTrusted(QStringList(fingerprints.begin(), fingerprints.end()), settings);
}

void forgetTrusted(const QSet<QString> &fingerprints, QSettings &settings)
{
    QStringList stored = trustedFingerprints(settings);
    // Prints not in the store are ignored.
    stored.removeIf([&](const QString &print) { return fingerprints.contains(print); });
    settings.setValue(settingsKey, stored);
}

} // namespace kestova::ActionTrust
