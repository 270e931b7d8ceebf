/*
 * Writes a PNG thumbnail of a deck package to a given file. The optional -s value is checked and
 * turned into a square maximum. provideThumbnail then either shrinks the package's own thumbnail
 * to that square or draws the first slide. Any error it returns goes with failedRequest to
 * reportFailure, whose result becomes the exit status.
 */
#include "command_line.h"
#include "thumbnail_provider.h"

#include <QCommandLineParser>
#include <QGuiApplication>

using namespace kestova;

namespace {

// Larger squares are of no use to a file manager and would only cost memory.
constexpr int largestSize = 4096;

} // namespace

int main(int argc, char **argv)
{
    // File managers start thumbnailers without a display, or with one the
    // program may not reach; drawing into an image needs none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable is set before this line because the application chooses its platform
    // plugin when it is constructed.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestova-quicklook-thumbnail"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a PNG thumbnail of a Kestova deck package: the package's own "
                       "thumbnail, or a drawing of its first slide."));
    const QCommandLineOption sizeOption(
        {QStringLiteral("s"), QStringLiteral("size")},
        QStringLiteral(
            "Asks for a thumbnail of SIZE by SIZE pixels, SIZE from 1 to %1. The package's "
            "own thumbnail is made smaller to fit that square, never larger. A drawn thumbnail "
            "is SIZE pixels wide and high, but at least 320 wide and 180 high: -s 128 draws "
            "320x180, -s 256 draws 320x256 and -s 512 draws 512x512. Without -s the package's "
            "thumbnail is written as it is and a drawing is 320x180.")
            .arg(largestSize),
        QStringLiteral("SIZE"));
    parser.addOption(sizeOption);
    const auto arguments = parseCommandLine(
        parser, {{QStringLiteral("PACKAGE"), QStringLiteral("The deck package folder.")},
                 {QStringLiteral("OUTPUT"), QStringLiteral("The PNG file to write.")}});
    if (!arguments)
        return wrongUsage;

    std::optional<QSize> maximumSize;
    if (parser.isSet(sizeOption)) {
        bool isNumber = false;
        const int size = parser.value(sizeOption).toInt(&isNumber);
        // toInt fails on text such as "12px", and 0 or 5000 are out of range; each of these is a
        // usage error, not a failed request.
        if (!isNumber || size < 1 || size > largestSize)
            return reportFailure(
                QStringLiteral("the size must be a whole number from 1 to %1").arg(largestSize),
                wrongUsage);
        maximumSize = QSize(size, size);
    }

    // With no -s, maximumSize stays empty, so the package's thumbnail is copied unscaled and a
    // drawing falls back to 320x180.
    if (const auto error = provideThumbnail(fileArgument(arguments->at(0)), maximumSize,
                                            fileArgument(arguments->at(1))))
        return reportFailure(error->message, failedRequest);
    return 0;
}
