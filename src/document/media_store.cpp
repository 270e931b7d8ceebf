#include "media_store.h"

#include <QCryptographicHash>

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

Deck storeMediaFiles(const Deck &deck, PackageEntry &mediaFolder)
{
    Deck stored = deck;
    QSet<QString> referenced;
    for (Slide &slide : stored.slides) {
        if (!slide.imageData) {
            slide.imageFile.reset();
            continue;
        }
        const QString name =
            existingMediaFileName(slide, mediaFolder).value_or(mediaFileName(*slide.imageData));
        // A file already stored under its digest holds these bytes; anything
        // else of that name (a folder, a link) could not be read back.
        const PackageEntry *existing = mediaFolder.child(name);
        if (!existing || !existing->isFile())
            mediaFolder.setChild(name, PackageEntry::file(*slide.imageData));
        slide.imageData.reset();
        slide.imageFile = name;
        referenced.insert(name);
    }
    pruneMediaFiles(mediaFolder, referenced);
    return stored;
}

void pruneMediaFiles(PackageEntry &mediaFolder, const QSet<QString> &referenced)
{
    const QStringList names = mediaFolder.children().keys();
    for (const QString &name : names) {
        if (isValidMediaFileName(name) && !referenced.contains(name))
            mediaFolder.removeChild(name);
    }
}

void loadMediaFiles(Deck &deck, const PackageEntry *mediaFolder)
{
    for (Slide &slide : deck.slides) {
        if (!slide.imageFile)
            continue;
        std::optional<QByteArray> bytes;
        if (mediaFolder && isValidMediaFileName(*slide.imageFile)) {
            if (const PackageEntry *file = mediaFolder->child(*slide.imageFile))
                bytes = file->contents();
        }
        slide.imageData = bytes;
        if (!bytes)
            slide.imageFile.reset();
    }
}

} // namespace kestova
