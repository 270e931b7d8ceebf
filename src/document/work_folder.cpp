#include "work_folder.h"

#include "document/user_secret.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// A name of work in progress: the prefix, a stem of the name it stands
// beside, "-", a random number of 6 base-36 digits and 10 digits of a check
// of all that. A package set aside has 10 more: the first 10 check its
// whole name instead of the stem, the others its name and its
// replacement's identity. Earlier versions made names with a shorter check
// or none, which anybody could make and which are left alone.
const QString stagingPrefix = QStringLiteral(".kestova-saving-");
const QString asidePrefix = QStringLiteral(".kestova-aside-");
constexpr qsizetype stemLength = 40;
constexpr int numberDigits = 6;
constexpr int checkDigits = 10;

// The last `digits` base-36 digits of `value`.
QString base36(quint64 value, int digits)
{
    QString text(digits, u'0');
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
        value /= 36;
    }
    return text;
}

bool isBase36(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
    });
}

// A check only this user's Kestova can make: keyed with its secret, over
// the bytes the parts have on disk.
QString check(const QStringList &parts)
{
    QMessageAuthenticationCode keyed(QCryptographicHash::Blake2b_256, userSecret());
    for (const QString &part : parts) {
        keyed.addData(encodedPath(part));
        keyed.addData("\0", 1);
    }
    const QByteArray digest = keyed.result();
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(digest[i]);
    return base36(value, checkDigits);
}

QString workCheck(const QString &stem, const QString &number)
{
    return check({stagingPrefix, stem, number});
}

QString asideCheck(const QString &name, const QString &number)
{
    return check({asidePrefix, name, number});
}

QString replacementCheck(const QString &name, const QString &number,
                         const FileIdentity &replacement)
{
    return check({asidePrefix, name, number, QString::number(replacement.device),
                  QString::number(replacement.inode)});
}

QString childPath(const QString &parent, const QString &name)
{
    return parent + QLatin1Char('/') + name;
}

// The stem of the names of work in progress for `name`: a short piece of
// the name, so that a long one stays within the system's limit on name
// lengths, cut between whole characters (a character of many code points,
// longer than the piece, leaves it empty).
QString nameStem(const QString &name)
{
    if (name.size() <= stemLength)
        return name;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    characters.setPosition(stemLength);
    const qsizetype cut = characters.isAtBoundary() ? stemLength : characters.toPreviousBoundary();
    return name.left(std::max<qsizetype>(cut, 0));
}

// Two names are one on disk: a name read back is decoded from its bytes,
// which may read otherwise than the text that made them (see
// decodedFileName).
bool sameOnDisk(const QString &a, const QString &b)
{
    return encodedPath(a) == encodedPath(b);
}

QString randomNumber()
{
    return base36(QRandomGenerator::global()->generate64(), numberDigits);
}

// What a name of work in progress or of a package set aside tells, when it
// is one. The check of work in progress is proven here already; that of a
// package set aside needs the whole name of its place.
struct LeftoverName
{
    bool aside = false;
    QString stem;
    QString number;
    QString checks;
};

std::optional<LeftoverName> leftoverName(const QString &name)
{
    for (const QString *prefix : {&stagingPrefix, &asidePrefix}) {
        if (!name.startsWith(*prefix))
            continue;
        const bool aside = prefix == &asidePrefix;
        const QStringView rest = QStringView(name).mid(prefix->size());
        const qsizetype dash = rest.lastIndexOf(u'-');
        const QStringView tail = rest.mid(dash + 1);
        if (dash < 0 || dash > stemLength || !isBase36(tail) ||
            tail.size() != numberDigits + checkDigits * (aside ? 2 : 1)) {
            return std::nullopt;
        }
        LeftoverName leftover{aside, rest.left(dash).toString(), tail.left(numberDigits).toString(),
                              tail.mid(numberDigits).toString()};
        if (!aside && leftover.checks != workCheck(leftover.stem, leftover.number))
            return std::nullopt;
        return leftover;
    }
    return std::nullopt;
}

// A folder of this user's under a leftover's name, open and locked, as long
// as this lives.
struct TakenLeftover
{
    HeldFolder folder;
    UserLock lock;
};

