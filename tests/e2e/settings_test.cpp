// The settings file held up by another program of the user's while Kestova
// runs: the windows go on answering, and the program says so.

#include "e2e_harness.h"

#include "app/app_fixture.h"
#include "app/deck_window.h"
#include "app/recent_decks.h"
#include "app/settings_store.h"
#include "support/stopped_holder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

using namespace kestova;
using namespace kestova::e2e;

namespace {

QString settingsFile()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
        .filePath(QStringLiteral("Kestova/Kestova.conf"));
}

// The folder of the settings file.
QString settingsFolder()
{
    return QFileInfo(settingsFile()).path();
}

QByteArray settingsFileBytes()
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool settingsFileHolds(const QString &text)
{
    return QString::fromUtf8(settingsFileBytes()).contains(text);
}

// Saves the deck of `window` as the package at `path`, as the user does
// through File › Save As…, and waits until the window names it.
bool saveAs(DeckWindow *window, const QString &path)
{
    return chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Save As…")}) &&
           chooseFile(path) &&
           test::runUntil(
               [&] { return window->displayName() == QFileInfo(path).completeBaseName(); },
               waitMilliseconds);
}

// Holds the thread of the settings file each time it reaches `step`, as a
// disk that does not answer would, until let go.
class HeldStep
{
public:
    explicit HeldStep(SettingsFileStep step) : m_state(std::make_shared<State>())
    {
        holdSettingsFileSteps([state = m_state, step](SettingsFileStep reached) {
            if (reached != step)
                return;
            std::unique_lock lock(state->mutex);
            ++state->reached;
            ++state->waiting;
            const int turn = state->turn;
            state->changed.wait(lock, [&] { return !state->holding || state->turn != turn; });
            --state->waiting;
        });
    }
    ~HeldStep()
    {
        holdSettingsFileSteps({});
        stop();
    }
    HeldStep(const HeldStep &) = delete;
    HeldStep &operator=(const HeldStep &) = delete;

    // How many times the thread has reached the step.
    int reached() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->reached;
    }
    // Whether it waits there now.
    bool waiting() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->waiting > 0;
    }
    // Lets it go on; it is held again where it next reaches the step.
    void letGo()
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->turn;
        m_state->changed.notify_all();
    }
    // Lets it go on, and holds it no more.
    void stop()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->holding = false;
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int reached = 0;
        int waiting = 0;
        int turn = 0;
        bool holding = true;
    };
    std::shared_ptr<State> m_state;
};

// Puts what stands at `a` at `b` and what stands at `b` at `a`, at once.
bool exchange(const QString &a, const QString &b)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                       QFile::encodeName(b).constData(), RENAME_EXCHANGE) == 0;
}

} // namespace

