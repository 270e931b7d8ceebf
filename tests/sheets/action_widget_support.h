#pragma once

#include "support/wait.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace kestova::testing {

// Writes the widget's picture to build/test-output/actions/<name>.png.
inline void saveActionGrab(QWidget *widget, const QString &name)
{
    const QString folder =
        qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/actions");
    QDir().mkpath(folder);
    // Wrapping labels, windows that fit their content and cards that grow
    // with their rows settle over a few turns of the loop and as their
    // animations end: the picture is taken once a turn changes nothing. A
    // spinner turns for as long as its work runs.
    const auto animating = [widget] {
        const QList<QAbstractAnimation *> animations = widget->findChildren<QAbstractAnimation *>();
        return std::ranges::any_of(animations, [](const QAbstractAnimation *animation) {
            return animation->state() == QAbstractAnimation::Running &&
                   animation->totalDuration() >= 0;
        });
    };
    QImage picture;
    const auto settled = [&] {
        const QImage last = std::exchange(picture, widget->grab().toImage());
        return picture == last && !animating();
    };
    KESTOVA_WAIT_TRUE(settled(), test::expectedWaitMs);
    EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace kestova::testing
