#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include "support/run_until.h"

#include <gtest/gtest.h>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the kestova program as a terminal would, with a run-time folder of its
// own (where a running Kestova listens), until it ends by itself; one that
// opens a window does not, and fails.
class CommandLineTest : public ::testing::Test
{
protected:
    CommandLineTest()
    {
        QDir(m_folder.path())
            .mkdir(QStringLiteral("runtime"),
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const QString &name) const { return m_folder.filePath(name); }
    QString runtimeFolder() const { return path(QStringLiteral("runtime")); }

    ProgramRun run(const QStringList &arguments, bool withDisplay = true) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        if (withDisplay) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                environment.remove(QString::fromLatin1(name));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KESTOVA_PROGRAM), arguments);
        ProgramRun result;
        if (!kestova::test::runUntil([&] { return process.state() == QProcess::NotRunning; },
                                     30000) ||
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
    const QString missing = QStringLiteral("No such file or folder");
    const QString notADeck =
        QStringLiteral("Not a Kestova deck package (a folder holding deck.json)");
    const std::vector<std::pair<QString, QString>> cases{
        {path(QStringLiteral("Missing.kestova")), missing},
        {path(QStringLiteral("Photos")), notADeck},
        {path(QStringLiteral("Empty.kestova")), notADeck},
        {path(QStringLiteral("notes.txt")), notADeck},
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

TEST_F(CommandLineTest, LeavesWhatIsNotADeckToTheRunningKestovaWhoseWindowShowsTheAlert)
{
    QLocalServer running;
    ASSERT_TRUE(running.listen(QDir(runtimeFolder()).filePath(QStringLiteral("kestova.socket"))));
    QByteArray handedOver;
    QObject::connect(&running, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = running.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead,
                         [&, socket] { handedOver += socket->readAll(); });
    });
    const QString missing = path(QStringLiteral("Missing.kestova"));

    const ProgramRun start = run({missing});

    EXPECT_EQ(start.exitCode, 0);
    EXPECT_EQ(start.errors, QString());
    ASSERT_TRUE(kestova::test::runUntil([&] { return !handedOver.isEmpty(); }, 5000));
    EXPECT_EQ(QJsonDocument::fromJson(handedOver).array(), QJsonArray{missing});
}
