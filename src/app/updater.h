#pragma once

#include "app/update_feed.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QSettings;

namespace kestova {

// How one update check ended.
struct UpdateCheckResult
{
    enum class Outcome { updateAvailable, upToDate, failed };

    Outcome outcome = Outcome::failed;
    // The feed's newest version (for a finished check).
    UpdateFeedEntry feed;
    // What went wrong, for the user (for a failed check).
    QString failure;

    bool operator==(const UpdateCheckResult &) const = default;
};

// Looks for new versions of the program in the update feed: when the user asks,
// and, while automatic checks are on, at most once a day. It only reads the
// feed; nothing downloaded is ever run or installed. Its setting and the date
// of the last check live in the settings it is given.
class Updater : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    struct Configuration
    {
        // Empty: no check is ever possible and nothing is ever sent.
        QUrl feedUrl;
        QString currentVersion;
        QSettings *settings = nullptr;
        // The time now; the system clock when empty.
        Clock clock;
        // How long the server may take to answer before the check fails.
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
        // How often a running updater sees whether an automatic check is due.
        std::chrono::milliseconds duePollInterval = std::chrono::minutes(30);
    };

    static inline const QString automaticChecksKey = QStringLiteral("updates/checksAutomatically");
    static inline const QString lastCheckDateKey = QStringLiteral("updates/lastCheckDate");
    static constexpr auto automaticCheckInterval = std::chrono::hours(24);
    // Feeds are a few hundred bytes; a larger answer is not a feed.
    static constexpr qint64 maxFeedSize = 256 * 1024;

    explicit Updater(Configuration configuration, QObject *parent = nullptr);
    ~Updater() override;

    // From now on checks may start, and automatic checks run when due.
    void start();
    bool isStarted() const { return m_started; }

    // Empty when this build never checks.
    QUrl feedUrl() const { return m_configuration.feedUrl; }

    // True when a check the user asks for would start now: started, with a
    // feed address, and no check running.
    bool canCheckForUpdates() const;
    bool isChecking() const { return m_reply != nullptr; }

    // On unless the user turned it off.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);

    // When the last check was started, if ever.
    std::optional<QDateTime> lastUpdateCheckDate() const;

    // Starts a check the user asked for, when one can start.
    void checkForUpdates();
    // Drops the running check without a result.
    void cancelCheck();

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const kestova::UpdateCheckResult &result, bool userInitiated);

private:
    QDateTime now() const;
    void checkIfDue();
    void beginCheck(bool userInitiated);
    void replyFinished();
    void finishCheck(const UpdateCheckResult &result);
    void endCheck();
    void refreshCanCheck();

    Configuration m_configuration;
    QNetworkAccessManager m_network;
    QTimer m_timeout;
    QTimer m_duePoll;
    QPointer<QNetworkReply> m_reply;
    bool m_userInitiated = false;
    bool m_started = false;
    bool m_canCheck = false;
};

} // namespace kestova
