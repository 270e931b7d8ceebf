#include "app/kestova_process.h"

#include <QApplication>

using namespace kestova;

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    nameApplication();
    const std::unique_ptr<KestovaProcess> kestova = KestovaProcess::start(
        KestovaApplication::defaultServerName(), QCoreApplication::arguments().mid(1));
    if (!kestova)
        return 0;
    return app.exec();
}
