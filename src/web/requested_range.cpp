/*
 * Reads a Range header the way the engine reads it, places the range in a file of a given size,
 * and checks an If-Range date against a file's modification time. The file-local helpers parse
 * signed decimals, trim spaces and tabs, and read HTTP dates.
 */
#include "web/requested_range.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace kestova {

namespace {

// The engine's own reading of a number: a sign, then digits only.
std::optional<qint64> number(QByteArrayView text)
{
    // A leading sign is taken here. read() later drops a negative start, and a suffix must be
    // above zero.
    bool negative = false;
    if (text.startsWith('-') || text.startsWith('+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    // Any non-digit fails the whole number. The bound stops the value before it passes the qint64
    // maximum, so a value too large for it gives none rather than wrapping.
    for (const char digit : text) {
        if (digit < '0' || digit > '9' ||
            value > (std::numeric_limits<qint64>::max() - (digit - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return negative ? -value : value;
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// The time an HTTP date names, in its preferred form ("Sun, 06 Nov 1994
// 08:49:37 GMT") or one of the two older ones a server must still take
// ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"). The day
// of the week adds nothing to the time.
std::optional<QDateTime> httpDate(QByteArrayView text)
{
    QString date = QString::fromLatin1(text).simplified();
    // Drops the weekday: everything up to the first comma if there is one, else up to the first
    // space. So "Sun, 06 Nov 1994 08:49:37 GMT" becomes "06 Nov 1994 08:49:37 GMT", and the spaces
    // that simplified() left in "Sun Nov  6 …" no longer stand before the day.
    date = date.mid(date.indexOf(QLatin1Char(date.contains(QLatin1Char(',')) ? ',' : ' ')) + 1)
               .trimmed();
    const QLocale c = QLocale::c();
    for (const QLatin1String format :
         {QLatin1String("dd MMM yyyy hh:mm:ss 'GMT'"), QLatin1String("dd-MMM-yy hh:mm:ss 'GMT'"),
          QLatin1String("MMM d hh:mm:ss yyyy")}) {
        const QDateTime read = c.toDateTime(date, format);
        if (!read.isValid())
            continue;
        QDate day = read.date();
        // A year of two digits is the last one that ends so.
        if (format.contains(QLatin1String("-yy ")) && day.year() < 1970)
            day = day.addYears(100);
        return QDateTime(day, read.time(), Qt::UTC);
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> RequestedRange::startIn(qint64 size) const
{
    // A suffix larger than the file starts at 0. For example, size 100 and suffix 30 give 70, and
    // suffix 500 gives 0. A first byte at or past the end gives none.
    if (m_suffix != unset)
        return size - std::min(size, m_suffix);
    if (m_first < size)
        return m_first;
    return std::nullopt;
}

qint64 RequestedRange::endIn(qint64 size) const
{
    // A last byte of 49 in 100 bytes gives 50. A last byte of 200, or none, gives 100.
    return m_last != unset && m_last < size ? m_last + 1 : size;
}

std::optional<RequestedRange> RequestedRange::read(QByteArrayView header)
{
    const qsizetype equals = header.indexOf('=');
    if (equals < 0 || trimmed(header.first(equals)).compare("bytes", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QList<QByteArrayView> ranges;
    // Runs up to and including the header's end, so the text after the final comma is read too.
    // Empty parts are skipped, so "bytes=0-5," counts as one range.
    for (qsizetype at = equals + 1; at <= header.size();) {
        const qsizetype comma = header.indexOf(',', at);
        const qsizetype end = comma < 0 ? header.size() : comma;
        if (const QByteArrayView part = trimmed(header.sliced(at, end - at)); !part.isEmpty())
            ranges.append(part);
        at = end + 1;
    }
    if (ranges.size() != 1)
        return std::nullopt;
    const QByteArrayView range = ranges.first();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    RequestedRange read;
    if (const QByteArrayView first = trimmed(range.first(dash)); !first.isEmpty()) {
        const std::optional<qint64> value = number(first);
        if (!value)
            return std::nullopt;
        read.m_first = *value;
    }
    if (const QByteArrayView last = trimmed(range.sliced(dash + 1)); !last.isEmpty()) {
        const std::optional<qint64> value = number(last);
        if (!value)
            return std::nullopt;
        (read.m_first != unset ? read.m_last : read.m_suffix) = *value;
    } else if (read.m_first == unset) {
        return std::nullopt;
    }
    // Rejects "-0", a negative start, and a last byte before the first, such as "5-3".
    if (read.m_suffix > 0 ||
        (read.m_first >= 0 && (read.m_last == unset || read.m_last >= read.m_first)))
        return read;
    return std::nullopt;
}

bool rangeValidatorHolds(QByteArrayView validator, qint64 modified)
{
    // Only whole seconds compare, since the date carries no finer part.
    const std::optional<QDateTime> date = httpDate(trimmed(validator));
    return date && date->toSecsSinceEpoch() == modified;
}

} // namespace kestova
