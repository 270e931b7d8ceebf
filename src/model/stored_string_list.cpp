/*
 * Reads a settings value as a list of texts: a single text becomes a one-item list, and a variant
 * list is accepted only when every entry is a text.
 */
#include "stored_string_list.h"

namespace kestova {

std::optional<QStringList> storedStringList(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return QStringList{value.toString()};
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant &entry : value.toList()) {
            // One entry of any other type rejects the whole list, even after earlier texts were
            // collected.
            if (entry.typeId() != QMetaType::QString)
                return std::nullopt;
            texts.append(entry.toString());
        }
        return texts;
    }
    default:
        return std::nullopt;
    }
}

} // namespace kestova
