#include "kestova_process.h"

#include "app/deck_window.h"

#include <QApplication>
#include <QLockFile>

#include <cstdio>

namespace kestova {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTOVA_VERSION));
    // Deck windows decide when the application ends; the settings window or
    // an error left open alone does not keep it running.
    QApplication::setQuitOnLastWindowClosed(false);
}

std::unique_ptr<KestovaProcess> KestovaProcess::start(const QString &serverName,
                                                      const QStringList &paths)
{
    // Two starts at once decide one after the other, so that exactly one of
    // them listens and the other hands its packages over.
    QLockFile starting(serverName + QStringLiteral(".lock"));
    starting.lock();
    if (KestovaApplication::handOver(serverName, paths))
        return nullptr;

    std::unique_ptr<KestovaProcess> process(new KestovaProcess);
    KestovaApplication &kestova = process->m_application;
    QObject::connect(&kestova, &KestovaApplication::quitRequested, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    kestova.listen(serverName);
    starting.unlock();
    if (qEnvironmentVariableIsSet("KESTOVA_REPORT_FIRST_PAINT")) {
        // Start-up timing reads this line.
        QObject::connect(&kestova, &KestovaApplication::windowOpened, [](DeckWindow *window) {
            QObject::connect(window, &DeckWindow::firstPainted, [] {
                static bool reported = false;
                if (std::exchange(reported, true))
                    return;
                std::fputs("kestova: first deck window painted\n", stdout);
                std::fflush(stdout);
            });
        });
    }
    kestova.start(paths);
    return process;
}

} // namespace kestova
