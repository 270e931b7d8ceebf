#include "slide_functions.h"

#include "address_letters.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestova {

namespace {

bool isWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(QChar c)
{
    return isWhitespace(c) || lineBreakLength(QStringView(&c, 1), 0) > 0;
}

template <typename Predicate> QString trimmedBy(QStringView text, Predicate inSet)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && inSet(text[start]))
        ++start;
    while (end > start && inSet(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

bool isBlank(const BodyLine &line)
{
    return trimmedOfWhitespace(line.text).isEmpty();
}

} // namespace

QString trimmedOfWhitespace(QStringView text)
{
    return trimmedBy(text, isWhitespace);
}

QString trimmedOfWhitespaceAndNewlines(QStringView text)
{
    return trimmedBy(text, isWhitespaceOrNewline);
}

QList<BodyLine> bodyLines(const AttributedText &body)
{
    const QString &text = body.text();
    QList<BodyLine> lines;
    qsizetype lineStart = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (const qsizetype breakLength = lineBreakLength(text, pos)) {
            lines.append({lineStart, pos - lineStart, text.sliced(lineStart, pos - lineStart)});
            pos += breakLength;
            lineStart = pos;
        } else {
            ++pos;
        }
    }
    lines.append({lineStart, text.size() - lineStart, text.sliced(lineStart)});
    return lines;
}

AttributedText trimmedBody(const AttributedText &body)
{
    if (body.isEmpty())
        return body;
    const QList<BodyLine> lines = bodyLines(body);
    const auto first = std::find_if_not(lines.cbegin(), lines.cend(), isBlank);
    if (first == lines.cend())
        return {};
    const auto last = std::find_if_not(lines.crbegin(), lines.crend(), isBlank);
    if (first == lines.cbegin() && last == lines.crbegin())
        return body;
    return body.slice(first->start, last->start + last->length - first->start);
}

QList<RevealUnit> revealUnits(const Slide &slide)
{
    QList<RevealUnit> units;
    if (slide.body.isEmpty())
        return units;
    const QList<BodyLine> lines = bodyLines(slide.body);
    qsizetype blanks = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isBlank(lines[i])) {
            ++blanks;
            continue;
        }
        units.append({slide.body.slice(lines[i].start, lines[i].length), i, blanks});
        blanks = 0;
    }
    return units;
}

QList<QList<qint64>> revealGroups(const Slide &slide, qsizetype unitCount)
{
    QList<QList<qint64>> groups;
    QList<bool> used(unitCount, false);
    if (slide.revealPlan) {
        for (const QList<qint64> &planned : *slide.revealPlan) {
            QList<qint64> group;
            for (const qint64 index : planned) {
                if (index >= 0 && index < unitCount) {
                    group.append(index);
                    used[index] = true;
                }
            }
            if (!group.isEmpty())
                groups.append(group);
        }
    }
    for (qsizetype i = 0; i < unitCount; ++i) {
        if (!used[i])
            groups.append(QList<qint64>{i});
    }
    return groups;
}

QList<AttributedText> revealSteps(const Slide &slide)
{
    const QList<RevealUnit> units = revealUnits(slide);
    QList<AttributedText> steps;
    for (const QList<qint64> &group : revealGroups(slide, units.size())) {
        AttributedText step;
        bool hasMember = false;
        for (const qint64 index : group) {
            if (index < 0 || index >= units.size())
                continue;
            const RevealUnit &unit = units[index];
            if (!hasMember) {
                // Blank lines before the step's first unit stay between steps.
                if (!steps.isEmpty())
                    step.append(QString(unit.blanksBefore, u'\n'));
                hasMember = true;
            } else {
                step.append(QStringLiteral("\n"));
            }
            step.append(unit.attributed);
        }
        if (hasMember)
            steps.append(step);
    }
    return steps;
}

QStringList revealUnitTexts(const Slide &slide)
{
    QStringList texts;
    for (const RevealUnit &unit : revealUnits(slide))
        texts.append(trimmedOfWhitespace(unit.attributed.text()));
    return texts;
}

