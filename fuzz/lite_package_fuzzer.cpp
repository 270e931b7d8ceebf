#include "quicklook/lite_deck.h"
#include "quicklook/preview_provider.h"
#include "quicklook/thumbnail_provider.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace kestova;

// Whole packages through the preview programs' light reader: an input is the
// package's deck.json, then each media file after a separator line. The n-th
// media file (from 0) is named by the n-th hexadecimal digit repeated 64
// times, with .png for even and .jpg for odd n, so a deck can name it.

namespace {

constexpr char separator[] = "\n--media--\n";

QTemporaryDir *packageFolder = nullptr;

QString mediaName(qsizetype index)
{
    const char digit = "0123456789abcdef"[index % 16];
    return QString(64, QLatin1Char(digit)) +
           (index % 2 == 0 ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), bytes.size()) != bytes.size())
        std::abort();
}

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char ***argv)
{
    // The thumbnail is drawn into an image: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes out the arguments it knows; libFuzzer's own must stay.
    static int applicationArgc = 1;
    static char *applicationArgv[] = {(*argv)[0], nullptr};
    new QGuiApplication(applicationArgc, applicationArgv);
    packageFolder = new QTemporaryDir;
    if (!packageFolder->isValid())
        broken("No temporary folder for the package.");
    return 0;
}

// Any package may fail to load. One that loads must give a page with one
// card per shown slide and a thumbnail of the requested size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    QDir package(packageFolder->path());
    package.removeRecursively();
    package.mkpath(QStringLiteral("media"));
    qsizetype start = 0;
    for (qsizetype part = -1; start <= input.size(); ++part) {
        qsizetype end = input.indexOf(QByteArrayView(separator), start);
        if (end < 0)
            end = input.size();
        const QString name =
            part < 0 ? QStringLiteral("deck.json") : QStringLiteral("media/") + mediaName(part);
        writeFile(package.filePath(name), input.sliced(start, end - start));
        start = end + qsizetype(sizeof(separator) - 1);
    }

    const QUrl url = QUrl::fromLocalFile(package.path());
    const auto loaded =
        loadLiteDeck(url, {std::numeric_limits<qsizetype>::max(), maximumPageImageBytes});
    const auto *deck = std::get_if<LiteDeck>(&loaded);
    if (!deck)
        return 0;
    QBuffer page;
    page.open(QIODevice::WriteOnly);
    previewHTML(page, *deck);
    if (page.data().count("<section class=\"slide\">") != shownSlides(*deck).size())
        broken("The preview page does not hold one card per slide.");
    if (drawThumbnailImage(*deck, QSize(320, 180)).size() != QSize(320, 180))
        broken("The thumbnail was not drawn at its size.");
    return 0;
}
