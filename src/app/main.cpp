#include "app/deck_window.h"
#include "app/kestova_application.h"

#include <QApplication>
#include <QLockFile>
#include <QSettings>

#include <cstdio>

using namespace kestova;

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTOVA_VERSION));
    // Deck windows decide when the application ends; the settings window or
    // an error left open alone does not keep it running.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList paths = QCoreApplication::arguments().mid(1);
    const QString serverName = KestovaApplication::defaultServerName();
    // Two starts at once decide one after the other, so that exactly one of
    // them listens and the other hands its packages over.
    QLockFile starting(serverName + QStringLiteral(".lock"));
    starting.lock();
    if (KestovaApplication::handOver(serverName, paths))
        return 0;

    QSettings settings;
    KestovaApplication kestova(&settings);
    QObject::connect(&kestova, &KestovaApplication::quitRequested, &app, &QCoreApplication::quit,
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
    return app.exec();
}
