#include "updater.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

namespace kestova {

Updater::Updater(Configuration configuration, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(m_configuration.timeout);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finishCheck({.failure = tr("The update server did not answer in time.")}); });
    m_duePoll.setInterval(m_configuration.duePollInterval);
    connect(&m_duePoll, &QTimer::timeout, this, &Updater::checkIfDue);
}

Updater::~Updater()
{
    endCheck();
}

QDateTime Updater::now() const
{
    return m_configuration.clock ? m_configuration.clock() : QDateTime::currentDateTimeUtc();
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    refreshCanCheck();
    m_duePoll.start();
    // Let start-up finish before the first automatic check.
    QTimer::singleShot(0, this, &Updater::checkIfDue);
}

bool Updater::canCheckForUpdates() const
{
    return m_started && !m_configuration.feedUrl.isEmpty() && !isChecking();
}

bool Updater::automaticallyChecksForUpdates() const
{
    return m_configuration.settings->value(automaticChecksKey, true).toBool();
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    m_configuration.settings->setValue(automaticChecksKey, on);
    if (on)
        checkIfDue();
}

std::optional<QDateTime> Updater::lastUpdateCheckDate() const
{
    const QDateTime date = m_configuration.settings->value(lastCheckDateKey).toDateTime();
    return date.isValid() ? std::optional(date) : std::nullopt;
}

void Updater::checkForUpdates()
{
    if (canCheckForUpdates())
        beginCheck(true);
}

void Updater::checkIfDue()
{
    if (!canCheckForUpdates() || !automaticallyChecksForUpdates())
        return;
    const QDateTime now = this->now();
    const std::optional<QDateTime> last = lastUpdateCheckDate();
    // A last check in the future means the clock was turned back; waiting
    // for it could stop checks for a long time.
    if (!last || *last > now || now >= last->addDuration(automaticCheckInterval))
        beginCheck(false);
}

void Updater::beginCheck(bool userInitiated)
{
    // The date is taken when the request goes out, so that a check that never
    // finishes still counts for the day.
    m_configuration.settings->setValue(lastCheckDateKey, now());
    m_userInitiated = userInitiated;

    // Nothing the server could use to recognise the user is kept between
    // checks or sent with them.
    QNetworkRequest request(m_configuration.feedUrl);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The privacy statement tells users which server is asked: a redirect
    // may not hand the request to another one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    // Qt would otherwise send the user's language and a browser's name.
    request.setRawHeader("Accept-Language", "*");
    request.setRawHeader("User-Agent", "Kestova");
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received) {
        if (received > maxFeedSize)
            finishCheck({.failure = tr("The update server sent something that is not "
                                       "update information.")});
    });
    connect(m_reply, &QNetworkReply::finished, this, &Updater::replyFinished);
    m_timeout.start();
    refreshCanCheck();
}

void Updater::replyFinished()
{
    QNetworkReply *reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        finishCheck(
            {.failure =
                 tr("The update server could not be reached: %1").arg(reply->errorString())});
        return;
    }
    if (status < 200 || status > 299) {
        finishCheck({.failure = tr("The update server answered with status %1.").arg(status)});
        return;
    }
    const std::optional<UpdateFeedEntry> feed = parseUpdateFeed(reply->readAll());
    const std::optional<QList<quint32>> latest = feed ? parseVersion(feed->version) : std::nullopt;
    if (!latest) {
        finishCheck({.failure = tr("The update information from the server could not be "
                                   "read.")});
        return;
    }
    // A version of our own that cannot be read is older than any release.
    const QList<quint32> current =
        parseVersion(m_configuration.currentVersion).value_or(QList<quint32>());
    const bool newer = compareVersions(*latest, current) > 0;
    finishCheck({.outcome = newer ? UpdateCheckResult::Outcome::updateAvailable
                                  : UpdateCheckResult::Outcome::upToDate,
                 .feed = *feed});
}

void Updater::finishCheck(const UpdateCheckResult &result)
{
    const bool userInitiated = m_userInitiated;
    endCheck();
    refreshCanCheck();
    emit checkFinished(result, userInitiated);
}

void Updater::cancelCheck()
{
    endCheck();
    refreshCanCheck();
}

void Updater::endCheck()
{
    m_timeout.stop();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void Updater::refreshCanCheck()
{
    const bool canCheck = canCheckForUpdates();
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

} // namespace kestova
