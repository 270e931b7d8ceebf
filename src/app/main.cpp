#include "app/kestova_process.h"
#include "ui/color_tokens.h"

#include <QApplication>

using namespace kestova;

int main(int argc, char **argv)
{
    // Help and the version need no display, so they come before the
    // application object that opens one.
    answerHelpOrVersion(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    useLightAppearance();
    nameApplication();
    showApplicationIcon();
    int exitStatus = 0;
    const std::unique_ptr<KestovaProcess> kestova =
        KestovaProcess::start(KestovaApplication::defaultServerName(), packageArguments(),
                              &exitStatus, platformShowsWindows());
    if (!kestova)
        return exitStatus;
    return app.exec();
}
