#pragma once

#include <QStringList>

class QSettings;

namespace kestova {

// The decks opened or saved most recently, newest first, for the Open Recent
// menu; kept in the settings under "RecentDecks".
class RecentDecks
{
public:
    static constexpr qsizetype maximumCount = 10;
    static inline const QString settingsKey = QStringLiteral("RecentDecks");

    static QStringList paths(const QSettings &settings);
    // Puts `path` first, once, and forgets the oldest beyond the maximum.
    static void note(QSettings &settings, const QString &path);
    static void clear(QSettings &settings);
};

} // namespace kestova
