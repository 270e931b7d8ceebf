#pragma once

// The application with its own settings file and packages in a folder of the
// test's own, shared by the application's tests.

#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "support/wait.h"

#include "app_fixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestova::testing {

class KestovaApplicationTest : public ::testing::Test
{
protected:
    KestovaApplicationTest()
        : m_settings(QDir(m_folder.path()).filePath(QStringLiteral("settings.ini")),
                     QSettings::IniFormat)
    {
        qputenv(AppUpdater::testEnvironmentVariable, "1");
    }

    QString package(const QString &name, int slides = 2)
    {
        return writeDeckPackage(m_folder.path(), name, numberedDeck(slides));
    }

    // The package `name`.kestova whose deck.json is no JSON (brokenJson);
    // empty when it cannot be written.
    QString brokenPackage(const QString &name)
    {
        const QString path = QDir(m_folder.path()).filePath(name + QStringLiteral(".kestova"));
        QFile json(QDir(path).filePath(QStringLiteral("deck.json")));
        if (!QDir().mkpath(path) || !json.open(QIODevice::WriteOnly) ||
            json.write(brokenJson) != brokenJson.size())
            return {};
        return path;
    }

    static inline const QByteArray brokenJson = "{ not json";

    static QStringList titles(const KestovaApplication &app)
    {
        QStringList titles;
        for (DeckWindow *window : app.windows())
            titles.append(window->windowTitle());
        titles.sort();
        return titles;
    }

    static bool waitForWindows(const KestovaApplication &app, qsizetype count)
    {
        return QTest::qWaitFor([&] { return app.windows().size() == count; }, test::expectedWaitMs);
    }

    QTemporaryDir m_folder;
    QSettings m_settings;
};
} // namespace kestova::testing
