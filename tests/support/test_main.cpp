#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Web views share one GL context with the widgets; Qt asks for this
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KESTOVA_TEST_OUTPUT_DIR"))
        qputenv("KESTOVA_TEST_OUTPUT_DIR", KESTOVA_DEFAULT_TEST_OUTPUT_DIR);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("KestovaTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
