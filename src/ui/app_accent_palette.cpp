/*
 * Holds the accent preset list. The list is read from the settings once, at construction, and
 * falls back to the hex strings of the default deck palette. setHexes is the one writer, and set
 * goes through it. shared builds one instance owned by qApp, which in turn owns its QSettings.
 */
#include "ui/app_accent_palette.h"

#include "model/deck.h"
#include "model/stored_string_list.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

namespace kestova {

namespace {

// The stored list when it is a non-empty list of texts only.
std::optional<QStringList> storedHexes(const QSettings &settings)
{
    auto hexes = storedStringList(settings.value(AppAccentPalette::settingsKey));
    // An empty stored list counts as none, so the defaults come back.
    if (hexes && hexes->isEmpty())
        return std::nullopt;
    return hexes;
}

} // namespace

const QStringList &AppAccentPalette::defaultHexes()
{
    static const QStringList hexes = [] {
        QStringList list;
        for (const Swatch &swatch : DeckPalette::defaultSwatches()) {
            // Empty swatches are skipped.
            if (swatch)
                list.append(*swatch);
        }
        return list;
    }();
    return hexes;
}

AppAccentPalette &AppAccentPalette::shared()
{
    static QPointer<AppAccentPalette> palette;
    // The QPointer clears once qApp deletes the palette, so a later call makes a new one.
    if (!palette) {
        auto *settings = new QSettings;
        palette = new AppAccentPalette(settings, qApp);
        // Reparented so the settings are deleted with the palette.
        settings->setParent(palette);
    }
    return *palette;
}

AppAccentPalette::AppAccentPalette(QSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings),
      m_hexes(storedHexes(*settings).value_or(defaultHexes()))
{}

void AppAccentPalette::setHexes(const QStringList &hexes)
{
    // The old list is kept only to decide whether to write.
    const QStringList previous = std::exchange(m_hexes, hexes);
    emit hexesChanged();
    if (previous != m_hexes)
        m_settings->setValue(settingsKey, m_hexes);
}

void AppAccentPalette::set(qsizetype index, const QString &hex)
{
    if (index < 0 || index >= m_hexes.size())
        return;
    QStringList hexes = m_hexes;
    hexes[index] = hex;
    setHexes(hexes);
}

} // namespace kestova
