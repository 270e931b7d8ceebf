#pragma once

#include "deck.h"

#include <QSet>
#include <QStringList>

#include <utility>

namespace kestova {

// Trimming sets of slide text: white space is general category Zs and the tab;
// the second set adds the line breaks.
QString trimmedOfWhitespace(QStringView text);
QString trimmedOfWhitespaceAndNewlines(QStringView text);

// One line of a body: its range (without the line break) and its characters.
struct BodyLine
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;

    bool operator==(const BodyLine &) const = default;
};

// The lines of a body, split at every line break; at least one.
QList<BodyLine> bodyLines(const AttributedText &body);

// The body without blank lines at either end.
AttributedText trimmedBody(const AttributedText &body);

// A non-blank line of a body, one step of a step-by-step reveal.
struct RevealUnit
{
    AttributedText attributed;
    qsizetype originalIndex = 0;
    qsizetype blanksBefore = 0;

    bool operator==(const RevealUnit &) const = default;
};

QList<RevealUnit> revealUnits(const Slide &slide);
// The slide's build order made valid for `unitCount` units: planned groups
// cleaned of out-of-range indices and left empty, then one group for each
// unit the plan does not use.
QList<QList<qint64>> revealGroups(const Slide &slide, qsizetype unitCount);
// The rich text of each reveal step.
QList<AttributedText> revealSteps(const Slide &slide);
// The trimmed plain text of each reveal unit.
QStringList revealUnitTexts(const Slide &slide);

// A copy of the deck as it is saved: texts of slides trimmed, bodies without
// blank lines at their ends.
Deck normalizedForSave(const Deck &deck);

// The one parser of absolute and relative addresses; nothing for text it
// cannot parse, the empty text among it.
std::optional<QUrl> parseAddress(const QString &text);
// The same parse, keeping the text as it stands.
std::optional<StoredUrl> parseStoredAddress(const QString &text);
// Keeps only http and https addresses.
std::optional<QUrl> webURL(const std::optional<QUrl> &url);
// Keeps only the address of a page inside the deck's own package: a file
// address with a relative path ("file:page/index.html") whose every part is
// a plain name, or of a folder whose index page it shows ("file:page/"), with
// no host, and any query or fragment ("file:page/index.html#usage"). The
// package reader turns it into the page's absolute file address, and the
// writer back.
std::optional<QUrl> packagePageURL(const std::optional<QUrl> &url);
// `address` with the query and fragment of `from`, where the page at
// `from` is found at `address` (its file, its package's site): what the
// page is asked and where it scrolls go along.
QUrl withQueryAndFragment(QUrl address, const QUrl &from);
// The page a folder's address shows, as a web server serves it.
inline const QString folderIndexFileName = QStringLiteral("index.html");
// The path in its package of the file that `page`, an address
// packagePageURL keeps, shows: its own, or its folder's index page.
QString packagePageFile(const QUrl &page);
// Where the file that packagePageFile names is a folder: the index page of
// that folder, which an address without its '/' shows, as a web server
// takes a folder's name there (`file:page/sub` shows
// `page/sub/index.html`); nothing for an address that ends in '/', which
// names its folder's index page already.
std::optional<QString> packagePageFolderIndex(const QUrl &page);
// Where the authority (user, password, host and port) lies in an address's
// text, as a browser finds it: for http, https, ws, wss and ftp after any
// number of slashes or backslashes, none included; for other schemes after
// exactly two slashes. It runs up to the path, query or fragment; empty
// where the text has none.
std::pair<qsizetype, qsizetype> authorityIn(QStringView text);
// The host a browser reads in an address's text, spelled as it is written
// there; empty where the text has no authority.
QStringView hostIn(QStringView text);
// The address as the program shows it: its text as stored, without the
// password a browser would read in it, which would be on screen for everyone
// to read. The user name stays, up to its first ':' or "%3A", which a browser
// signs in with as the start of the password. A person reads a password in
// any scheme, with any number of slashes, so none shows there either.
QString addressWithoutPassword(QStringView text);
QString addressWithoutPassword(const StoredUrl &url);
// The value of a hexadecimal digit; -1 for any other character.
int hexDigit(QChar c);
// The address a user means by typed text: a missing scheme becomes http for
// local hosts and https otherwise. The text is kept as typed, capitals and all,
// but for letters beyond ASCII after the host, which it keeps in code.
// A file address ("file:/etc/hosts") is never taken for a web address.
std::optional<StoredUrl> urlFromTypedText(const QString &text);
const QSet<QString> &localHostNames();

AttributedText stripBodyLinks(const AttributedText &body);

bool hasWebPage(const Slide &slide);

// The slide a route or card target names by identifier: text in the standard
// 36-character form, in either letter case, without braces. Route words and
// the other spellings QUuid would also read name no slide.
std::optional<qsizetype> slideIndexForTarget(const QList<Slide> &slides, const QString &target);
std::optional<BrowserProfile> browserProfile(const Deck &deck, const std::optional<QUuid> &id);

} // namespace kestova
