#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace kestova {

// One node of a deck package held in memory: a regular file, a directory of
// named children, or anything else found on disk (a symbolic link, a device),
// which is kept as it is but never read or followed.
//
// A file either holds new contents or stands for an unchanged file on disk
// that is read only when asked for.
class PackageEntry
{
public:
    enum class Kind { file, directory, other };

    PackageEntry() = default;
    static PackageEntry file(QByteArray contents);
    static PackageEntry directory();

    // Reads what is at `path` without following a symbolic link at `path` or
    // below it: directories are listed, files are only noted.
    static PackageEntry read(const QString &path);

    Kind kind() const { return m_kind; }
    bool isFile() const { return m_kind == Kind::file; }
    bool isDirectory() const { return m_kind == Kind::directory; }

    // A file's bytes; nothing when the entry is no file or its file on disk
    // can no longer be read as a regular file.
    std::optional<QByteArray> contents() const;
    // Where an unchanged file lies on disk; empty for new contents.
    const QString &diskPath() const { return m_diskPath; }

    // A directory's children by name (none for other kinds).
    const QMap<QString, PackageEntry> &children() const { return m_children; }
    const PackageEntry *child(const QString &name) const;
    PackageEntry *child(const QString &name);
    void setChild(const QString &name, PackageEntry entry);
    void removeChild(const QString &name);

private:
    Kind m_kind = Kind::other;
    QByteArray m_contents;
    QString m_diskPath;
    QMap<QString, PackageEntry> m_children;
};

// Reads a regular file without following a symbolic link; nothing when the
// path is a link, not a regular file, or unreadable.
std::optional<QByteArray> readRegularFile(const QString &path);

// Writes a file atomically: readers see the old or the new contents, never a
// part. A link or folder at `path` is replaced, never written through.
// Returns an error text, empty on success.
QString writeFileAtomically(const QString &path, const QByteArray &contents);

// Writes the entry's new files and directories to `path`, in place: files
// already there unchanged are left alone, and children named in `skip` (at
// the top level only) are not written. Nothing on disk is removed, except a
// non-directory standing where a directory must go. Returns an error text,
// empty on success.
QString writeAdditions(const PackageEntry &entry, const QString &path,
                       const QStringList &skip = {});

// Removes from the directory at `path` (recursively) every child that the
// entry does not hold, except the top-level children named in `skip`.
// Symbolic links are removed themselves, never followed.
void removeStaleChildren(const PackageEntry &entry, const QString &path,
                         const QStringList &skip = {});

// Removes what is at `path`: a directory with everything in it, or a file or
// link. Never follows a link.
void removeFromDisk(const QString &path);

} // namespace kestova
