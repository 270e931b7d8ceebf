#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestova::testing {

// Writes the widget's picture to build/test-output/actions/<name>.png.
inline void saveActionGrab(QWidget *widget, const QString &name)
{
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/actions");
    QDir().mkpath(folder);
    // Wrapping labels, windows that fit their content and cards that grow
    // with their rows settle within this.
    QTest::qWait(300);
    EXPECT_TRUE(
        widget->grab().toImage().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace kestova::testing
