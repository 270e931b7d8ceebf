#pragma once

#include <QStringList>
#include <QVariant>

#include <optional>

namespace kestova {

// A list of texts as a settings file gives it back: a list of one text comes
// back as a plain text, which counts as that list. Any other value, or a list
// holding anything but texts, gives nothing.
std::optional<QStringList> storedStringList(const QVariant &value);

} // namespace kestova
