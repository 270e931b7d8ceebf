// Prints the name this program gives the folder FOLDER as work in progress
// beside PATH, or as a package set aside from PATH for the one now at
// REPLACEMENT. Run with another configuration folder, it makes them as
// another user's Kestova would; the leftover tests do so.
//
//   document_work_names PATH FOLDER [REPLACEMENT]
#include "document/work_folder.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kestova;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = decodedFileName(argv[1]);
    const std::optional<FolderIdentity> folder = folderIdentity(decodedFileName(argv[2]));
    if (!folder)
        return 3;
    if (argc < 4) {
        std::printf("%s\n", encodedPath(workPathBeside(path, *folder)).constData());
        return 0;
    }
    const std::optional<FileIdentity> replacement = diskIdentity(decodedFileName(argv[3]));
    if (!replacement)
        return 3;
    std::printf("%s\n", encodedPath(asidePathBeside(path, *folder, *replacement)).constData());
    return 0;
}
