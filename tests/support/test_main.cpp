#include "support/wait_limits.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Web views share one GL context with the widgets; Qt asks for this
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The offscreen platform's own screen (800 × 800) is smaller than a deck
    // window; the tests run on a common desktop screen unless they bring
    // their own configuration.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KESTOVA_TEST_SCREEN_CONFIG);
    if (qEnvironmentVariableIsEmpty("KESTOVA_TEST_OUTPUT_DIR"))
        qputenv("KESTOVA_TEST_OUTPUT_DIR", KESTOVA_DEFAULT_TEST_OUTPUT_DIR);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("KestovaTests"));
    ::testing::InitGoogleTest(&argc, argv);
    kestova::test::watchEveryTest();
    return RUN_ALL_TESTS();
}
