#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "model/deck_json.h"
#include "support/run_until.h"
#include "support/stopped_holder.h"
#include "support/wait.h"

#include "app_fixture.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Whether a connection waits to be taken at a socket listening in
// `folder`. The system lists it beside the listening socket, under the
// address that one was bound to (Qt binds it in a folder of its own, then
// moves it to its name); only the listening one is flagged as taking
// connections.
bool connectionWaitsIn(const QString &folder)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    QSet<QByteArray> listening;
    QList<QByteArray> others;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 8 || !fields.at(7).startsWith(prefix))
            continue;
        if (fields.at(3) == "00010000")
            listening.insert(fields.at(7));
        else
            others.append(fields.at(7));
    }
    return std::any_of(others.cbegin(), others.cend(),
                       [&](const QByteArray &address) { return listening.contains(address); });
}

struct ProgramRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the kestova program as a terminal would, with a home and a run-time
// folder of its own (where a running Kestova listens).
class CommandLineTest : public ::testing::Test
{
protected:
    CommandLineTest()
    {
        QDir(m_folder.path())
            .mkdir(QStringLiteral("runtime"),
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString folder() const { return m_folder.path(); }
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QString runtimeFolder() const { return path(QStringLiteral("runtime")); }

    struct BrokenPackage
    {
        QString path;
        // What reading it says.
        QString problem;
    };
    // Writes the deck package `name` of one slide with its deck.json cut in
    // half.
    BrokenPackage writeBrokenPackage(const QString &name) const
    {
        const QString package = writeDeckPackage(folder(), name, numberedDeck(1));
        QFile json(QDir(package).filePath(QStringLiteral("deck.json")));
        EXPECT_TRUE(json.open(QIODevice::ReadWrite));
        const QByteArray half = json.readAll().first(json.size() / 2);
        EXPECT_TRUE(json.resize(half.size()));
        return {package, readDeck(half).error().message()};
    }
    // The environment, with the configuration folder in the program's home
    // named; the folder of the settings file there is made.
    QProcessEnvironment settingsEnvironment() const
    {
        EXPECT_TRUE(QDir().mkpath(QFileInfo(settingsFile()).path()));
        QProcessEnvironment settings = environment();
        settings.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/.config")));
        return settings;
    }
    QString settingsFile() const
    {
        return path(QStringLiteral("home/.config/Kestova/Kestova.conf"));
    }
    bool settingsFileHolds(const QString &text) const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
    }
    // Where a running Kestova listens when the run-time folder is no use.
    QString privateSocket() const
    {
        return path(QStringLiteral("home/.local/share/Kestova/Kestova/run/kestova.socket"));
    }

    QProcessEnvironment environment(bool withDisplay = true) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        if (withDisplay) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                environment.remove(QString::fromLatin1(name));
        }
        return environment;
    }

    // Starts the program in the test's folder, and returns once this side has
    // heard that it runs: a program that starts fast may show its window
    // before the event loop tells the QProcess so, and a case that then finds
    // the window would see the process still starting.
    void start(QProcess &process, const QStringList &arguments,
               const QProcessEnvironment &environment) const
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_folder.path());
        process.start(QStringLiteral(KESTOVA_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(test::expectedWaitMs))
            << process.errorString().toStdString();
    }

    // Starts the program as start() does and waits until it has painted its
    // first deck window; false, with the program's words, where it ends
    // first.
    ::testing::AssertionResult startShown(QProcess &process, const QStringList &arguments,
                                          QProcessEnvironment environment) const
    {
        environment.insert(QStringLiteral("KESTOVA_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        start(process, arguments, environment);
        QByteArray output;
        const bool shown = kestova::test::runUntil(
            [&] {
                output += process.readAllStandardOutput();
                return output.contains("first deck window painted") ||
                       process.state() == QProcess::NotRunning;
            },
            kestova::test::expectedWaitMs);
        if (shown && process.state() == QProcess::Running)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << process.readAllStandardError().toStdString();
    }

    // Runs the program until it ends by itself; one that opens a window does
    // not, and fails.
    ProgramRun run(const QStringList &arguments, bool withDisplay = true) const
    {
        return run(arguments, environment(withDisplay));
    }

    ProgramRun run(const QStringList &arguments, const QProcessEnvironment &environment) const
    {
        QProcess process;
        start(process, arguments, environment);
        ProgramRun result;
        if (!kestova::test::runUntil([&] { return process.state() == QProcess::NotRunning; },
                                     kestova::test::expectedWaitMs) ||
            process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "kestova did not end by itself";
            return result;
        }
        result.exitCode = process.exitCode();
        result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

private:
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(CommandLineTest, HelpAndVersionAnswerWithoutADisplayOrAWindow)
{
    const ProgramRun version = run({QStringLiteral("--version")}, false);
    EXPECT_EQ(version.exitCode, 0) << version.errors.toStdString();
    EXPECT_EQ(version.output, QStringLiteral("Kestova " KESTOVA_VERSION "\n"));
    EXPECT_EQ(run({QStringLiteral("-v")}, false).output, version.output);

    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        SCOPED_TRACE(option.toStdString());
        const ProgramRun help = run({option, QStringLiteral("Talk.kestova")}, false);
        EXPECT_EQ(help.exitCode, 0) << help.errors.toStdString();
        EXPECT_TRUE(help.output.startsWith(QStringLiteral("Usage: "))) << help.output.toStdString();
        for (const char *text : {"[PACKAGE…]", "--version", "Deck packages to open"})
            EXPECT_TRUE(help.output.contains(QString::fromUtf8(text))) << text;
        EXPECT_EQ(help.errors, QString());
    }
}

TEST_F(CommandLineTest, SaysOnOneLineWhatIsNotADeckAndEndsWithAFailure)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Photos"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Empty.kestova"))));
    QFile file(path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString sound = writeDeckPackage(folder(), QStringLiteral("Sound"), numberedDeck(1));
    // A package whose deck.json leads elsewhere, to a sound deck.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Linked.kestova"))));
    ASSERT_TRUE(QFile::link(QDir(sound).filePath(QStringLiteral("deck.json")),
                            path(QStringLiteral("Linked.kestova/deck.json"))));
    const BrokenPackage broken = writeBrokenPackage(QStringLiteral("Broken"));
    // A package whose deck.json is a fifo: the reader tells why.
    const QString piped = writeDeckPackage(folder(), QStringLiteral("Piped"), numberedDeck(1));
    ASSERT_TRUE(QFile::remove(piped + QStringLiteral("/deck.json")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped + QStringLiteral("/deck.json")).constData(), 0644),
              0);
    const QString missing = QStringLiteral("No such file or folder");
    const QString notADeck =
        QStringLiteral("Not a Kestova deck package (a folder holding deck.json)");
    const std::vector<std::pair<QString, QString>> cases{
        {path(QStringLiteral("Missing.kestova")), missing},
        {path(QStringLiteral("Photos")), notADeck},
        {path(QStringLiteral("Empty.kestova")), notADeck},
        {path(QStringLiteral("notes.txt")), notADeck},
        {path(QStringLiteral("Linked.kestova")), notADeck},
        {broken.path, broken.problem},
        {piped, QStringLiteral("The file “Piped.kestova” couldn’t be opened because its "
                               "deck.json is not a regular file.")},
    };
    for (const auto &[package, problem] : cases) {
        SCOPED_TRACE(package.toStdString());
        const ProgramRun start = run({package});
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_EQ(start.output, QString());
        EXPECT_EQ(start.errors, QStringLiteral("kestova: %1: %2\n").arg(package, problem));
    }

    const ProgramRun both = run({path(QStringLiteral("Photos")), path(QStringLiteral("Gone"))});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_EQ(both.errors.count(u'\n'), 2) << both.errors.toStdString();

    const ProgramRun unknown = run({QStringLiteral("--present")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.errors.contains(QStringLiteral("Unknown option 'present'")))
        << unknown.errors.toStdString();
}