// Opens and locks the folder at `path` when it is one of this user's that
// no running save holds. A link is never opened; where nothing can be
// locked, nothing is taken, since no running save could be told apart.
std::optional<TakenLeftover> takeLeftover(const QString &path)
{
    HeldFolder folder(path);
    struct stat info
    {
    };
    if (!folder.isOpen() || ::fstat(folder.descriptor(), &info) != 0 || info.st_uid != ::geteuid())
        return std::nullopt;
    UserLock lock(folder.descriptor());
    if (!lock.isHeld())
        return std::nullopt;
    return TakenLeftover{std::move(folder), std::move(lock)};
}

// A path the system resolves to the folder open at `fd` wherever it is
// now, when it offers one. It ends in "." so that the folder is reached
// through the descriptor's name, which is a link of the system's, and is
// what the path names itself.
std::optional<QString> descriptorPath(int fd)
{
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd) + "/.";
    struct stat opened
    {
    }, reached{};
    if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &reached) != 0 ||
        opened.st_dev != reached.st_dev || opened.st_ino != reached.st_ino) {
        return std::nullopt;
    }
    return QString::fromLatin1(path);
}

// Renames `from` to `to`, replacing what is there; 0 or an errno value.
int renameReplacing(const QString &from, const QString &to)
{
    if (const int fault = injectedDiskFault(DiskStep::rename, to))
        return fault;
    return ::rename(encodedPath(from).constData(), encodedPath(to).constData()) == 0 ? 0 : errno;
}

// Swaps what is at `staged` and `target`, in one step where the file system
// can. Elsewhere a file takes the place of another in one step (what it
// replaced is gone then), and a directory at `target` first steps aside
// under a name of asidePathBeside, so that a crash in between leaves it
// whole there, to be put back by removeSaveLeftovers. 0 or an errno value;
// on failure both are where they were.
int swapPlaces(const QString &staged, const QString &target)
{
    const int error = exchangePaths(staged, target);
    if (error != EINVAL)
        return error;
    if (diskKind(staged) == DiskKind::file && diskKind(target) == DiskKind::file)
        return renameReplacing(staged, target);
    const std::optional<FileIdentity> replacement = diskIdentity(staged);
    if (!replacement)
        return ENOENT;
    const QString aside = asidePathBeside(target, *replacement);
    if (const int setAside = renameWithoutReplacing(target, aside))
        return setAside;
    if (const int moved = renameWithoutReplacing(staged, target)) {
        renameWithoutReplacing(aside, target);
        return moved;
    }
    renameWithoutReplacing(aside, staged);
    return 0;
}

} // namespace

QString stagingPathBeside(const QString &path)
{
    const QFileInfo info(path);
    const QString stem = nameStem(info.fileName());
    const QString number = randomNumber();
    return childPath(info.path(), stagingPrefix + stem + u'-' + number + workCheck(stem, number));
}

QString asidePathBeside(const QString &path, const FileIdentity &replacement)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString number = randomNumber();
    return childPath(info.path(), asidePrefix + nameStem(name) + u'-' + number +
                                      asideCheck(name, number) +
                                      replacementCheck(name, number, replacement));
}

bool isSaveLeftoverName(const QString &name)
{
    const std::optional<LeftoverName> leftover = leftoverName(name);
    return leftover && (!leftover->aside || leftover->checks.left(checkDigits) ==
                                                asideCheck(leftover->stem, leftover->number));
}

QStringList removeSaveLeftovers(const QString &folder, const QString &name)
{
    QStringList putBack;
    for (const QString &child : childNames(folder)) {
        const std::optional<LeftoverName> leftover = leftoverName(child);
        if (!leftover || (!name.isEmpty() && !sameOnDisk(leftover->stem, nameStem(name))))
            continue;
        const QString place = name.isEmpty() ? leftover->stem : name;
        if (leftover->aside &&
            leftover->checks.left(checkDigits) != asideCheck(place, leftover->number))
            continue;
        const QString path = childPath(folder, child);
        const std::optional<TakenLeftover> taken = takeLeftover(path);
        if (!taken)
            continue;
        if (!leftover->aside) {
            removeFromDisk(path);
        } else if (const QString placePath = childPath(folder, place);
                   const std::optional<FileIdentity> there = diskIdentity(placePath)) {
            if (leftover->checks.mid(checkDigits) ==
                replacementCheck(place, leftover->number, *there)) {
                removeFromDisk(path);
            }
        } else if (renameWithoutReplacing(path, placePath) == 0) {
            putBack.append(place);
        }
    }
    return putBack;
}

