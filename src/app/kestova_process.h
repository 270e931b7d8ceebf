#pragma once

#include "app/kestova_application.h"

#include <QSettings>
#include <QStringList>

#include <memory>

namespace kestova {

// Gives the application object the names its settings and data folders go
// by, and leaves ending the process to the deck windows.
void nameApplication();

// The application as one process runs it: the user's settings and the one
// KestovaApplication, which ends the event loop once it asks to quit. The
// application object must exist and be named.
class KestovaProcess
{
public:
    // Hands `paths` to the process listening at `serverName`, if one takes
    // them, and returns null. Otherwise starts the application in this
    // process: it listens at `serverName` for later starts and opens `paths`
    // (an untitled deck for none).
    static std::unique_ptr<KestovaProcess> start(const QString &serverName,
                                                 const QStringList &paths);

    KestovaApplication &application() { return m_application; }

private:
    KestovaProcess() = default;

    QSettings m_settings;
    KestovaApplication m_application{&m_settings};
};

} // namespace kestova
