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

private:
    static constexpr qint64 unset = -1;

    qint64 m_first = unset;
    qint64 m_last = unset;
    qint64 m_suffix = unset;
};

} // namespace kestova
