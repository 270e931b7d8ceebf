#pragma once

#include <QObject>
#include <QStringList>

class QSettings;

namespace kestova {

// The user's accent colour presets, the same in every window and kept in the
// settings. The entries are shown and stored exactly as given; whoever uses
// them parses them as colours.
class AppAccentPalette : public QObject
{
    Q_OBJECT

public:
    static inline const QString settingsKey = QStringLiteral("app.accent.palette.v1.hexes");

    // The built-in presets: the colours of a new deck's palette.
    static const QStringList &defaultHexes();

    // The application's palette on the application's settings, made on first
    // use and kept until the application object goes.
    static AppAccentPalette &shared();

    // Reads the stored list from `settings` once; writes nothing.
    explicit AppAccentPalette(QSettings *settings, QObject *parent = nullptr);

    const QStringList &hexes() const { return m_hexes; }
    // Stores `hexes` and tells observers, also when it equals the current
    // list; the settings are written only when it differs, so unchanged
    // presets never end up in them.
    void setHexes(const QStringList &hexes);
    // Replaces one entry; an index outside the list changes nothing.
    void set(qsizetype index, const QString &hex);

signals:
    void hexesChanged();

private:
    QSettings *m_settings;
    QStringList m_hexes;
};

} // namespace kestova
