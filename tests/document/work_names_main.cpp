// Prints the name this program gives work in progress beside PATH, or a
// package set aside from PATH for the one now at REPLACEMENT. Run with
// another configuration folder, it makes them as another user's Kestova
// would; the leftover tests do so.
//
//   document_work_names PATH [REPLACEMENT]
#include "document/work_folder.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kestova;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = decodedFileName(argv[1]);
    if (argc < 3) {
        std::printf("%s\n", encodedPath(stagingPathBeside(path)).constData());
        return 0;
    }
    const std::optional<FileIdentity> replacement = diskIdentity(decodedFileName(argv[2]));
    if (!replacement)
        return 3;
    std::printf("%s\n", encodedPath(asidePathBeside(path, *replacement)).constData());
    return 0;
}
