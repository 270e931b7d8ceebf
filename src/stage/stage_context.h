#pragma once

#include "ui/theme_style.h"

#include <QColor>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestova {

class LiveWebViewRegistry;

// Which page the editor's inspector shows; the stage edits the slide in place
// only while it shows the slide's page.
enum class InspectorFocus { slide, deck };

// The deck's look and position, handed by a stage to every layout below it. A
// context that no stage writes holds the defaults: the clinical style, no deck
// title, everything shown at once, the default accent and a jump that does
// nothing. Each setter notifies only on a change.
class StageContext : public QObject
{
    Q_OBJECT

public:
    using Jump = std::function<void(const QString &target)>;
    // The decision card selected in the editor's inspector.
    struct LinkSelection
    {
        std::function<std::optional<QUuid>()> read;
        std::function<void(const std::optional<QUuid> &)> write;
    };

    explicit StageContext(QObject *parent = nullptr);

    const ThemeStyle &theme() const { return m_theme; }
    void setTheme(const ThemeStyle &theme);
    const QString &deckTitle() const { return m_deckTitle; }
    void setDeckTitle(const QString &deckTitle);
    const RevealState &reveal() const { return m_reveal; }
    void setReveal(const RevealState &reveal);
    const QColor &deckAccent() const { return m_deckAccent; }
    void setDeckAccent(const QColor &deckAccent);
    // Follows a card's target; the deck window sets it while presenting.
    void jump(const QString &target) const { m_jump(target); }
    // A function is not compared: every new one counts as a change.
    void setJump(Jump jump);
    std::optional<QUuid> selectedLinkId() const { return m_linkSelection.read(); }
    void setSelectedLinkId(const std::optional<QUuid> &linkId) const
    {
        m_linkSelection.write(linkId);
    }
    void setLinkSelection(LinkSelection selection);
    // The selection's owner tells that the selected link changed.
    void announceLinkSelection() { emit linkSelectionChanged(); }
    // The deck window the stage shows in, for the live pages of web slides;
    // none outside a deck window. Set once, before any slide is shown.
    const std::optional<QUuid> &windowId() const { return m_windowId; }
    LiveWebViewRegistry *liveWebViews() const { return m_liveWebViews; }
    void setDeckWindow(const std::optional<QUuid> &windowId, LiveWebViewRegistry *liveWebViews)
    {
        m_windowId = windowId;
        m_liveWebViews = liveWebViews;
    }
    // The place of the deck's package (see canonicalPlace), by which web
    // slides name its pages as the deck keeps them; empty where there is
    // none. The stage sets it before it shows each change of the deck, a
    // package's pages moved by a Save As among them.
    const QString &packagePlace() const { return m_packagePlace; }
    void setPackagePlace(const QString &place) { m_packagePlace = place; }

signals:
    void themeChanged();
    void deckTitleChanged();
    void revealChanged();
    void deckAccentChanged();
    void jumpChanged();
    void linkSelectionChanged();

private:
    ThemeStyle m_theme;
    QString m_deckTitle;
    RevealState m_reveal;
    QColor m_deckAccent;
    Jump m_jump;
    LinkSelection m_linkSelection;
    std::optional<QUuid> m_windowId;
    LiveWebViewRegistry *m_liveWebViews = nullptr;
    QString m_packagePlace;
};

} // namespace kestova
