#include "settings_store.h"

#include "model/bidi_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLockFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kestova {

namespace settings_store_detail {

// What the worker met in the settings file.
struct FileFailure
{
    enum class Kind { notRegular, unreadable, unwritable } kind;
    QString path;
};

// What the process and the worker share, under `mutex`.
struct Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    // The settings as the process holds them: the file as first read, with
    // every change made since.
    QSettings::SettingsMap held;
    // The changes the worker has not taken yet.
    QSettings::SettingsMap toSet;
    QSet<QString> toRemove;
    // How many times changes were handed to the worker, and how many of
    // those it has written or given up on.
    quint64 handed = 0;
    quint64 written = 0;
    bool read = false;
    // The file is neither read nor written any more: its reading failed or
    // took too long, or a write found no regular file in its place.
    bool off = false;
    enum class Step { reading, idle, waitingForLock, writing } step = Step::reading;
    // The process ends: the worker writes no more.
    bool stopping = false;
    std::optional<FileFailure> failure;
    // The file of this process's own that QSettings reads and writes the
    // settings through.
    QString innerFile;
    QObject *reportTo = nullptr;
};

} // namespace settings_store_detail

using settings_store_detail::FileFailure;
using settings_store_detail::Shared;

namespace {

// Both live as long as the process: QSettings may read and write through
// the format until its very end.
Shared *installedShared = nullptr;
SettingsStore *installedStore = nullptr;

// QSettings reads the process's own file through this: what the process holds.
bool readHeld(QIODevice &device, QSettings::SettingsMap &map)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    std::lock_guard lock(installedShared->mutex);
    if (file && file->fileName() == installedShared->innerFile)
        map = installedShared->held;
    return true;
}

// QSettings writes every change through this, with all it holds: what
// differs from what the process held goes to the worker.
bool writeHeld(QIODevice &device, const QSettings::SettingsMap &map)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    Shared &shared = *installedShared;
    if (file && file->fileName() == shared.innerFile) {
        std::lock_guard lock(shared.mutex);
        bool changed = false;
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            const auto held = shared.held.constFind(entry.key());
            if (held == shared.held.cend() || *held != entry.value()) {
                shared.toSet.insert(entry.key(), entry.value());
                shared.toRemove.remove(entry.key());
                changed = true;
            }
        }
        for (auto held = shared.held.cbegin(); held != shared.held.cend(); ++held) {
            if (!map.contains(held.key())) {
                shared.toRemove.insert(held.key());
                shared.toSet.remove(held.key());
                changed = true;
            }
        }
        shared.held = map;
        if (changed && !shared.off) {
            ++shared.handed;
            shared.changed.notify_all();
            if (shared.reportTo)
                QMetaObject::invokeMethod(shared.reportTo, "changeHandedOver",
                                          Qt::QueuedConnection);
        }
    }
    // Never empty, so that QSettings reads it back through readHeld.
    return device.write("\n", 1) == 1;
}

// The files QSettings of the native format reads the settings of `org` and
// `app` from: the user's, then the system's.
QStringList settingsFiles(const QString &org, const QString &app)
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.append(QLibraryInfo::path(QLibraryInfo::SettingsPath));
    QStringList files;
    for (const QString &folder : std::as_const(folders)) {
        files.append(QDir(folder).filePath(org + u'/' + app + QStringLiteral(".conf")));
        files.append(QDir(folder).filePath(org + QStringLiteral(".conf")));
    }
    files.removeDuplicates();
    return files;
}

// The first of `files` that is there and is no regular file: QSettings
// would wait for ever in opening a FIFO for a writer to come.
QString firstSpecialFile(const QStringList &files)
{
    for (const QString &file : files) {
        struct stat status;
        if (::stat(QFile::encodeName(file).constData(), &status) == 0 && !S_ISREG(status.st_mode))
            return file;
    }
    return {};
}

// The first of `files` that is there and cannot be read.
QString firstUnreadableFile(const QStringList &files)
{
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (info.exists() && !info.isReadable())
            return file;
    }
    return files.value(0);
}

// Waits until nobody holds the lock at `path`, as QSettings takes it to
// write, or the process ends (false). QSettings waits for the lock inside
// itself, for ever where a stopped program holds it; here the wait is the
// worker's own, which the end of the process stops.
bool waitForLock(Shared &shared, const QString &path)
{
    for (;;) {
        QLockFile lock(path);
        if (lock.tryLock(0)) {
            lock.unlock();
            return true;
        }
        // A lock that cannot be made at all is QSettings' to tell.
        if (lock.error() != QLockFile::LockFailedError)
            return true;
        std::unique_lock guard(shared.mutex);
        shared.step = Shared::Step::waitingForLock;
        if (shared.changed.wait_for(guard, std::chrono::milliseconds(100),
                                    [&] { return shared.stopping; }))
            return false;
    }
}

