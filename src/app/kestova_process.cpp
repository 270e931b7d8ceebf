#include "kestova_process.h"

#include "app/deck_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLockFile>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace kestova {

namespace {

// A start that decides longer than this is hung, or its lock is not one a
// start can take; the next start does not wait for it.
constexpr int startLockTimeoutMilliseconds = 5000;

struct CommandLineOptions
{
    QCommandLineOption help;
    QCommandLineOption version;
};

CommandLineOptions describeCommandLine(QCommandLineParser &parser)
{
    // "-style" is one option, not "-s -t -y …", as for Qt's own options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(KestovaProcess::tr(
        "Writes and presents slide decks whose slides can hold live web pages."));
    parser.addPositionalArgument(
        QStringLiteral("PACKAGE"),
        KestovaProcess::tr("Deck packages to open, each in a window of its own. Without one, a "
                           "new deck opens. A running Kestova takes them over."),
        QStringLiteral("[PACKAGE…]"));
    return {parser.addHelpOption(), parser.addVersionOption()};
}

// Why `path`, as named on the command line, cannot be a deck package; empty
// when it may be one. Only reading it tells whether its deck is sound.
QString packageProblem(const QString &path)
{
    const QFileInfo package(path);
    if (!package.exists())
        return KestovaProcess::tr("No such file or folder");
    const QFileInfo deckFile(QDir(path).filePath(QStringLiteral("deck.json")));
    if (!package.isDir() || deckFile.isSymLink() || !deckFile.isFile())
        return KestovaProcess::tr("Not a Kestova deck package (a folder holding deck.json)");
    return {};
}

// The terminal that started the program hears on one line what it cannot
// open.
void tellTerminal(const QString &path, const QString &problem)
{
    QString line = QStringLiteral("kestova: %1: %2").arg(path, problem);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace

bool platformShowsWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTOVA_VERSION));
    // Deck windows decide when the application ends; the settings window or
    // an error left open alone does not keep it running.
    QApplication::setQuitOnLastWindowClosed(false);
}

void showApplicationIcon()
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kestova.svg")));
    // Ties the windows to the installed desktop entry (the Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.brenlow.kestova"));
}

void answerHelpOrVersion(int argc, char **argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    QCommandLineParser parser;
    const auto [help, version] = describeCommandLine(parser);
    // Errors wait for the full reading, once Qt has taken its own options
    // (-platform, -style, …) that this one does not know.
    parser.parse(arguments);
    if (!parser.isSet(help) && !parser.isSet(version))
        return;
    QCoreApplication application(argc, argv);
    nameApplication();
    if (parser.isSet(help))
        parser.showHelp(0);
    parser.showVersion();
}

QStringList packageArguments()
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(QCoreApplication::arguments());
    return parser.positionalArguments();
}

void KestovaProcess::tell(const QString &path, const QString &problem)
{
    if (m_told.contains(path))
        return;
    m_told.insert(path);
    tellTerminal(path, problem);
}

std::unique_ptr<KestovaProcess> KestovaProcess::start(const QString &serverName,
                                                      const QStringList &paths, int *exitStatus,
                                                      bool alerts)
{
    // Two starts at once decide one after the other, so that exactly one of
    // them listens and the other hands its packages over.
    std::optional<QLockFile> starting;
    bool decides = false;
    if (!serverName.isEmpty()) {
        starting.emplace(serverName + QStringLiteral(".lock"));
        decides = starting->tryLock(startLockTimeoutMilliseconds);
        if (KestovaApplication::handOver(serverName, paths))
            return nullptr;
    }
    // No window is open yet to show an alert on, so the terminal that
    // started the program hears at once what it cannot open.
    QStringList packages;
    QList<KestovaApplication::OpenFailure> problems;
    for (const QString &path : paths) {
        const QString problem = packageProblem(path);
        if (problem.isEmpty()) {
            packages.append(path);
        } else if (std::none_of(problems.cbegin(), problems.cend(),
                                [&path](const auto &told) { return told.path == path; })) {
            problems.append({path, problem});
            tellTerminal(path, problem);
        }
    }
    const bool nothingLeft = !paths.isEmpty() && packages.isEmpty();
    if (nothingLeft && !alerts) {
        if (exitStatus)
            *exitStatus = 1;
        return nullptr;
    }

    std::unique_ptr<KestovaProcess> process(new KestovaProcess);
    for (const KestovaApplication::OpenFailure &problem : std::as_const(problems))
        process->m_told.insert(problem.path);
    KestovaApplication &kestova = process->m_application;
    kestova.setAlertsWithoutWindow(alerts);
    // A deck named here that turns out unreadable is told too, once, also
    // while a window shows its alert.
    QObject::connect(
        &kestova, &KestovaApplication::openFailed, &kestova,
        [process = process.get(), named = QSet<QString>(packages.cbegin(), packages.cend())](
            const QString &path, const QString &reason) {
            if (named.contains(path))
                process->tell(path, reason);
        });
    QObject::connect(&kestova, &KestovaApplication::openFailedWithNoWindow, &kestova,
                     [process = process.get()](const QString &path, const QString &reason) {
                         process->tell(path, reason);
                         process->m_exitStatus = 1;
                     });
    QObject::connect(
        &kestova, &KestovaApplication::quitRequested, &kestova,
        [status = &process->m_exitStatus] { QCoreApplication::exit(*status); },
        Qt::QueuedConnection);
    if (decides) {
        kestova.listen(serverName);
        starting->unlock();
    }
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
    kestova.start(paths, problems);
    return process;
}

} // namespace kestova
