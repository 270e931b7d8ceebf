#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// The offscreen platform on the desktop-sized screen the tests use: its own
// 800 × 800 screen would shrink the deck windows being measured.
inline constexpr char offscreenDesktop[] = "offscreen:configfile=" KESTOVA_DESKTOP_SCREEN;

// Runs a benchmark offscreen unless told otherwise, with its settings, trust
// and browser profiles in `home`, a folder of the run's own. Called before
// the application object exists.
inline void useOwnFolders(const QTemporaryDir &home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", offscreenDesktop);
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toLocal8Bit());
}