// arguments: the deck, where Save As puts it, and how the settings file is
// held up once the deck is open: "lock" (a stopped program holds its lock)
// or "fifo" (a FIFO in its place).
KESTOVA_E2E_SESSION(SettingsHeldUp_saveAs)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Notes"));
    ASSERT_TRUE(window);
    // The open's own note of the deck is written first.
    KESTOVA_WAIT_TRUE(settingsFileHolds(arguments.at(0)), waitMilliseconds);
    const bool fifo = arguments.at(2) == QStringLiteral("fifo");
    std::optional<test::StoppedLockHolder> holder;
    if (fifo) {
        ASSERT_TRUE(QFile::remove(settingsFile()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
    } else {
        holder.emplace(settingsFile() + QStringLiteral(".lock"));
        ASSERT_TRUE(holder->holds());
    }

    // Save As notes the deck's new place among the recent decks.
    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Save As…")}));
    ASSERT_TRUE(chooseFile(arguments.at(1)));
    KESTOVA_WAIT_EQ(window->displayName(), QStringLiteral("Elsewhere"), waitMilliseconds);
    QMessageBox *alert = waitForAlert(QStringLiteral("Kestova could not save its settings."));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->parentWidget(), window);
    EXPECT_EQ(alert->informativeText(),
              fifo ? QStringLiteral("“%1” is not a regular file. Kestova goes on; settings that "
                                    "change now are kept only until it quits. Remove or rename "
                                    "“%1”, then start Kestova again.")
                         .arg(settingsFile())
                   : QStringLiteral("Another program holds “%1.lock” and does not let go; it may "
                                    "be stopped in a debugger or suspended. Kestova goes on, and "
                                    "saves its settings once that program lets go, while Kestova "
                                    "runs. Let that program go on, or quit it.")
                         .arg(settingsFile()));
    ASSERT_TRUE(clickButton(alert, QStringLiteral("OK")));

    if (holder) {
        // Once the other program lets go, what changed is written.
        holder->end();
        KESTOVA_WAIT_TRUE(settingsFileHolds(arguments.at(1)), waitMilliseconds);
    } else {
        struct stat status;
        ASSERT_EQ(::lstat(QFile::encodeName(settingsFile()).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, AHeldUpSettingsFileHoldsUpNoSave)
{
    for (const QString &how : {QStringLiteral("lock"), QStringLiteral("fifo")}) {
        SCOPED_TRACE(how.toStdString());
        const QString deck = kestova::testing::writeDeckPackage(
            documents(), QStringLiteral("Notes"), kestova::testing::numberedDeck(2));
        const QString elsewhere = QDir(documents()).filePath(QStringLiteral("Elsewhere.kestova"));
        QFile::remove(QDir(home()).filePath(QStringLiteral(".config/Kestova/Kestova.conf")));
        EXPECT_TRUE(runSession("SettingsHeldUp_saveAs", {deck, elsewhere, how}));
        ASSERT_TRUE(QDir(deck).removeRecursively());
        ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    }
}

// arguments: the deck. Once it is open, a file takes the place of the
// settings file's folder, so that nothing can be written there, the recent
// decks are cleared, and then the folder comes back.
KESTOVA_E2E_SESSION(SettingsUnwritable_clearRecent)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Notes"));
    ASSERT_TRUE(window);
    KESTOVA_WAIT_TRUE(settingsFileHolds(arguments.at(0)), waitMilliseconds);
    const QString folder = settingsFolder();
    const QString blocker = folder + QStringLiteral(".blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(exchange(blocker, folder));

    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Open Recent"),
                                    QStringLiteral("Clear Menu")}));
    QMessageBox *alert = waitForAlert(QStringLiteral("Kestova could not save its settings."));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("“%1” cannot be written. Kestova goes on, and saves its settings "
                             "once it can, while it runs. Make sure that “%2” is a folder you may "
                             "write in, and that you may write “%1”.")
                  .arg(settingsFile(), settingsFolder()));
    ASSERT_TRUE(clickButton(alert, QStringLiteral("OK")));

    // Once the folder is back, what was cleared reaches the file with no
    // other change to carry it.
    ASSERT_TRUE(exchange(blocker, folder));
    ASSERT_TRUE(QFile::remove(blocker));
    KESTOVA_WAIT_TRUE(!settingsFileHolds(arguments.at(0)), waitMilliseconds);
    EXPECT_TRUE(QFileInfo(settingsFile()).isFile());
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, ASettingsChangeThatCannotBeWrittenIsWrittenOnceItCan)
{
    const QString deck = kestova::testing::writeDeckPackage(documents(), QStringLiteral("Notes"),
                                                            kestova::testing::numberedDeck(2));
    EXPECT_TRUE(runSession("SettingsUnwritable_clearRecent", {deck}));
}

// arguments: the deck. The settings file may not be read by the user.
KESTOVA_E2E_SESSION(SettingsUnreadable_start)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Notes"));
    ASSERT_TRUE(window);
    QMessageBox *alert = waitForAlert(
        QStringLiteral("Kestova could not read its settings, and goes on without them."));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->parentWidget(), window);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("“%1” cannot be read. Until it is started again, it shows no recent "
                             "decks or other settings of yours, and keeps none that change. Give "
                             "yourself permission to read “%1”, then start Kestova again.")
                  .arg(settingsFile()));
    ASSERT_TRUE(clickButton(alert, QStringLiteral("OK")));
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, ASettingsFileThatMayNotBeReadIsNamedWithWhatToDo)
{
    const QString deck = kestova::testing::writeDeckPackage(documents(), QStringLiteral("Notes"),
                                                            kestova::testing::numberedDeck(2));
    const QString file = QDir(home()).filePath(QStringLiteral(".config/Kestova/Kestova.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("RecentDecks"), QStringList{deck});
    }
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray before = read.readAll();
    read.close();
    ASSERT_TRUE(QFile::setPermissions(file, {}));
    runSessionsAsOrdinaryUser();
    EXPECT_TRUE(runSession("SettingsUnreadable_start", {deck}));
    // Never written over.
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), before);
}

// arguments: the deck and where Save As puts it. The one reading of the
// settings file is held up past the start's limit, and ends after it.
KESTOVA_E2E_SESSION(SettingsReadLate_saveAs)
{
    HeldStep held(SettingsFileStep::read);
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Notes"));
    ASSERT_TRUE(window);
    QMessageBox *alert = waitForAlert(
        QStringLiteral("Kestova could not read its settings, and goes on without them."));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->parentWidget(), window);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Reading “%1” did not end within 5 seconds. Until it is started "
                             "again, it shows no recent decks or other settings of yours, and "
                             "keeps none that change. Make sure that the disk that holds “%2” "
                             "answers, then start Kestova again.")
                  .arg(settingsFile(), settingsFolder()));
    ASSERT_TRUE(clickButton(alert, QStringLiteral("OK")));

    // The reading ends late, and a setting changes after it: Save As notes
    // the deck's new place among the recent decks.
    EXPECT_TRUE(held.waiting());
    held.stop();
    ASSERT_TRUE(saveAs(window, arguments.at(1)));
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, ASettingsFileReadTooLateIsNeverWrittenOver)
{
    const QString deck = kestova::testing::writeDeckPackage(documents(), QStringLiteral("Notes"),
                                                            kestova::testing::numberedDeck(2));
    const QString file = QDir(home()).filePath(QStringLiteral(".config/Kestova/Kestova.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("RecentDecks"),
                          QStringList{QDir(documents()).filePath(QStringLiteral("Old.kestova"))});
        settings.setValue(QStringLiteral("app.accent.palette.v1.hexes"),
                          QStringList{QStringLiteral("#112233"), QStringLiteral("#445566")});
        settings.setValue(QStringLiteral("trustedActionFingerprints.v1"),
                          QStringList{QStringLiteral("0123456789abcdef")});
    }
    QFile settings(file);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();

    EXPECT_TRUE(
        runSession("SettingsReadLate_saveAs",
                   {deck, QDir(documents()).filePath(QStringLiteral("Elsewhere.kestova"))}));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(settings.readAll()).toStdString(),
              QString::fromUtf8(before).toStdString());
}

