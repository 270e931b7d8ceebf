#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace kestova {

// The range of bytes a request's Range header asks for, as the engine reads
// it, which answers that range of the file and cannot be told otherwise. It
// reads one range only: a header with several, of another unit, or that it
// cannot read, it answers with the whole file. A range it reads that starts
// at or past the file's end it cannot answer, and must never be given: Qt
// WebEngine 6.4 then fails the request and goes on to use what it freed,
// which ends the program. A range of the last bytes it answers as such but
// reads from the file's start, so the file is given to it where that range
// starts.
class RequestedRange
{
public:
    // The range of `header`; none where the engine reads none.
    static std::optional<RequestedRange> read(QByteArrayView header);

    // Where the range starts in a file of `size` bytes; none where it cannot
    // be answered.
    std::optional<qint64> startIn(qint64 size) const;
    // Where a range that starts in a file of `size` bytes ends: past its
    // last byte, or at the file's end. The engine reads on past it to the
    // end of the buffer it reads into, so the file it is given ends there.
    qint64 endIn(qint64 size) const;

private:
    static constexpr qint64 unset = -1;

    qint64 m_first = unset;
    qint64 m_last = unset;
    qint64 m_suffix = unset;
};

// Whether the validator of a request's If-Range header holds for a file
// last modified at `modified` (seconds since the epoch): it is an HTTP date
// equal to that, in any of the forms HTTP dates take. An entity tag never
// holds, since the site gives its files none.
bool rangeValidatorHolds(QByteArrayView validator, qint64 modified);

} // namespace kestova
