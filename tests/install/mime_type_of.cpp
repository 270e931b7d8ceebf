// Prints what the freedesktop MIME database in XDG_DATA_DIRS makes of a file
// name, as Qt reads it: the type's name, its comment and its icon, one a line.
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: mime_type_of FILE-NAME\n", stderr);
        return 2;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(argv[1]),
                                                           QMimeDatabase::MatchExtension);
    const QString answer = type.name() + u'\n' + type.comment() + u'\n' + type.iconName() + u'\n';
    std::fputs(answer.toLocal8Bit().constData(), stdout);
    return 0;
}
