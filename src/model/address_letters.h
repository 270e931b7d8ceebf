#pragma once

#include <QString>
#include <QStringView>

namespace kestova {

// An address's text as a browser's address bar shows it: the letters its
// path, query and fragment hold in code ("caf%C3%A9") shown as themselves
// ("café"). What a reader could not see, or could not tell from a character
// the address holds as it stands, stays in code: every ASCII character (a
// space as %20, a slash as %2F), spaces and line separators of every script,
// control and format characters (the marks that turn text right to left
// among them), and bytes that are no UTF-8. The scheme and the authority are
// shown as written. Typing the text shown back gives the same address.
QString readableAddress(QStringView text);

// The text of an address typed with letters beyond ASCII in its path, query
// or fragment, with those letters in code (UTF-8, "%C3%A9"), as an address
// keeps them; the rest, capitals included, as typed.
QString addressWithLettersInCode(QStringView text);

} // namespace kestova
