#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestova::testing {

// Writes the widget's picture to build/test-output/actions/<name>.png.
inline void saveActionGrab(QWidget *widget, const QString &name)
{
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/actions");
    QDir().mkpath(folder);
    // Wrapping labels settle over a few posted layout requests.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(
        widget->grab().toImage().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace kestova::testing