// A test's hold of the worker's steps (see holdSettingsFileSteps).
struct HeldSteps
{
    std::mutex mutex;
    std::function<void(SettingsFileStep)> hold;
};

HeldSteps &heldSteps()
{
    static HeldSteps steps;
    return steps;
}

// Waits where a test holds the worker at `step`.
void startStep(SettingsFileStep step)
{
    std::function<void(SettingsFileStep)> hold;
    {
        HeldSteps &steps = heldSteps();
        std::lock_guard lock(steps.mutex);
        hold = steps.hold;
    }
    if (hold)
        hold(step);
}

// How long the worker waits before it tries again a file it could not write.
constexpr std::chrono::seconds retryWait{1};

// Tells whoever listens, from the worker's thread, that the worker has news.
void report(Shared &shared)
{
    shared.changed.notify_all();
    if (shared.reportTo)
        QMetaObject::invokeMethod(shared.reportTo, "workerReported", Qt::QueuedConnection);
}

// Reads the settings file once, then writes each batch of changes to it
// for the rest of the process, unless it fails. It may wait there as long
// as the file makes it: the process never waits for it beyond its limits.
void readAndWrite(const std::shared_ptr<Shared> &shared, const QString &org, const QString &app)
{
    startStep(SettingsFileStep::read);
    const QStringList files = settingsFiles(org, app);
    QSettings::SettingsMap read;
    std::optional<FileFailure> failure;
    if (const QString special = firstSpecialFile(files); !special.isEmpty()) {
        failure = FileFailure{FileFailure::Kind::notRegular, special};
    } else {
        const QSettings file(QSettings::NativeFormat, QSettings::UserScope, org, app);
        if (file.status() == QSettings::AccessError)
            failure = FileFailure{FileFailure::Kind::unreadable, firstUnreadableFile(files)};
        for (const QString &key : file.allKeys())
            read.insert(key, file.value(key));
    }
    {
        std::lock_guard lock(shared->mutex);
        // The start went on without them.
        if (shared->off)
            return;
        shared->failure = failure;
        shared->off = failure.has_value();
        shared->read = !failure;
        if (!failure)
            shared->held = read;
        shared->step = Shared::Step::idle;
        report(*shared);
        if (failure)
            return;
    }
    bool tryAgain = false;
    for (;;) {
        QSettings::SettingsMap toSet;
        QSet<QString> toRemove;
        quint64 handed = 0;
        {
            std::unique_lock lock(shared->mutex);
            // A file that could not be written is tried again a little later,
            // with whatever changed meanwhile.
            if (tryAgain &&
                shared->changed.wait_for(lock, retryWait, [&] { return shared->stopping; }))
                return;
            shared->changed.wait(
                lock, [&] { return shared->handed > shared->written || shared->stopping; });
            if (shared->stopping)
                return;
            toSet = std::exchange(shared->toSet, {});
            toRemove = std::exchange(shared->toRemove, {});
            handed = shared->handed;
            shared->step = Shared::Step::writing;
        }
        startStep(SettingsFileStep::write);
        std::optional<FileFailure> failed;
        if (const QString special = firstSpecialFile(files); !special.isEmpty()) {
            failed = FileFailure{FileFailure::Kind::notRegular, special};
        } else {
            QSettings file(QSettings::NativeFormat, QSettings::UserScope, org, app);
            if (!waitForLock(*shared, file.fileName() + QStringLiteral(".lock")))
                return;
            // Asked first: a file that cannot be reached reads as empty, and
            // removing from it what it then lacks writes nothing and fails
            // nothing.
            const bool writable = file.isWritable();
            if (writable) {
                for (const QString &key : std::as_const(toRemove))
                    file.remove(key);
                for (auto entry = toSet.cbegin(); entry != toSet.cend(); ++entry)
                    file.setValue(entry.key(), entry.value());
                file.sync();
            }
            if (!writable || file.status() == QSettings::AccessError)
                failed = FileFailure{FileFailure::Kind::unwritable, file.fileName()};
        }
        std::lock_guard lock(shared->mutex);
        shared->step = Shared::Step::idle;
        if (failed && !shared->failure)
            shared->failure = failed;
        tryAgain = failed && failed->kind == FileFailure::Kind::unwritable;
        if (tryAgain) {
            // What was not written goes again, unless changed since.
            for (auto entry = toSet.cbegin(); entry != toSet.cend(); ++entry) {
                if (!shared->toSet.contains(entry.key()) && !shared->toRemove.contains(entry.key()))
                    shared->toSet.insert(entry.key(), entry.value());
            }
            for (const QString &key : std::as_const(toRemove)) {
                if (!shared->toSet.contains(key))
                    shared->toRemove.insert(key);
            }
            report(*shared);
            continue;
        }
        shared->written = handed;
        // Never written over: a FIFO there would hold the next write for ever.
        if (failed && failed->kind == FileFailure::Kind::notRegular) {
            shared->off = true;
            shared->written = shared->handed = std::max(shared->handed, handed);
            report(*shared);
            return;
        }
        report(*shared);
    }
}

