#include "kestova_process.h"

#include "app/deck_window.h"
#include "app/settings_store.h"
#include "document/deck_document.h"
#include "model/bidi_text.h"
#include "ui/alerts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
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

// Each package of `paths` once, as first spelled, where it was last named,
// as the alert of those that cannot be opened names them.
QStringList eachPackageOnce(const QStringList &paths)
{
    QStringList once;
    QStringList keys;
    for (const QString &path : paths) {
        const QString key = KestovaApplication::packageKey(path);
        QString spelled = path;
        if (const qsizetype earlier = keys.indexOf(key); earlier >= 0) {
            keys.removeAt(earlier);
            spelled = once.takeAt(earlier);
        }
        keys.append(key);
        once.append(spelled);
    }
    return once;
}

// The terminal that started the program hears `text` on one line.
void tellLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs(QStringLiteral("kestova: %1\n").arg(text).toLocal8Bit().constData(), stderr);
}

// The terminal that started the program hears on one line what it cannot
// open.
void tellTerminal(const QString &path, const QString &problem)
{
    tellLine(QStringLiteral("%1: %2").arg(path, problem));
}

// Where the Kestova that listens took the packages of this start but does
// not answer, it may have any of them open: neither program opens them.
// Told on the terminal and, where someone sees the screen, in an alert that
// the start waits for.
void tellUnanswered(const QStringList &paths, bool alerts)
{
    const QString reason = KestovaProcess::tr("Kestova is already running but does not answer");
    const QStringList packages = eachPackageOnce(paths);
    if (packages.isEmpty())
        tellLine(reason);
    for (const QString &path : packages)
        tellTerminal(path, reason);
    if (!alerts)
        return;
    QStringList names;
    for (const QString &path : packages)
        names.append(
            KestovaProcess::tr("“%1”").arg(isolatedText(KestovaApplication::packageName(path))));
    const QString why = KestovaProcess::tr(
        "Kestova is already running but does not answer: it may be stopped in a debugger or "
        "suspended.");
    QString text;
    QString informative;
    if (names.isEmpty()) {
        text = KestovaProcess::tr("A new deck could not be opened.");
        informative = why + u' ' + KestovaProcess::tr("Start Kestova again once it goes on.");
    } else if (names.size() == 1) {
        text = KestovaProcess::tr("The document %1 could not be opened.").arg(names.first());
        informative = why + u' ' + KestovaProcess::tr("Open the deck again once it goes on.");
    } else {
        text = KestovaProcess::tr("%n documents could not be opened.", nullptr, int(names.size()));
        informative = names.join(QStringLiteral(", ")) + QStringLiteral("\n\n") + why + u' ' +
                      KestovaProcess::tr("Open the decks again once it goes on.");
    }
    QMessageBox *alert = openAlert(nullptr, QMessageBox::Warning, text, informative);
    QEventLoop answered;
    QObject::connect(alert, &QMessageBox::finished, &answered, &QEventLoop::quit);
    answered.exec();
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

KestovaProcess::SettingsFlush::~SettingsFlush()
{
    SettingsStore *store = SettingsStore::installed();
    if (!store)
        return;
    // Settings objects that outlive the windows write what changed last.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    if (!store->finish(SettingsStore::defaultLimit) && !store->problem())
        tellLine(tr("The settings that changed last could not be saved: %1 did not let Kestova "
                    "write it in time.")
                     .arg(store->fileName()));
}

bool KestovaProcess::isNamed(const QString &path) const
{
    const QString key = KestovaApplication::packageKey(path);
    return std::any_of(m_named.cbegin(), m_named.cend(),
                       [&key](const Named &entry) { return entry.key == key; });
}

void KestovaProcess::settle(const QString &path, const std::optional<QString> &problem)
{
    const QString key = KestovaApplication::packageKey(path);
    const auto named = std::find_if(m_named.begin(), m_named.end(),
                                    [&key](const Named &entry) { return entry.key == key; });
    if (named == m_named.end()) {
        // Handed over by a later start, with no window left to show it on.
        if (problem && !m_told.contains(key)) {
            m_told.insert(key);
            tellTerminal(path, *problem);
        }
        return;
    }
    if (!named->settled) {
        named->settled = true;
        named->problem = problem;
    }
    // In the order named: a package waits for those named before it.
    for (const Named &entry : std::as_const(m_named)) {
        if (!entry.settled)
            return;
        if (entry.problem && !m_told.contains(entry.key)) {
            m_told.insert(entry.key);
            tellTerminal(entry.path, *entry.problem);
        }
    }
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
        switch (KestovaApplication::handOver(serverName, paths)) {
        case KestovaApplication::HandOver::taken:
            return nullptr;
        case KestovaApplication::HandOver::unanswered:
            // Later starts need not wait while the alert is up.
            starting.reset();
            tellUnanswered(paths, alerts);
            if (exitStatus)
                *exitStatus = 1;
            return nullptr;
        case KestovaApplication::HandOver::noneTook:
            break;
        }
    }
    // No window is open yet to show an alert on, so the terminal that
    // started the program hears what it cannot open: each package once, in
    // the order named, as soon as those named before it are settled.
    QList<Named> named;
    QStringList problems;
    for (const QString &path : eachPackageOnce(paths)) {
        named.append({KestovaApplication::packageKey(path), path, std::nullopt, false});
        problems.append(KestovaApplication::openProblem(path));
    }
    // With nothing to open and nobody to see an alert, nothing starts.
    if (!paths.isEmpty() && !alerts && !problems.contains(QString())) {
        for (qsizetype i = 0; i < named.size(); ++i)
            tellTerminal(named.at(i).path, problems.at(i));
        if (exitStatus)
            *exitStatus = 1;
        return nullptr;
    }

    // Every QSettings of the process from here on keeps the settings in
    // memory; the start waits a limited time for the file.
    SettingsStore *store =
        serverName.isEmpty() ? nullptr : SettingsStore::install(QFileInfo(serverName).path());
    std::unique_ptr<KestovaProcess> process(new KestovaProcess);
    process->m_named = named;
    KestovaApplication &kestova = process->m_application;
    kestova.setAlertsWithoutWindow(alerts);
    if (store) {
        const auto tell = [&kestova](const SettingsProblem &problem) {
            tellLine(problem.text + u' ' + problem.informativeText);
            kestova.showSettingsProblem(problem.text, problem.informativeText);
        };
        if (const std::optional<SettingsProblem> problem = store->problem())
            tell(*problem);
        QObject::connect(store, &SettingsStore::problemFound, &kestova, tell);
    }
    // A deck named here that turns out unreadable is told too, once, also
    // while a window shows its alert.
    QObject::connect(&kestova, &KestovaApplication::openFailed, &kestova,
                     [process = process.get()](const QString &path, const QString &reason) {
                         if (process->isNamed(path))
                             process->settle(path, reason);
                     });
    QObject::connect(&kestova, &KestovaApplication::windowOpened, &kestova,
                     [process = process.get()](const DeckWindow *window) {
                         if (!window->document()->path().isEmpty())
                             process->settle(window->document()->path(), std::nullopt);
                     });
    QObject::connect(&kestova, &KestovaApplication::openFailedWithNoWindow, &kestova,
                     [process = process.get()](const QString &path, const QString &reason) {
                         process->settle(path, reason);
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
    kestova.start(paths);
    return process;
}

} // namespace kestova
