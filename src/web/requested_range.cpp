#include "web/requested_range.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace kestova {

namespace {

// The engine's own reading of a number: a sign, then digits only.
std::optional<qint64> number(QByteArrayView text)
{
    bool negative = false;
    if (text.startsWith('-') || text.startsWith('+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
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

} // namespace

std::optional<qint64> RequestedRange::startIn(qint64 size) const
{
    if (m_suffix != unset)
        return size - std::min(size, m_suffix);
    if (m_first < size)
        return m_first;
    return std::nullopt;
}

std::optional<RequestedRange> RequestedRange::read(QByteArrayView header)
{
    const qsizetype equals = header.indexOf('=');
    if (equals < 0 || trimmed(header.first(equals)).compare("bytes", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QList<QByteArrayView> ranges;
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
    if (read.m_suffix > 0 ||
        (read.m_first >= 0 && (read.m_last == unset || read.m_last >= read.m_first)))
        return read;
    return std::nullopt;
}

} // namespace kestova
