#pragma once

#include "inspector/inspector_page.h"
#include "model/deck.h"

#include <QList>
#include <QUuid>

#include <optional>

class QLineEdit;

namespace kestova {

class AccentPaletteEditor;
class AppAccentPalette;
class DeckDocument;
class FoldingColumn;
class InspectorSection;
class ProfileList;
class TalkLengthPicker;
class ThemeRow;
struct DeckChange;

// The inspector's page for the whole deck: its title, theme, accent, talk
// length and browser profiles. It keeps no deck of its own: it shows the
// document's deck and writes each change into it as one edit. The accent
// presets come from `presets`, the application's shared palette when none is
// given.
class DeckSection : public InspectorPage
{
    Q_OBJECT

public:
    enum class Part { title, theme, accent, talkLength, browserProfiles };

    explicit DeckSection(DeckDocument *document, QWidget *parent = nullptr,
                         AppAccentPalette *presets = nullptr);
    ~DeckSection() override;

    DeckDocument *document() const { return m_document; }
    InspectorSection *section(Part part) const;

    QLineEdit *titleField() const { return m_titleField; }
    // The text the title field shows for the deck's title.
    QString titleText() const;
    // Writes the title as typed; an empty text removes it.
    void setTitleText(const QString &text);

    bool themeExpanded() const;
    void toggleThemeList();
    // Writes the theme, then folds the list.
    void pickTheme(Theme theme);
    void setTheme(Theme theme);
    ThemeRow *themeHeader() const { return m_themeHeader; }
    // The rows of the other themes, in theme order, whether or not the list
    // is open.
    QList<ThemeRow *> otherThemeRows() const;

    AccentPaletteEditor *accentEditor() const { return m_accentEditor; }
    TalkLengthPicker *talkLengthPicker() const { return m_talkLength; }
    ProfileList *profileList() const { return m_profiles; }
    // The deck window the page is shown in.
    void setWindowId(const std::optional<QUuid> &windowId);

    // Shows the document's deck as it is now.
    void refresh();

private:
    void deckChanged(const DeckChange &change);

    DeckDocument *m_document;
    QList<InspectorSection *> m_sections;
    QLineEdit *m_titleField;
    ThemeRow *m_themeHeader;
    FoldingColumn *m_themeList;
    QList<ThemeRow *> m_themeRows;
    AccentPaletteEditor *m_accentEditor;
    TalkLengthPicker *m_talkLength;
    ProfileList *m_profiles;
};

} // namespace kestova