// A deck that turns out unreadable once read is named on standard error
// too, also while a deck named beside it opens and its window shows the
// alert, and so is each package that cannot be opened, once.
TEST_F(CommandLineTest, NamesEveryPackageThatCannotBeOpenedBesideOnesThatOpen)
{
    const QString good = writeDeckPackage(folder(), QStringLiteral("Good"), numberedDeck(1));
    const auto [bad, problem] = writeBrokenPackage(QStringLiteral("Bad"));
    const QString badLine = QStringLiteral("kestova: %1: %2").arg(bad, problem);
    const QString missing = path(QStringLiteral("Missing.kestova"));
    const QString missingLine = QStringLiteral("kestova: %1: No such file or folder").arg(missing);

    struct Case
    {
        const char *name;
        QStringList arguments;
        bool opens;
        QStringList lines;
    };
    const Case cases[] = {
        {"good then bad", {good, bad}, true, {badLine}},
        {"bad then good", {bad, good}, true, {badLine}},
        {"bad, missing and good", {bad, missing, good}, true, {missingLine, badLine}},
        // One package, spelled two ways, is named once.
        {"bad twice",
         {bad, QDir(bad).filePath(QStringLiteral("..")) + QStringLiteral("/Bad.kestova")},
         false,
         {badLine}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment reporting = environment();
        reporting.insert(QStringLiteral("KESTOVA_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        QProcess program;
        start(program, c.arguments, reporting);
        QByteArray output;
        QByteArray errors;
        // What the program says of packages, sorted; Qt may say more.
        const auto said = [&] {
            errors += program.readAllStandardError();
            QStringList lines = QString::fromLocal8Bit(errors)
                                    .split(u'\n', Qt::SkipEmptyParts)
                                    .filter(QRegularExpression(QStringLiteral("^kestova: ")));
            lines.sort();
            return lines;
        };
        const auto told = [&] {
            output += program.readAllStandardOutput();
            return said().size() >= c.lines.size() &&
                   (!c.opens || output.contains("first deck window painted"));
        };
        EXPECT_TRUE(kestova::test::runUntil(
            [&] { return told() || program.state() == QProcess::NotRunning; },
            kestova::test::expectedWaitMs))
            << errors.toStdString();
        if (c.opens) {
            EXPECT_EQ(program.state(), QProcess::Running);
            program.kill();
        }
        // One that ends by itself may have been heard ending already.
        if (program.state() != QProcess::NotRunning) {
            EXPECT_TRUE(program.waitForFinished(test::expectedWaitMs));
        }
        QStringList expected = c.lines;
        expected.sort();
        EXPECT_EQ(said().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
        if (!c.opens) {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 1);
        }
    }
}

// Standard error tells what cannot be opened as the alert does: in the
// order named, whichever is found out first, and each package once however
// its path is spelled, where it was last named, as it was first spelled.
TEST_F(CommandLineTest, TellsWhatCannotBeOpenedInTheOrderNamedAndEachPackageOnce)
{
    const auto [broken, problem] = writeBrokenPackage(QStringLiteral("Broken"));
    const QString brokenLine = QStringLiteral("kestova: %1: %2\n").arg(broken, problem);
    const QString missing = path(QStringLiteral("Missing.kestova"));
    const QString relative = QStringLiteral("./Missing.kestova");
    const auto missingLine = [](const QString &spelled) {
        return QStringLiteral("kestova: %1: No such file or folder\n").arg(spelled);
    };
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString errors;
    };
    const Case cases[] = {
        {"broken then missing", {broken, missing}, brokenLine + missingLine(missing)},
        {"missing then broken", {missing, broken}, missingLine(missing) + brokenLine},
        {"missing given two ways", {missing, relative}, missingLine(missing)},
        {"missing two ways around the broken one",
         {missing, broken, relative},
         brokenLine + missingLine(missing)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun start = run(c.arguments);
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_EQ(start.errors.toStdString(), c.errors.toStdString());
    }
}

TEST_F(CommandLineTest, LeavesWhatIsNotADeckToTheRunningKestovaWhoseWindowShowsTheAlert)
{
    QLocalServer running;
    ASSERT_TRUE(running.listen(QDir(runtimeFolder()).filePath(QStringLiteral("kestova.socket"))));
    // It answers as a running Kestova does, and hears the start confirm.
    QByteArray handedOver;
    QObject::connect(&running, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = running.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, [&, socket] {
            handedOver += socket->readAll();
            if (handedOver.count('\n') == 1)
                socket->write("ready\n");
        });
    });
    const QString missing = path(QStringLiteral("Missing.kestova"));

    const ProgramRun start = run({missing});

    EXPECT_EQ(start.exitCode, 0);
    EXPECT_EQ(start.errors, QString());
    // The start may end before its last line is read here.
    ASSERT_TRUE(
        kestova::test::runUntil([&] { return handedOver.count('\n') >= 2; }, test::expectedWaitMs));
    const QList<QByteArray> lines = handedOver.split('\n');
    ASSERT_EQ(lines.size(), 3) << handedOver.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lines.at(0)).array(), QJsonArray{missing});
    EXPECT_EQ(lines.at(1), "open");
}

