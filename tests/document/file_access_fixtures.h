#pragma once

// Helpers of the tests of who may reach the files a save writes: modes,
// times, access control lists and other extended attributes.

#include "support/wait_limits.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace kestova::fixtures {

inline struct stat statOf(const QString &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

inline mode_t modeOf(const QString &path)
{
    return statOf(path).st_mode & 07777;
}

inline void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Sets the access and modification times to `seconds` (and a part of one,
// which a copy keeps as well).
inline void setTimes(const QString &path, qint64 seconds)
{
    const timespec times[2] = {{seconds, 123456789}, {seconds, 987654321}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

inline QString modeText(mode_t mode)
{
    return QString::number(mode, 8).rightJustified(4, u'0');
}

// Every file and folder below `root` (itself included) whose mode gives
// anything to its group or to others, with that mode.
inline QStringList openToOthers(const QString &root)
{
    QStringList open;
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    for (const QString &path : std::as_const(paths)) {
        if (const mode_t mode = modeOf(path); (mode & 077) != 0)
            open.append(path.mid(root.size()) + ' ' + modeText(mode));
    }
    open.sort();
    return open;
}

// An access control list giving the user `reader` read access, and the
// owning group `groupAccess`: the mode's group bits are the list's mask.
inline QByteArray accessListFor(uid_t reader, quint16 groupAccess = 0)
{
    struct Entry
    {
        quint16 tag;
        quint16 permissions;
        quint32 id;
    };
    constexpr quint32 none = 0xffffffff;
    const Entry entries[] = {{0x01, 6, none},
                             {0x02, 4, quint32(reader)},
                             {0x04, groupAccess, none},
                             {0x10, 4, none},
                             {0x20, 0, none}};
    QByteArray list;
    const quint32 version = 2;
    list.append(reinterpret_cast<const char *>(&version), sizeof version);
    for (const Entry &entry : entries) {
        list.append(reinterpret_cast<const char *>(&entry.tag), 2);
        list.append(reinterpret_cast<const char *>(&entry.permissions), 2);
        list.append(reinterpret_cast<const char *>(&entry.id), 4);
    }
    return list;
}

inline QByteArray attributeOf(const QString &path, const char *name)
{
    QByteArray value(4096, '\0');
    const ssize_t size =
        ::lgetxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(size);
}

inline bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(),
                       size_t(value.size()), 0) == 0;
}

// The access control list of what is at `path` as getfacl tells it, an
// entry a line, users and groups by their numbers.
inline QString accessOf(const QString &path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"),
                  {"--omit-header", "--numeric", "--absolute-names", "--physical", path});
    EXPECT_TRUE(getfacl.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(getfacl.exitCode(), 0) << getfacl.readAllStandardError().toStdString();
    return QString::fromUtf8(getfacl.readAllStandardOutput()).trimmed();
}

// Sets the access control list of what is at `path` as setfacl's `--set`
// takes it ("u::rwx,u:65534:r-x,g::--x,o::---", "d:" for a folder's
// default list).
inline void setAccess(const QString &path, const QString &list)
{
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), {"--physical", "--set", list, path});
    ASSERT_TRUE(setfacl.waitForFinished(test::expectedWaitMs));
    ASSERT_EQ(setfacl.exitCode(), 0) << setfacl.readAllStandardError().toStdString();
}

} // namespace kestova::fixtures