HeldFolder::HeldFolder(const QString &path, bool followLink)
    : m_fd(::open(encodedPath(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW))),
      m_given(path), m_path(path)
{
    if (m_fd >= 0)
        m_path = descriptorPath(m_fd).value_or(path);
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_given(std::move(other.m_given)),
      m_path(std::move(other.m_path))
{}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_given = std::move(other.m_given);
        m_path = std::move(other.m_path);
    }
    return *this;
}

QString HeldFolder::shown(const QString &inside) const
{
    if (m_path == m_given || !inside.startsWith(m_path + QLatin1Char('/')))
        return inside;
    return m_given + inside.mid(m_path.size());
}

bool HeldFolder::standsAtItsName() const
{
    return m_fd >= 0 && standsAt(m_fd, AT_FDCWD, encodedPath(m_given).constData());
}

PackageLock::PackageLock(const QString &path, int waitMs)
{
    removeUnheldUserLocks();
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (!m_folder.isOpen()) {
            m_folder = HeldFolder(path);
            if (!m_folder.isOpen())
                return;
        }
        UserLock lock(m_folder.descriptor());
        if (lock.state() == UserLock::State::unavailable)
            return;
        if (lock.isHeld()) {
            // The save that held the lock may have put another package in
            // the place meanwhile: that one is the one to lock.
            if (m_folder.standsAtItsName()) {
                m_lock = std::move(lock);
                return;
            }
            m_folder = HeldFolder();
            continue;
        }
        if (deadline.hasExpired()) {
            m_busy = true;
            return;
        }
        QThread::msleep(20);
    }
}

StagingFolder::StagingFolder(const QString &path)
{
    // A save that cleans up may take the folder between its making and its
    // locking: then it is made again under another name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_path = stagingPathBeside(path);
        const QByteArray encoded = encodedPath(m_path);
        if (::mkdir(encoded.constData(), 0777) != 0) {
            m_error = errno;
            if (m_error == EEXIST)
                continue;
            return;
        }
        m_fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = errno;
            ::rmdir(encoded.constData());
            return;
        }
        // Where nothing can be locked, nothing is taken for a leftover
        // either.
        m_lock = UserLock(m_fd);
        if (m_lock.state() != UserLock::State::busy &&
            standsAt(m_fd, AT_FDCWD, encoded.constData())) {
            m_error = 0;
            return;
        }
        m_error = ENOENT;
        m_lock = UserLock();
        ::close(std::exchange(m_fd, -1));
    }
}

StagingFolder::~StagingFolder()
{
    remove();
}

int StagingFolder::remove()
{
    if (m_fd < 0)
        return 0;
    const int error = removeFromDisk(m_path);
    m_lock = UserLock();
    ::close(std::exchange(m_fd, -1));
    return error;
}

int Placement::place(const QString &staged, const QString &target, bool replace)
{
    if (const int fault = injectedDiskFault(DiskStep::place, target))
        return fault;
    if (!replace || diskKind(target) == DiskKind::missing) {
        const int error = renameWithoutReplacing(staged, target);
        if (error == 0)
            m_placed.append({staged, target, false});
        return error;
    }
    const int error = swapPlaces(staged, target);
    // A file that replaced another without a swap has nothing to take back.
    if (error == 0 && diskKind(staged) != DiskKind::missing)
        m_placed.append({staged, target, true});
    return error;
}

int Placement::clear(const QString &target, const QString &into)
{
    if (const int fault = injectedDiskFault(DiskStep::place, target))
        return fault;
    const int error = renameWithoutReplacing(target, into);
    if (error == 0)
        m_placed.append({target, into, false});
    return error;
}

void Placement::takeBack()
{
    while (!m_placed.isEmpty()) {
        const Placed placed = m_placed.takeLast();
        if (placed.swapped)
            swapPlaces(placed.staged, placed.target);
        else
            renameWithoutReplacing(placed.target, placed.staged);
    }
}

int renameWithoutReplacing(const QString &from, const QString &to)
{
    if (const int fault = injectedDiskFault(DiskStep::rename, to))
        return fault;
    const QByteArray source = encodedPath(from);
    const QByteArray target = encodedPath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    if (errno != EINVAL)
        return errno;
    // A file system without the flag: a plain rename would empty an existing
    // empty folder's place silently, so look first.
    if (diskKind(to) != DiskKind::missing)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int exchangePaths(const QString &first, const QString &second)
{
    if (const int fault = injectedDiskFault(DiskStep::exchange, second))
        return fault;
    return ::renameat2(AT_FDCWD, encodedPath(first).constData(), AT_FDCWD,
                       encodedPath(second).constData(), RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

} // namespace kestova
