#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTOVA_VERSION));

    // The deck window comes later; until then the program shows an empty window.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestova"));
    window.resize(1440, 900);
    window.show();
    return app.exec();
}
