#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

class QCommandLineParser;

namespace kestova {

// Exit statuses of the two programs.
constexpr int failedRequest = 1;
constexpr int wrongUsage = 2;

// Parses the program's arguments; on --help prints the help and ends the
// program. Gives back the positional arguments when there is one for each
// named one (name and description), else reports wrong usage and gives back
// nothing.
std::optional<QStringList> parseCommandLine(QCommandLineParser &parser,
                                            const QList<std::pair<QString, QString>> &positional);

// A file named on the command line, relative to the working folder.
QUrl fileArgument(const QString &argument);

// Prints the message as one line on standard error, after the program's
// name, and gives back the status to exit with.
int reportFailure(const QString &message, int status);

} // namespace kestova