Deck normalizedForSave(const Deck &deck)
{
    Deck normalized = deck;
    for (Slide &slide : normalized.slides) {
        slide.eyebrow = trimmedOfWhitespaceAndNewlines(slide.eyebrow);
        slide.title = trimmedOfWhitespaceAndNewlines(slide.title);
        slide.subtitle = trimmedOfWhitespaceAndNewlines(slide.subtitle);
        slide.body = trimmedBody(slide.body);
    }
    return normalized;
}

std::optional<QUrl> parseAddress(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<StoredUrl> parseStoredAddress(const QString &text)
{
    if (const auto url = parseAddress(text))
        return StoredUrl(*url, text);
    return std::nullopt;
}

std::optional<QUrl> webURL(const std::optional<QUrl> &url)
{
    if (!url || url->scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

std::optional<QUrl> packagePageURL(const std::optional<QUrl> &url)
{
    if (!url || url->scheme().toLower() != u"file" || !url->authority().isEmpty())
        return std::nullopt;
    const QString path = url->path(QUrl::FullyDecoded);
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts = path.split(QLatin1Char('/'));
    // A folder's address ends in '/'.
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    for (const QString &part : std::as_const(parts)) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return std::nullopt;
    }
    return url;
}

QUrl withQueryAndFragment(QUrl address, const QUrl &from)
{
    if (from.hasQuery())
        address.setQuery(from.query(QUrl::FullyEncoded));
    if (from.hasFragment())
        address.setFragment(from.fragment(QUrl::FullyEncoded));
    return address;
}

QString packagePageFile(const QUrl &page)
{
    const QString path = page.path(QUrl::FullyDecoded);
    return path.endsWith(QLatin1Char('/')) ? path + folderIndexFileName : path;
}

std::optional<QString> packagePageFolderIndex(const QUrl &page)
{
    const QString path = page.path(QUrl::FullyDecoded);
    if (path.endsWith(QLatin1Char('/')))
        return std::nullopt;
    return path + QLatin1Char('/') + folderIndexFileName;
}

namespace {

// Tabs and line breaks, which a browser passes over anywhere in an address.
bool passedOver(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

// Where the authority lies in an address's text, as a browser finds it or,
// with `anyScheme`, as a reader of the text may: after any number of
// slashes or backslashes in every scheme.
std::pair<qsizetype, qsizetype> authorityRead(QStringView text, bool anyScheme)
{
    // Read as a browser reads an address: spaces and control characters at
    // its start do not count, nor do tabs and line breaks anywhere, and the
    // scheme's letters may be capitals.
    qsizetype at = 0;
    while (at < text.size() && text[at].unicode() <= 0x20)
        ++at;
    QString scheme;
    for (; at < text.size() && text[at] != u':'; ++at) {
        const char16_t c = text[at].unicode();
        if (passedOver(c))
            continue;
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool allowed = letter || (!scheme.isEmpty() && ((c >= u'0' && c <= u'9') ||
                                                              c == u'+' || c == u'-' || c == u'.'));
        if (!allowed)
            return {0, 0};
        scheme.append(QChar(c).toLower());
    }
    if (at == text.size() || scheme.isEmpty())
        return {0, 0};
    ++at;
    // The web's own schemes take any number of slashes, and backslashes for
    // them, before the authority, none at all included; for a browser the
    // others have one only after exactly two slashes.
    static const QSet<QString> webSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                          QStringLiteral("ws"), QStringLiteral("wss"),
                                          QStringLiteral("ftp")};
    const bool web = webSchemes.contains(scheme);
    const bool anySlashes = web || anyScheme;
    int slashes = 0;
    for (; at < text.size(); ++at) {
        if (text[at] == u'/' || (anySlashes && text[at] == u'\\'))
            ++slashes;
        else if (!passedOver(text[at]))
            break;
    }
    if (!anySlashes && slashes != 2)
        return {0, 0};
    const QStringView ends = web ? u"/\\?#" : u"/?#";
    qsizetype to = at;
    while (to < text.size() && !ends.contains(text[to]))
        ++to;
    return {at, to};
}

// Where the password begins in the user's part of an authority: at its
// first ':', which a browser also reads in its encoded form "%3A", or -1.
qsizetype passwordIn(QStringView user)
{
    for (qsizetype at = 0; at < user.size(); ++at) {
        if (user[at] == u':')
            return at;
        if (user[at] != u'%')
            continue;
        QString encoded;
        for (qsizetype next = at + 1; next < user.size() && encoded.size() < 2; ++next) {
            if (!passedOver(user[next]))
                encoded.append(user[next]);
        }
        if (encoded.compare(u"3a", Qt::CaseInsensitive) == 0)
            return at;
    }
    return -1;
}

} // namespace

std::pair<qsizetype, qsizetype> authorityIn(QStringView text)
{
    return authorityRead(text, false);
}

QStringView hostIn(QStringView text)
{
    const auto [from, to] = authorityIn(text);
    QStringView host = text.sliced(from, to - from);
    host = host.sliced(host.lastIndexOf(u'@') + 1);
    const qsizetype port = host.lastIndexOf(u':');
    if (port >= 0 && !host.sliced(port).contains(u']'))
        host.truncate(port);
    return host;
}

QString addressWithoutPassword(QStringView text)
{
    // The user's part runs to the last '@' of the authority and the password
    // from its first ':', so that neither an '@' nor a ':' within the password
    // leaves any of it behind. A browser reads no password in other schemes,
    // nor in them without two slashes, but a person reading the address
    // would, so none shows there either.
    const auto [from, to] = authorityRead(text, true);
    const QStringView authority = text.sliced(from, to - from);
    const qsizetype at = authority.lastIndexOf(u'@');
    const qsizetype colon = at < 0 ? -1 : passwordIn(authority.first(at));
    if (colon < 0)
        return text.toString();
    return text.first(from + colon).toString().append(text.sliced(from + at));
}

QString addressWithoutPassword(const StoredUrl &url)
{
    return addressWithoutPassword(url.text());
}

const QSet<QString> &localHostNames()
{
    static const QSet<QString> names{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("0.0.0.0")};
    return names;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<StoredUrl> urlFromTypedText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Letters typed as they read ("café", as the field shows them) are kept
    // in code, as the address itself holds them.
    if (const auto url = parseStoredAddress(addressWithLettersInCode(text)); webURL(url))
        return url;
    if (text.contains(u"://") || text.startsWith(u"file:", Qt::CaseInsensitive))
        return std::nullopt;
    const QStringList pieces =
        text.split(QRegularExpression(QStringLiteral("[:/]")), Qt::SkipEmptyParts);
    const QString host = pieces.isEmpty() ? QString() : pieces.first().toLower();
    const QString prefix =
        localHostNames().contains(host) ? QStringLiteral("http://") : QStringLiteral("https://");
    if (const auto url = parseStoredAddress(addressWithLettersInCode(prefix + text)); webURL(url))
        return url;
    return std::nullopt;
}

AttributedText stripBodyLinks(const AttributedText &body)
{
    return body.withChangedAttributes(
        [](SlideBodyAttributes &attributes) { attributes.link.reset(); });
}

bool hasWebPage(const Slide &slide)
{
    return slide.layout == SlideLayout::web && slide.url.has_value();
}

std::optional<BrowserProfile> browserProfile(const Deck &deck, const std::optional<QUuid> &id)
{
    if (!id)
        return std::nullopt;
    for (const BrowserProfile &profile : deck.browserProfiles) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
}

std::optional<qsizetype> slideIndexForTarget(const QList<Slide> &slides, const QString &target)
{
    // QUuid reads unparsable text as the nil identifier, which a deck may
    // still give a slide, so only the nil text itself stands for it.
    static const QString nilText = QUuid().toString(QUuid::WithoutBraces);
    const QUuid id = target.size() == nilText.size() ? QUuid::fromString(target) : QUuid();
    if (id.isNull() && target != nilText)
        return std::nullopt;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        if (slides.at(i).id == id)
            return i;
    }
    return std::nullopt;
}

} // namespace kestova