TEST_F(CommandLineTest, AStartDoesNotWaitForALockItCannotTake)
{
    const QString lock = QDir(runtimeFolder()).filePath(QStringLiteral("kestova.socket.lock"));
    const QString missing = path(QStringLiteral("Missing.kestova"));
    const QString line = QStringLiteral("kestova: %1: No such file or folder\n").arg(missing);

    // Held by a start that goes on deciding, for longer than a lock is
    // thought stale.
    {
        QLockFile held(lock);
        ASSERT_TRUE(held.tryLock());
        QTimer freshen;
        QObject::connect(&freshen, &QTimer::timeout, [&lock] {
            QFile file(lock);
            if (file.open(QIODevice::Append))
                file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        });
        freshen.start(500);
        const ProgramRun start = run({missing});
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_EQ(start.errors, line);
    }

    // Neither taken nor removed, as a lock of another user's would be.
    ASSERT_TRUE(QDir().mkpath(lock));
    const ProgramRun start = run({missing});
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_EQ(start.errors, line);
}

// A start without a path opens a new deck and stays, taking the packages of
// later starts; its socket and lock are in a folder of the user's alone.
TEST_F(CommandLineTest, WithoutAPathOpensANewDeckAndTakesLaterStarts)
{
    const QString temporary = path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    // The stand-in Qt would take for the run-time folder, made by another
    // user first: Qt then gives none.
    const QString userName = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    QFile taken(QDir(temporary).filePath(QStringLiteral("runtime-") + userName));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    QProcessEnvironment withoutRuntime = environment();
    withoutRuntime.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    withoutRuntime.insert(QStringLiteral("TMPDIR"), temporary);
    // A lock left by a start that died while it decided.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted(test::expectedWaitMs));
    const qint64 deadProcess = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(test::expectedWaitMs));
    QFile stale(QDir(runtimeFolder()).filePath(QStringLiteral("kestova.socket.lock")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(deadProcess) + "\nkestova\n" +
                QSysInfo::machineHostName().toUtf8() + '\n');
    stale.close();

    struct Case
    {
        const char *name;
        QProcessEnvironment environment;
        QString socket;
    };
    const Case cases[] = {
        {"a stale lock in the run-time folder", environment(),
         QDir(runtimeFolder()).filePath(QStringLiteral("kestova.socket"))},
        {"no usable run-time folder", withoutRuntime, privateSocket()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QProcess running;
        EXPECT_TRUE(startShown(running, {}, test.environment));

        struct stat socket;
        ASSERT_EQ(::lstat(QFile::encodeName(test.socket).constData(), &socket), 0);
        EXPECT_TRUE(S_ISSOCK(socket.st_mode));
        struct stat folder;
        ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(test.socket).path()).constData(), &folder),
                  0);
        EXPECT_EQ(folder.st_uid, ::geteuid());
        EXPECT_EQ(folder.st_mode & 077, 0u);

        const ProgramRun later = run({}, test.environment);
        EXPECT_EQ(later.exitCode, 0);
        EXPECT_EQ(later.output, QString());
        EXPECT_EQ(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished();
    }
    // Nothing of it landed in the shared temporary folder or where it started.
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("runtime-") + userName});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("kestova.socket.lock"))));
}