// A process's folder is named so once the process holds it: its file
// `held` stays locked while the process lives.
constexpr QLatin1StringView ownFolderPrefix{"settings-"};
constexpr QLatin1StringView heldName{"held"};

// The folders in `base` of processes that are gone, whose file `held` no
// process locks any more.
void removeFoldersOfProcessesGone(const QString &base)
{
    const QDir folders(base);
    const QStringList names = folders.entryList({ownFolderPrefix + u'*'},
                                                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        const QString folder = folders.filePath(name);
        if (QFileInfo(folder).isSymLink())
            continue;
        const int held = ::open(QFile::encodeName(QDir(folder).filePath(heldName)).constData(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0)
            continue;
        if (::flock(held, LOCK_EX | LOCK_NB) == 0)
            QDir(folder).removeRecursively();
        ::close(held);
    }
}

// The folder of this process's own in a folder of the user's, removed when
// the process ends. Made under another name, then named as swept once its
// file `held` is locked, so that no start sweeps it away in between.
class OwnFolder
{
public:
    explicit OwnFolder(const QString &base)
    {
        QByteArray name = QFile::encodeName(QDir(base).filePath(QStringLiteral(".new-XXXXXX")));
        if (base.isEmpty() || !::mkdtemp(name.data()))
            return;
        const QString made = QFile::decodeName(name);
        const int held = ::open(QFile::encodeName(QDir(made).filePath(heldName)).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Kept open, and so locked, for the rest of the process.
        const QString named = QDir(base).filePath(ownFolderPrefix + made.right(6));
        if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0 ||
            ::rename(name.constData(), QFile::encodeName(named).constData()) != 0) {
            if (held >= 0)
                ::close(held);
            QDir(made).removeRecursively();
            return;
        }
        m_path = named;
    }
    ~OwnFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    OwnFolder(const OwnFolder &) = delete;
    OwnFolder &operator=(const OwnFolder &) = delete;

    QString path() const { return m_path; }

private:
    QString m_path;
};

QString quoted(const QString &path)
{
    return SettingsStore::tr("“%1”").arg(isolatedText(QDir::toNativeSeparators(path)));
}

int seconds(std::chrono::milliseconds limit)
{
    return int(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

// The folder `file` is in, quoted.
QString quotedFolder(const QString &file)
{
    return quoted(QFileInfo(file).path());
}

// What went wrong, why, and what the user can mend so that it goes.
SettingsProblem readProblem(const QString &reason, const QString &remedy)
{
    return {SettingsStore::tr("Kestova could not read its settings, and goes on without them."),
            reason + u' ' +
                SettingsStore::tr("Until it is started again, it shows no recent decks or other "
                                  "settings of yours, and keeps none that change.") +
                u' ' + remedy};
}

SettingsProblem writeProblem(const QString &reason, const QString &remedy)
{
    return {SettingsStore::tr("Kestova could not save its settings."), reason + u' ' + remedy};
}

// Nothing is read from or written to a special file in the settings file's
// place for the rest of the process.
QString removeSpecialFile(const QString &path)
{
    return SettingsStore::tr("Remove or rename %1, then start Kestova again.").arg(quoted(path));
}

} // namespace

void holdSettingsFileSteps(std::function<void(SettingsFileStep step)> hold)
{
    HeldSteps &steps = heldSteps();
    std::lock_guard lock(steps.mutex);
    steps.hold = std::move(hold);
}

SettingsStore::SettingsStore(std::shared_ptr<Shared> shared, QString fileName,
                             std::chrono::milliseconds limit)
    : m_shared(std::move(shared)), m_fileName(std::move(fileName))
{
    m_writeLimit.setSingleShot(true);
    m_writeLimit.setInterval(limit);
    connect(&m_writeLimit, &QTimer::timeout, this, [this] { checkWrites(true); });
}

SettingsStore *SettingsStore::install(const QString &folder, std::chrono::milliseconds limit)
{
    static bool tried = false;
    if (std::exchange(tried, true))
        return installedStore;
    removeFoldersOfProcessesGone(folder);
    static const OwnFolder own(folder);
    if (own.path().isEmpty())
        return nullptr;
    const QString org = QCoreApplication::organizationName();
    const QString app = QCoreApplication::applicationName();
    const QString user = QDir(own.path()).filePath(QStringLiteral("user"));
    const QString inner =
        QFileInfo(user + u'/' + org + u'/' + app + QStringLiteral(".conf")).absoluteFilePath();
    QFile seed(inner);
    if (!QDir().mkpath(QFileInfo(inner).path()) || !seed.open(QIODevice::WriteOnly) ||
        seed.write("\n", 1) != 1)
        return nullptr;
    seed.close();
    const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readHeld, writeHeld, Qt::CaseSensitive);
    if (format == QSettings::InvalidFormat)
        return nullptr;

    auto shared = std::make_shared<Shared>();
    shared->innerFile = inner;
    installedShared = shared.get();
    QSettings::setPath(format, QSettings::UserScope, user);
    QSettings::setPath(format, QSettings::SystemScope,
                       QDir(own.path()).filePath(QStringLiteral("system")));
    std::thread(readAndWrite, shared, org, app).detach();
    bool read = false;
    {
        std::unique_lock lock(shared->mutex);
        read = shared->changed.wait_for(lock, limit, [&] { return shared->read || shared->off; });
        // What the worker reads after this is dropped.
        shared->off = shared->off || !read;
    }
    QSettings::setDefaultFormat(format);
    const QString fileName =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(org + u'/' + app + QStringLiteral(".conf"));
    installedStore = new SettingsStore(shared, fileName, limit);
    {
        std::lock_guard lock(shared->mutex);
        shared->reportTo = installedStore;
    }
    if (!read) {
        installedStore->tell(
            readProblem(tr("Reading %1 did not end within %n seconds.", nullptr, seconds(limit))
                            .arg(quoted(fileName)),
                        tr("Make sure that the disk that holds %1 answers, then start Kestova "
                           "again.")
                            .arg(quotedFolder(fileName))));
    }
    installedStore->checkWrites(false);
    return installedStore;
}

SettingsStore *SettingsStore::installed()
{
    return installedStore;
}

bool SettingsStore::finish(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_shared->mutex);
    const bool written = m_shared->changed.wait_for(
        lock, limit, [this] { return m_shared->off || m_shared->written >= m_shared->handed; });
    m_shared->stopping = true;
    m_shared->changed.notify_all();
    return written;
}

