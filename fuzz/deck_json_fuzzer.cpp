#include "model/deck_json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kestova;

namespace {

[[noreturn]] void broken(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

// Any input may fail to read. One that reads must write, and what is written
// must read back as the same deck: otherwise a save could lose it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto deck = readDeck(input);
    if (!deck)
        return 0;
    const auto written = writeDeck(*deck);
    if (!written)
        broken("A deck that was read could not be written:", written.error().message());
    const auto reread = readDeck(*written);
    if (!reread)
        broken("A written deck could not be read:", reread.error().message());
    if (!(*reread == *deck))
        broken("A written deck read back differently.");
    return 0;
}
