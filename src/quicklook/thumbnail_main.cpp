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
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestova-quicklook-thumbnail"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a PNG thumbnail of a Kestova deck package: the package's own "
                       "thumbnail, or a drawing of its first slide."));
    const QCommandLineOption sizeOption(
        {QStringLiteral("s"), QStringLiteral("size")},
        QStringLiteral("Fit the thumbnail in a square of SIZE pixels."), QStringLiteral("SIZE"));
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
        if (!isNumber || size < 1 || size > largestSize)
            return reportFailure(
                QStringLiteral("the size must be a whole number from 1 to %1").arg(largestSize),
                wrongUsage);
        maximumSize = QSize(size, size);
    }

    if (const auto error = provideThumbnail(fileArgument(arguments->at(0)), maximumSize,
                                            fileArgument(arguments->at(1))))
        return reportFailure(error->message, failedRequest);
    return 0;
}