void SettingsStore::workerReported()
{
    checkWrites(false);
}

void SettingsStore::changeHandedOver()
{
    if (!m_writeLimit.isActive())
        m_writeLimit.start();
}

void SettingsStore::checkWrites(bool limitReached)
{
    std::optional<SettingsProblem> problem;
    {
        std::lock_guard lock(m_shared->mutex);
        if (const std::optional<FileFailure> &failure = m_shared->failure) {
            switch (failure->kind) {
            case FileFailure::Kind::notRegular: {
                const QString reason = tr("%1 is not a regular file.").arg(quoted(failure->path));
                problem = m_shared->read
                              ? writeProblem(reason + u' ' +
                                                 tr("Kestova goes on; settings that change now "
                                                    "are kept only until it quits."),
                                             removeSpecialFile(failure->path))
                              : readProblem(reason, removeSpecialFile(failure->path));
                break;
            }
            case FileFailure::Kind::unreadable:
                problem =
                    readProblem(tr("%1 cannot be read.").arg(quoted(failure->path)),
                                tr("Give yourself permission to read %1, then start Kestova again.")
                                    .arg(quoted(failure->path)));
                break;
            case FileFailure::Kind::unwritable:
                problem = writeProblem(
                    tr("%1 cannot be written. Kestova goes on, and saves its settings once it "
                       "can, while it runs.")
                        .arg(quoted(failure->path)),
                    tr("Make sure that %1 is a folder you may write in, and that you may write "
                       "%2.")
                        .arg(quotedFolder(failure->path), quoted(failure->path)));
                break;
            }
        }
        const bool pending = m_shared->written < m_shared->handed;
        if (!pending)
            m_writeLimit.stop();
        if (!problem && pending && limitReached) {
            problem =
                m_shared->step == Shared::Step::waitingForLock
                    ? writeProblem(
                          tr("Another program holds %1 and does not let go; it may be stopped in "
                             "a debugger or suspended. Kestova goes on, and saves its settings "
                             "once that program lets go, while Kestova runs.")
                              .arg(quoted(m_fileName + QStringLiteral(".lock"))),
                          tr("Let that program go on, or quit it."))
                    : writeProblem(tr("Saving %1 did not end within %n seconds. Kestova goes on, "
                                      "and saves its settings once it can, while it runs.",
                                      nullptr, seconds(m_writeLimit.intervalAsDuration()))
                                       .arg(quoted(m_fileName)),
                                   tr("Make sure that the disk that holds %1 answers.")
                                       .arg(quotedFolder(m_fileName)));
        }
    }
    if (problem)
        tell(*problem);
}

void SettingsStore::tell(const SettingsProblem &problem)
{
    if (m_problem)
        return;
    m_problem = problem;
    emit problemFound(problem);
}

} // namespace kestova