// A program of the user's that holds up the settings file, stopped while it
// holds the file's lock or a FIFO in the file's place, holds up no start:
// the deck shows, and the program says once, in words, what it goes on
// without. Its recent decks reach the file once the lock is free; a FIFO is
// left as it is.
TEST_F(CommandLineTest, AStartGoesOnWhateverHoldsUpTheSettingsFile)
{
    QProcessEnvironment reporting = settingsEnvironment();
    const QString settings = settingsFile();
    const QString talk = writeDeckPackage(folder(), QStringLiteral("Talk"), numberedDeck(1));
    reporting.insert(QStringLiteral("KESTOVA_REPORT_FIRST_PAINT"), QStringLiteral("1"));

    struct Case
    {
        const char *name;
        bool fifo;
        QString said;
    };
    const Case cases[] = {
        {"its lock held by a stopped program", false,
         QStringLiteral("kestova: Kestova could not save its settings. Another program holds “%1” "
                        "and does not let go; it may be stopped in a debugger or suspended. "
                        "Kestova goes on, and saves its settings once that program lets go, while "
                        "Kestova runs. Let that program go on, or quit it.\n")
             .arg(settings + QStringLiteral(".lock"))},
        {"a FIFO in its place", true,
         QStringLiteral("kestova: Kestova could not read its settings, and goes on without them. "
                        "“%1” is not a regular file. Until it is started again, it shows no recent "
                        "decks or other settings of yours, and keeps none that change. Remove or "
                        "rename “%1”, then start Kestova again.\n")
             .arg(settings)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settings);
        std::optional<test::StoppedLockHolder> holder;
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
        } else {
            holder.emplace(settings + QStringLiteral(".lock"));
            ASSERT_TRUE(holder->holds());
        }
        QProcess program;
        start(program, {talk}, reporting);
        QByteArray output;
        QByteArray errors;
        EXPECT_TRUE(kestova::test::runUntil(
            [&] {
                output += program.readAllStandardOutput();
                errors += program.readAllStandardError();
                return (output.contains("first deck window painted") &&
                        errors.contains(c.said.toUtf8())) ||
                       program.state() == QProcess::NotRunning;
            },
            kestova::test::expectedWaitMs))
            << errors.toStdString();
        EXPECT_EQ(program.state(), QProcess::Running);
        if (holder) {
            holder->end();
            EXPECT_TRUE(kestova::test::runUntil([&] { return settingsFileHolds(talk); },
                                                kestova::test::expectedWaitMs));
        } else {
            struct stat status;
            ASSERT_EQ(::lstat(QFile::encodeName(settings).constData(), &status), 0);
            EXPECT_TRUE(S_ISFIFO(status.st_mode));
        }
        errors += program.readAllStandardError();
        EXPECT_EQ(errors.count("kestova: Kestova could not"), 1) << errors.toStdString();
        program.kill();
        program.waitForFinished();
    }
}

