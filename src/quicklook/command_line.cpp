/*
 * Shared command-line plumbing for the two programs: parsing against a fixed list of positional
 * arguments, turning a file argument into a URL, and reporting failures as one standard-error line
 * after the program's name.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace kestova {

std::optional<QStringList> parseCommandLine(QCommandLineParser &parser,
                                            const QList<std::pair<QString, QString>> &positional)
{
    const QCommandLineOption help = parser.addHelpOption();
    QStringList names;
    for (const auto &[name, description] : positional) {
        parser.addPositionalArgument(name, description);
        names.append(name);
    }
    // A parse error, such as an unknown option, is reported as wrong usage.
    if (!parser.parse(QCoreApplication::arguments())) {
        reportFailure(parser.errorText(), wrongUsage);
        return std::nullopt;
    }
    // showHelp prints the help and exits with status 0, so what follows runs only without --help.
    if (parser.isSet(help))
        parser.showHelp(0);
    const QStringList arguments = parser.positionalArguments();
    // Exactly one argument per name: too few and too many both fail.
    if (arguments.size() != names.size()) {
        reportFailure(QStringLiteral("expected the arguments %1").arg(names.join(QLatin1Char(' '))),
                      wrongUsage);
        return std::nullopt;
    }
    return arguments;
}

QUrl fileArgument(const QString &argument)
{
    return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
}

int reportFailure(const QString &message, int status)
{
    // Callers read one line per failure; a file name could carry a line break.
    const QString line = message.simplified();
    const QByteArray text =
        (QCoreApplication::applicationName() + QStringLiteral(": ") + line + QLatin1Char('\n'))
            .toLocal8Bit();
    std::fputs(text.constData(), stderr);
    return status;
}

} // namespace kestova