// arguments: the deck, where Save As puts it, and how the recent decks
// change again while the write of that is held up: "clear" (Clear Menu) or
// a path (a second Save As, there). The held write then fails, a file in
// the settings folder's place, and is tried again once the folder is back.
KESTOVA_E2E_SESSION(SettingsWriteHeld_changedMeanwhile)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Notes"));
    ASSERT_TRUE(window);
    KESTOVA_WAIT_TRUE(settingsFileHolds(arguments.at(0)), waitMilliseconds);
    const QByteArray before = settingsFileBytes();

    HeldStep held(SettingsFileStep::write);
    ASSERT_TRUE(saveAs(window, arguments.at(1)));
    QMessageBox *alert = waitForAlert(QStringLiteral("Kestova could not save its settings."));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Saving “%1” did not end within 5 seconds. Kestova goes on, and "
                             "saves its settings once it can, while it runs. Make sure that the "
                             "disk that holds “%2” answers.")
                  .arg(settingsFile(), settingsFolder()));
    ASSERT_TRUE(clickButton(alert, QStringLiteral("OK")));
    // The write held is the one of the Save As.
    ASSERT_EQ(held.reached(), 1);
    ASSERT_TRUE(held.waiting());

    const bool clear = arguments.at(2) == QStringLiteral("clear");
    if (clear) {
        ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Open Recent"),
                                        QStringLiteral("Clear Menu")}));
    } else {
        ASSERT_TRUE(saveAs(window, arguments.at(2)));
    }
    // The change reaches the settings' thread now, not at the program's
    // next turn, before the held write fails.
    QSettings settings;
    KESTOVA_WAIT_EQ(RecentDecks::paths(settings).value(0), clear ? QString() : arguments.at(2),
                    waitMilliseconds);
    settings.sync();
    const QString folder = settingsFolder();
    const QString blocker = folder + QStringLiteral(".blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(exchange(blocker, folder));
    held.letGo();
    // Tried again, after the failure; by then the folder is back.
    KESTOVA_WAIT_TRUE(held.reached() == 2 && held.waiting(), waitMilliseconds);
    ASSERT_TRUE(exchange(blocker, folder));
    ASSERT_TRUE(QFile::remove(blocker));
    held.stop();

    KESTOVA_WAIT_TRUE(settingsFileBytes() != before, waitMilliseconds);
    if (clear) {
        for (const QString &deck : {arguments.at(0), arguments.at(1)})
            EXPECT_FALSE(settingsFileHolds(deck)) << deck.toStdString();
    } else {
        for (const QString &deck : {arguments.at(0), arguments.at(1), arguments.at(2)})
            EXPECT_TRUE(settingsFileHolds(deck)) << deck.toStdString();
    }
    ASSERT_TRUE(program.quit(window));
}

// A change made while the write of an earlier one is held up and then
// fails is what reaches the file once the write goes through.
TEST_F(EndToEndTest, ASettingChangedWhileItsWriteFailsEndsAsLastChanged)
{
    for (const QString &meanwhile : {QStringLiteral("clear"), QStringLiteral("Third")}) {
        SCOPED_TRACE(meanwhile.toStdString());
        const QString deck = kestova::testing::writeDeckPackage(
            documents(), QStringLiteral("Notes"), kestova::testing::numberedDeck(2));
        const QString elsewhere = QDir(documents()).filePath(QStringLiteral("Elsewhere.kestova"));
        const QString third = QDir(documents()).filePath(QStringLiteral("Third.kestova"));
        QFile::remove(QDir(home()).filePath(QStringLiteral(".config/Kestova/Kestova.conf")));
        EXPECT_TRUE(runSession(
            "SettingsWriteHeld_changedMeanwhile",
            {deck, elsewhere, meanwhile == QStringLiteral("clear") ? meanwhile : third}));
        for (const QString &package : {deck, elsewhere, third})
            QDir(package).removeRecursively();
    }
}
