#include "profile_store_maintenance.h"

#include <QSettings>

namespace kestova {

namespace {

QString storedText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

std::optional<QUuid> parseStoredUuid(const QString &text)
{
    // QUuid also takes braces and other lengths; stored entries are exactly
    // the hyphenated 36-character form.
    constexpr qsizetype uuidLength = 36;
    if (text.size() != uuidLength)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != storedText(QUuid()))
        return std::nullopt;
    return id;
}

QList<QUuid> storedUUIDs(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    QVariantList entries;
    // The settings file writes a list of one text as that text alone.
    if (value.typeId() == QMetaType::QString)
        entries.append(value);
    else if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        entries = value.toList();
    QList<QUuid> ids;
    for (const QVariant &entry : std::as_const(entries)) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        if (const auto id = parseStoredUuid(entry.toString()))
            ids.append(*id);
    }
    return ids;
}

void removeStoredUUID(const QUuid &id, QSettings &settings, const QString &key)
{
    QStringList kept;
    for (const QUuid &stored : storedUUIDs(settings, key)) {
        if (stored != id)
            kept.append(storedText(stored));
    }
    settings.setValue(key, kept);
}

} // namespace kestova
