#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestova {

namespace settings_store_detail {
struct Shared;
}

// The steps at which the thread of the settings file meets the file: its
// one reading, and the writing of each batch of changes.
enum class SettingsFileStep { read, write };
// For tests: the thread of the settings file calls `hold` as it starts each
// step, before it touches the file, and goes on once `hold` returns, as
// after a disk that answers that late. An empty function (the default)
// holds nothing.
void holdSettingsFileSteps(std::function<void(SettingsFileStep step)> hold);

// What went wrong with the user's settings file, in the user's words.
struct SettingsProblem
{
    QString text;
    QString informativeText;
};

// The user's settings as the whole process keeps them: every QSettings()
// of the process reads and writes them in memory, and a thread of their own
// reads the settings file once at the start and writes each change back, so
// that nothing the file waits for (another program that holds its lock and
// is stopped, a FIFO in its place, a disk that does not answer) holds up a
// window. A read or write that does not end within the limit leaves the
// program going on without them, and it says so once.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultLimit{5000};

    // Reads the user's settings file, waiting at most `limit` for it, and
    // serves every QSettings() of the process from then on, through a folder
    // of the process's own that it makes in `folder`, a folder of the user's
    // alone (and where it removes those of processes that are gone). Once
    // per process: later calls return the same store. Null where it cannot
    // make its folder; QSettings then uses the file as Qt does.
    static SettingsStore *install(const QString &folder,
                                  std::chrono::milliseconds limit = defaultLimit);
    // The store install() made; null before, or where it made none.
    static SettingsStore *installed();

    // Waits at most `limit` for what changed to be written, then writes no
    // more, as the process ends; whether all of it was written.
    bool finish(std::chrono::milliseconds limit);

    // The first problem met, once there is one.
    std::optional<SettingsProblem> problem() const { return m_problem; }
    // The settings file, as QSettings of the native format names it.
    QString fileName() const { return m_fileName; }

signals:
    // The first problem met; told once.
    void problemFound(const kestova::SettingsProblem &problem);

private:
    SettingsStore(std::shared_ptr<settings_store_detail::Shared> shared, QString fileName,
                  std::chrono::milliseconds limit);

    // The worker has news: a write ended, or failed.
    Q_INVOKABLE void workerReported();
    // A change was handed to the worker.
    Q_INVOKABLE void changeHandedOver();
    void checkWrites(bool limitReached);
    void tell(const SettingsProblem &problem);

    std::shared_ptr<settings_store_detail::Shared> m_shared;
    QString m_fileName;
    QTimer m_writeLimit;
    std::optional<SettingsProblem> m_problem;
};

} // namespace kestova
