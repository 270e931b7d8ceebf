#pragma once

#include <QString>
#include <QStringView>

namespace kestova {

// The first `count` user-perceived characters of `text`: an emoji or a letter
// with its combining marks counts as one and is never cut apart.
QString leadingGraphemes(QStringView text, qsizetype count);

// `text` on one line: every line break and control character becomes a
// space, so that deck text can never forge a line of its own.
QString singleLine(QStringView text);

} // namespace kestova