// A second start while the running Kestova is stopped (Ctrl+Z, a debugger)
// waits a limited time for its answer, then says that it does not answer
// and ends with a failure; once the running Kestova goes on, it answers the
// next start.
TEST_F(CommandLineTest, ASecondStartBesideAStoppedKestovaSaysItDoesNotAnswer)
{
    const QString talk = writeDeckPackage(folder(), QStringLiteral("Talk"), numberedDeck(1));
    const QString other = writeDeckPackage(folder(), QStringLiteral("Other"), numberedDeck(1));
    QProcess running;
    ASSERT_TRUE(startShown(running, {talk}, environment()));
    // Ends by itself, or fails.
    const auto startAndEnd = [&](QProcess &second) {
        start(second, {other}, environment());
        EXPECT_TRUE(kestova::test::runUntil([&] { return second.state() == QProcess::NotRunning; },
                                            120000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    };

    {
        const test::Stopped stopped(running.processId());
        QProcess second;
        startAndEnd(second);
        EXPECT_EQ(second.exitCode(), 1);
        EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardError()).toStdString(),
                  QStringLiteral("kestova: %1: Kestova is already running but does not answer\n")
                      .arg(other)
                      .toStdString());
    }
    QProcess third;
    startAndEnd(third);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(third.readAllStandardError(), QByteArray());
    running.kill();
    running.waitForFinished();
}

// A second start waits for the running Kestova's answer longer than a big
// open or save keeps that one busy: held up for five seconds (stopped, then
// going on) once the start has asked, it takes the deck over and opens it.
TEST_F(CommandLineTest, ASecondStartWaitsForAKestovaBusyForSeconds)
{
    const QString talk = writeDeckPackage(folder(), QStringLiteral("Talk"), numberedDeck(1));
    const QString other = writeDeckPackage(folder(), QStringLiteral("Other"), numberedDeck(1));
    const QProcessEnvironment settings = settingsEnvironment();
    QProcess running;
    ASSERT_TRUE(startShown(running, {talk}, settings));

    QProcess second;
    {
        const test::Stopped stopped(running.processId());
        start(second, {other}, settings);
        // Busy for five seconds from the moment the start asks, as a big
        // open or save may keep it: half the time a start waits.
        KESTOVA_WAIT_TRUE(connectionWaitsIn(runtimeFolder()), test::expectedWaitMs);
        kestova::test::runUntil([&] { return second.state() == QProcess::NotRunning; }, 5000);
    }
    KESTOVA_WAIT_TRUE(second.state() == QProcess::NotRunning, test::expectedWaitMs);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardError()).toStdString(), "");
    ASSERT_EQ(second.exitCode(), 0);
    // The running Kestova opened it, and noted it among its recent decks.
    KESTOVA_WAIT_TRUE(settingsFileHolds(other), test::expectedWaitMs);
    running.kill();
    running.waitForFinished();
}

