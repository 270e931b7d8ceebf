/*
 * Prints where a deck package's preview is, as one line on standard output. Old preview folders
 * are removed first, then providePreview gives either the package's own PDF or a newly written
 * HTML page. A failure goes with failedRequest to reportFailure, whose result becomes the exit
 * status.
 */
#include "command_line.h"
#include "preview_provider.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace kestova;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestova-quicklook-preview"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the path of a preview file for a Kestova deck package: the "
                       "package's own PDF, or an HTML page written to a new folder in the user's "
                       "run-time or cache folder. Such folders older than a day are removed."));
    const auto arguments = parseCommandLine(
        parser, {{QStringLiteral("PACKAGE"), QStringLiteral("The deck package folder.")}});
    if (!arguments)
        return wrongUsage;

    removeOldPreviewFolders(QDateTime::currentDateTime());
    const auto preview = providePreview(fileArgument(arguments->first()));
    if (const auto *error = std::get_if<QuickLookError>(&preview))
        return reportFailure(error->message, failedRequest);
    // The path is in the local 8-bit encoding and ends with a newline, so a caller can read it as
    // one line.
    const QByteArray line = std::get<QUrl>(preview).toLocalFile().toLocal8Bit() + '\n';
    std::fputs(line.constData(), stdout);
    return 0;
}
