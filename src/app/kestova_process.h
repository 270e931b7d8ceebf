#pragma once

#include "app/kestova_application.h"

#include <QCoreApplication>
#include <QSet>
#include <QSettings>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestova {

// Gives the application object the names its settings and data folders go
// by, and leaves ending the process to the deck windows.
void nameApplication();
// Gives every window, the About page and the desktop the application's own
// icon and entry. The application object must exist.
void showApplicationIcon();

// When the arguments ask for --help or --version, prints the answer and ends
// the process; otherwise does nothing. Needs no application object.
void answerHelpOrVersion(int argc, char **argv);
// The packages the command line names. Ends the process, after saying why on
// standard error, for options it does not know.
QStringList packageArguments();

// Whether the platform shows windows to someone, who can answer an alert.
bool platformShowsWindows();

// The application as one process runs it: the user's settings and the one
// KestovaApplication, which ends the event loop once it asks to quit, with
// the process's exit status. The application object must exist and be named.
class KestovaProcess
{
    Q_DECLARE_TR_FUNCTIONS(KestovaProcess)

public:
    // Hands `paths` to the process listening at `serverName`, if one takes
    // them, and returns null. Where one listens but does not answer in time,
    // it tells so, on standard error and, where `alerts` allows one, in an
    // alert it waits for, sets `exitStatus` to 1 and returns null. Otherwise
    // starts the application in this process: it keeps the user's settings
    // in memory (see SettingsStore), listens at `serverName` for later
    // starts (unless another start holds them up for seconds) and opens
    // `paths` (an untitled deck for none).
    //
    // Each package of `paths` that cannot be opened is told once on
    // standard error, in the order named, however its path is spelled. Once
    // every deck is read, all of them are also shown in one
    // alert, on the window of a deck that opens, or, where `alerts` allows
    // one, standing alone; failing with no window left, they end the process
    // with status 1. When none of `paths` is left and no alert is allowed,
    // nothing starts and `exitStatus` is set to 1.
    static std::unique_ptr<KestovaProcess> start(const QString &serverName,
                                                 const QStringList &paths,
                                                 int *exitStatus = nullptr, bool alerts = true);

    KestovaApplication &application() { return m_application; }

private:
    KestovaProcess() = default;

    // Last of the process to go: what its windows changed of the settings
    // is written, for as long as the settings file lets it.
    struct SettingsFlush
    {
        SettingsFlush() = default;
        SettingsFlush(const SettingsFlush &) = delete;
        SettingsFlush &operator=(const SettingsFlush &) = delete;
        ~SettingsFlush();
    };

    // A package the command line named, and what became of it.
    struct Named
    {
        QString key;
        QString path;
        // Why it cannot be opened; none when it opened.
        std::optional<QString> problem;
        bool settled = false;
    };

    bool isNamed(const QString &path) const;
    // Notes that `path` opened or, with a problem, cannot be opened, and
    // tells standard error of those that cannot, in the order named, once
    // each is settled and all named before it too.
    void settle(const QString &path, const std::optional<QString> &problem);

    SettingsFlush m_settingsFlush;
    QSettings m_settings;
    KestovaApplication m_application{&m_settings};
    // 1 once a deck could not be opened with no window left.
    int m_exitStatus = 0;
    // Each package the command line named once, where it was last named.
    QList<Named> m_named;
    // The packages standard error has named as ones that cannot be opened.
    QSet<QString> m_told;
};

} // namespace kestova
