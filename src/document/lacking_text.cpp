// What a copy of a package lacks, in the user's words: each file with why.
#include "package_writing.h"

#include "document/package_layout.h"
#include "model/bidi_text.h"
#include "model/slide_functions.h"

#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cerrno>

namespace kestova {

namespace {

// Why a file is lacking, as lackingText groups them: an errno value, or
// notRegularFile (links and special files with it), or one of these.
constexpr int keptChanging = -1;
constexpr int inAnotherFolder = -2;
constexpr int inChangedFolder = -3;

int reasonOf(const DiskFailure &lacked, const LostFiles &lost)
{
    if (lacked.changing)
        return keptChanging;
    if (lacked.error == ENOENT && lost.why != LostFiles::Why::gone)
        return lost.why == LostFiles::Why::anotherFolder ? inAnotherFolder : inChangedFolder;
    return lacked.error == ELOOP ? notRegularFile : lacked.error;
}

// The order in which the reasons are told: what was left in a folder that
// is not copied and what could not be found first, as the likeliest, then
// what is never copied, what kept changing, and what could not be read, by
// why.
int rank(int reason)
{
    switch (reason) {
    case inAnotherFolder:
    case inChangedFolder:
        return -4;
    case ENOENT:
        return -3;
    case notRegularFile:
        return -2;
    case keptChanging:
        return -1;
    default:
        return reason;
    }
}

// The sentence that names `names` (a list in words) as lacking for
// `reason`, of the package named `package`.
QString groupSentence(int reason, const QString &names, const QString &package)
{
    switch (reason) {
    case inAnotherFolder:
        return QObject::tr("The saved package lacks what was in “%1” before another folder was "
                           "put at its name (nothing is copied from another folder): %2.")
            .arg(package, names);
    case inChangedFolder:
        return QObject::tr("The saved package lacks what is in “%1”, which may be another deck "
                           "now, since another program has changed its deck file (nothing is "
                           "copied from it): %2.")
            .arg(package, names);
    case ENOENT:
        return QObject::tr("The saved package lacks what could not be found when the deck was "
                           "saved: %1.")
            .arg(names);
    case notRegularFile:
        return QObject::tr("The saved package lacks what is not a regular file (links and "
                           "special files are never copied): %1.")
            .arg(names);
    case keptChanging:
        return QObject::tr("The saved package lacks what kept changing while it was copied: %1.")
            .arg(names);
    default:
        return QObject::tr("The saved package lacks what could not be read: %1. %2")
            .arg(names, fileErrorText(reason));
    }
}

// The heading of the reason in the whole list.
QString groupHeading(int reason, const QString &package)
{
    switch (reason) {
    case inAnotherFolder:
        return QObject::tr("In “%1” before another folder was put at its name (nothing is copied "
                           "from another folder):")
            .arg(package);
    case inChangedFolder:
        return QObject::tr("In “%1”, which may be another deck now (nothing is copied from it):")
            .arg(package);
    case ENOENT:
        return QObject::tr("Could not be found when the deck was saved:");
    case notRegularFile:
        return QObject::tr("Not a regular file (links and special files are never copied):");
    case keptChanging:
        return QObject::tr("Kept changing while it was copied:");
    default:
        return QObject::tr("Could not be read. %1").arg(fileErrorText(reason));
    }
}

} // namespace

LackingText lackingText(const Deck &normalized, const WrittenPackage &written, const QString &path,
                        const LostFiles &lost)
{
    QMap<QString, int> why;
    for (const DiskFailure &lacked : written.gone)
        why.insert(lacked.path, reasonOf(lacked, lost));
    // The images the deck holds no bytes of that the copy lacks are named
    // by their slides (a link at an image's name, which is never copied,
    // among them), the other files by their paths.
    QList<std::pair<QString, int>> images;
    QStringList imageFiles;
    const QString media = path + QLatin1Char('/') + mediaFolderName + QLatin1Char('/');
    for (qsizetype i = 0; i < written.stored.slides.size(); ++i) {
        const std::optional<QString> &image = written.stored.slides[i].imageFile;
        if (image && !normalized.slides[i].imageData &&
            diskKind(media + *image) != DiskKind::file) {
            const QString file = mediaFolderName + QLatin1Char('/') + *image;
            images.append({QObject::tr("the image “%1” of slide %2")
                               .arg(isolatedText(normalized.slides[i].imageName.value_or(*image)))
                               .arg(i + 1),
                           why.value(file, ENOENT)});
            imageFiles.append(file);
        }
    }
    QMap<QString, int> files;
    for (auto it = why.cbegin(); it != why.cend(); ++it) {
        if (!imageFiles.contains(it.key()))
            files.insert(it.key(), it.value());
    }
    for (const Slide &slide : normalized.slides) {
        const std::optional<QUrl> page = packagePageURL(slide.url);
        QString relative = page ? packagePageFile(*page) : QString();
        if (page && diskKind(path + QLatin1Char('/') + relative) == DiskKind::directory)
            relative = packagePageFolderIndex(*page).value_or(relative);
        if (page && !files.contains(relative) &&
            diskKind(path + QLatin1Char('/') + relative) != DiskKind::file) {
            files.insert(relative, ENOENT);
        }
    }
    // By why, in the order told; in each, the files by their paths, then
    // the images. The images whose bytes the deck holds are in place: the
    // save checked.
    QMap<int, QStringList> groups;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        groups[rank(it.value())].append(QObject::tr("“%1”").arg(isolatedText(it.key())));
    for (const auto &[image, reason] : std::as_const(images))
        groups[rank(reason)].append(image);
    qsizetype count = 0;
    for (const QStringList &group : std::as_const(groups))
        count += group.size();
    if (count == 0)
        return {};
    const auto reasonAt = [&why, &images](int ranked) {
        for (const int reason : why)
            if (rank(reason) == ranked)
                return reason;
        for (const auto &image : images)
            if (rank(image.second) == ranked)
                return image.second;
        return ENOENT;
    };

    // Up to ten are named; of more, a few of each group, and the whole list
    // goes into the details.
    constexpr qsizetype named = 10;
    const bool all = count <= named;
    const qsizetype perGroup = std::max<qsizetype>(2, (named - 1) / groups.size());
    QStringList sentences;
    QStringList details;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const int reason = reasonAt(it.key());
        QStringList shown = *it;
        if (!all && shown.size() > perGroup) {
            const qsizetype more = shown.size() - perGroup;
            shown.resize(perGroup);
            shown.append(QObject::tr("%1 more").arg(more));
        }
        const QString package = isolatedText(lost.name);
        sentences.append(groupSentence(reason, QLocale().createSeparatedList(shown), package));
        details.append(groupHeading(reason, package) + QLatin1Char('\n') +
                       it->join(QLatin1Char('\n')));
    }
    return {sentences.join(QLatin1Char(' ')),
            all ? QString() : details.join(QStringLiteral("\n\n"))};
}

} // namespace kestova