// Two Kestova programs of the user's share the settings file, each writing
// only what it changed: a setting another program changed meanwhile stays
// as that program left it.
TEST_F(CommandLineTest, AChangeWritesOnlyTheSettingItChanged)
{
    const QString talk = writeDeckPackage(folder(), QStringLiteral("Talk"), numberedDeck(1));
    const QString paletteKey = QStringLiteral("app.accent.palette.v1.hexes");
    const QProcessEnvironment settings = settingsEnvironment();
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(paletteKey, QStringList{QStringLiteral("#112233")});
    }
    QProcess running;
    ASSERT_TRUE(startShown(running, {}, settings));

    // Another program of the user's (another Kestova, on another display)
    // changes the accent presets; then a deck handed to the running one is
    // noted among its recent decks.
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(paletteKey, QStringList{QStringLiteral("#445566")});
    }
    const ProgramRun later = run({talk}, settings);
    EXPECT_EQ(later.exitCode, 0) << later.errors.toStdString();
    KESTOVA_WAIT_TRUE(settingsFileHolds(talk), test::expectedWaitMs);
    EXPECT_TRUE(settingsFileHolds(QStringLiteral("#445566")));
    EXPECT_FALSE(settingsFileHolds(QStringLiteral("#112233")));
    running.kill();
    running.waitForFinished();
}

// On a screen someone sees, a deck that cannot be opened also stands in an
// alert, and the program ends with the failure once it is answered.
TEST_F(CommandLineTest, OnAScreenWhatCannotBeOpenedIsAlsoAnAlert)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotoolProgram = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotoolProgram.isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    QProcess display;
    display.start(xvfb,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QByteArray number;
    ASSERT_TRUE(kestova::test::runUntil(
        [&] { return (number += display.readAllStandardOutput()).endsWith('\n'); },
        test::expectedWaitMs));
    QProcessEnvironment screen = environment();
    screen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    screen.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number.trimmed());
    const auto xdotool = [&](const QStringList &arguments) {
        QProcess command;
        command.setProcessEnvironment(screen);
        command.start(xdotoolProgram, arguments);
        return command.waitForFinished(kestova::test::expectedWaitMs) && command.exitCode() == 0;
    };
    const QStringList alertWindow{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--class"), QStringLiteral("Kestova")};

    const QString broken = writeBrokenPackage(QStringLiteral("Broken")).path;
    const QString missing = path(QStringLiteral("Missing.kestova"));
    for (const QString &package : {broken, missing}) {
        SCOPED_TRACE(package.toStdString());
        QProcess program;
        start(program, {package}, screen);
        // The alert shows and waits for an answer, as a person would give
        // it; a window found while the program sets up may be gone before the
        // key reaches it.
        EXPECT_TRUE(kestova::test::runUntil(
            [&] {
                return xdotool(QStringList{QStringLiteral("sleep"), QStringLiteral("0.1")} +
                               alertWindow) ||
                       program.state() == QProcess::NotRunning;
            },
            test::expectedWaitMs));
        EXPECT_EQ(program.state(), QProcess::Running);
        EXPECT_TRUE(kestova::test::runUntil(
            [&] {
                xdotool(alertWindow + QStringList{QStringLiteral("windowfocus"),
                                                  QStringLiteral("key"), QStringLiteral("Return")});
                return program.state() == QProcess::NotRunning;
            },
            test::expectedWaitMs));
        EXPECT_EQ(program.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(errors.startsWith(QStringLiteral("kestova: %1: ").arg(package)))
            << errors.toStdString();
        EXPECT_EQ(errors.count(u'\n'), 1) << errors.toStdString();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }
    display.terminate();
    display.waitForFinished();
}
