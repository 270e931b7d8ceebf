#include "media_store.h"

#include "model/bidi_text.h"

#include <QCryptographicHash>
#include <QHash>
#include <QObject>

#include <algorithm>

namespace kestova {

namespace {

constexpr qsizetype stemLength = 64;

const QByteArray &pngSignature()
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return signature;
}

bool isLowerHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

bool isValidMediaFileName(const QString &name)
{
    const QStringList pieces = name.split(u'.');
    if (pieces.size() != 2)
        return false;
    const QString &stem = pieces[0];
    const QString &extension = pieces[1];
    if (extension != u"png" && extension != u"jpg")
        return false;
    return stem.size() == stemLength && std::all_of(stem.cbegin(), stem.cend(), isLowerHexDigit);
}

QStringList digestHex(const QByteArray &digest)
{
    QStringList pairs;
    pairs.reserve(digest.size());
    for (const char byte : digest)
        pairs.append(QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')));
    return pairs;
}

QString mediaFileName(const QByteArray &bytes)
{
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    const QString extension =
        bytes.startsWith(pngSignature()) ? QStringLiteral("png") : QStringLiteral("jpg");
    return digestHex(digest).join(QString()) + u'.' + extension;
}

std::optional<QString> existingMediaFileName(const Slide &slide, const PackageEntry &mediaFolder)
{
    if (!slide.imageFile || !isValidMediaFileName(*slide.imageFile))
        return std::nullopt;
    const PackageEntry *file = mediaFolder.child(*slide.imageFile);
    if (!file || !file->isFile())
        return std::nullopt;
    return slide.imageFile;
}

PackageEntry &mediaFolder(PackageEntry &root)
{
    const QString name = QStringLiteral("media");
    PackageEntry *media = root.child(name);
    if (!media || !media->isDirectory()) {
        root.setChild(name, PackageEntry::directory());
        media = root.child(name);
    }
    return *media;
}

namespace {

// The names of the files whose bytes the folder holds, by their storage.
QHash<const char *, QString> heldNames(const PackageEntry *folder)
{
    QHash<const char *, QString> names;
    if (!folder)
        return names;
    for (auto it = folder->children().cbegin(); it != folder->children().cend(); ++it) {
        if (it->heldContents() && isValidMediaFileName(it.key()))
            names.insert(it->heldContents()->constData(), it.key());
    }
    return names;
}

// The name of bytes whose storage is shared with bytes the folder holds.
std::optional<QString> heldName(const QByteArray &bytes, const PackageEntry *folder,
                                const QHash<const char *, QString> &names)
{
    const auto it = names.constFind(bytes.constData());
    if (it == names.cend() || bytes.isEmpty())
        return std::nullopt;
    const PackageEntry *file = folder->child(*it);
    if (!file || !file->heldContents() || !file->heldContents()->isSharedWith(bytes))
        return std::nullopt;
    return *it;
}

// Whether a file of the folder still holds the bytes stored under its name:
// what is in memory always does; a file on disk must be the very file that
// was listed, and the one the document knew when it knew one there.
bool holdsStoredBytes(const PackageEntry &file, const PackageEntry *knownFile)
{
    if (!file.isFile())
        return false;
    if (file.heldContents())
        return true;
    const auto now = diskIdentity(file.diskPath());
    if (!now || *now != file.identity())
        return false;
    return !knownFile || knownFile->diskPath() != file.diskPath() || knownFile->identity() == *now;
}

} // namespace

Deck storeMediaFiles(const Deck &deck, PackageEntry &mediaFolder, const PackageEntry *known)
{
    const QHash<const char *, QString> knownNames = heldNames(known);
    Deck stored = deck;
    QSet<QString> referenced;
    for (Slide &slide : stored.slides) {
        if (!slide.imageData) {
            // A name without bytes is that of a file that was missing, a
            // link or unreadable when the deck was read: the file may be the
            // only copy of the image, or come back, so it stays named.
            if (slide.imageFile && isValidMediaFileName(*slide.imageFile))
                referenced.insert(*slide.imageFile);
            else
                slide.imageFile.reset();
            continue;
        }
        std::optional<QString> name = existingMediaFileName(slide, mediaFolder);
        if (!name)
            name = heldName(*slide.imageData, known, knownNames);
        if (!name)
            name = mediaFileName(*slide.imageData);
        // A file already stored under this name holds these bytes, unless it
        // went away or changed behind our back; anything else of that name (a
        // folder, a link) could not be read back.
        PackageEntry *existing = mediaFolder.child(*name);
        if (!existing || !holdsStoredBytes(*existing, known ? known->child(*name) : nullptr))
            mediaFolder.setChild(*name, PackageEntry::file(*slide.imageData));
        else if (!existing->heldContents())
            existing->holdContents(*slide.imageData);
        slide.imageData.reset();
        slide.imageFile = name;
        referenced.insert(*name);
    }
    pruneMediaFiles(mediaFolder, referenced);
    return stored;
}

void pruneMediaFiles(PackageEntry &mediaFolder, const QSet<QString> &referenced)
{
    const QStringList names = mediaFolder.children().keys();
    for (const QString &name : names) {
        if (isValidMediaFileName(name) && !referenced.contains(name) &&
            mediaFolder.child(name)->isFile()) {
            mediaFolder.removeChild(name);
        }
    }
}

void loadMediaFiles(Deck &deck, const PackageEntry *mediaFolder, QStringList *unreadable)
{
    QHash<QString, QByteArray> loaded;
    for (Slide &slide : deck.slides) {
        if (!slide.imageFile)
            continue;
        const QString name = *slide.imageFile;
        if (const auto it = loaded.constFind(name); it != loaded.cend()) {
            slide.imageData = *it;
            continue;
        }
        if (!isValidMediaFileName(name)) {
            slide.imageData.reset();
            slide.imageFile.reset();
            continue;
        }
        // A file that is missing or no file (a link is never read through)
        // leaves the slide without an image, naming it until it is a file.
        const PackageEntry *file = mediaFolder ? mediaFolder->child(name) : nullptr;
        if (!file || !file->isFile()) {
            slide.imageData.reset();
            continue;
        }
        slide.imageData = file->contents(maximumMediaFileBytes);
        if (slide.imageData) {
            loaded.insert(name, *slide.imageData);
        } else if (unreadable && !unreadable->contains(name)) {
            unreadable->append(name);
        }
    }
}

MissingImage missingImage(const Slide &slide, const QStringList &unreadable)
{
    if (slide.imageData || !slide.imageFile)
        return MissingImage::none;
    return unreadable.contains(*slide.imageFile) ? MissingImage::unreadable : MissingImage::missing;
}

QString missingImageText(const Slide &slide, const QStringList &unreadable)
{
    const MissingImage missing = missingImage(slide, unreadable);
    if (missing == MissingImage::none)
        return {};
    const QString name = isolatedText(slide.imageName.value_or(*slide.imageFile));
    return missing == MissingImage::unreadable
               ? QObject::tr("The image “%1” could not be read from the package.").arg(name)
               : QObject::tr("The image “%1” is missing from the package.").arg(name);
}

} // namespace kestova
