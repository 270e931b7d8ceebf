/*
 * Builds the inspector's deck page and keeps it in step with the document's deck. The constructor
 * makes five sections, indexed by Part in declaration order. It fills them with the title field, a
 * theme header over a folding list of theme rows, and the accent, talk length and profile editors,
 * then listens to DeckDocument::changed. Edits go out through editDeck. Changes to the deck's own
 * fields come back through deckChanged, and refresh then redraws the title, the theme rows and the
 * accent section's visibility from the stored deck.
 */
#include "deck_section.h"

#include "ui/app_accent_palette.h"
#include "document/deck_document.h"
#include "inspector/accent_palette_editor.h"
#include "inspector/folding_column.h"
#include "ui/inspector_rows.h"
#include "inspector/profile_list.h"
#include "inspector/talk_length_picker.h"
#include "inspector/theme_row.h"
#include "model/colors.h"
#include "ui/font_tokens.h"
#include "ui/shortcut_pass_through.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kestova {

namespace {

// A run of typing into the title is one undo step.
const QString titleMergeKey = QStringLiteral("deck.title");

// Both a missing accent and one that fails to parse fall back to the default accent.
QColor mockupAccent(const Deck &deck)
{
    if (deck.accentHex) {
        if (const std::optional<QColor> color = colorFromHex(*deck.accentHex))
            return *color;
    }
    return defaultAccentColor();
}

} // namespace

DeckSection::DeckSection(DeckDocument *document, QWidget *parent, AppAccentPalette *presets)
    : InspectorPage(parent), m_document(document), m_titleField(new QLineEdit),
      m_themeList(new FoldingColumn(6)),
      m_accentEditor(
          new AccentPaletteEditor(document, presets ? presets : &AppAccentPalette::shared())),
      m_talkLength(new TalkLengthPicker(document)), m_profiles(new ProfileList(document))
{
    const Deck &deck = m_document->deck();
    // This list must follow the order of Part, because section() indexes it by the enum's value;
    // Theme is the only section given a spacing of 6.
    m_sections = {addSection(tr("Title")), addSection(tr("Theme"), 6), addSection(tr("Accent")),
                  addSection(tr("Talk Length")), addSection(tr("Browser Profiles"))};

    m_titleField->setFrame(false);
    m_titleField->setPlaceholderText(tr("Untitled deck"));
    m_titleField->setFont(systemFont(13));
    m_titleField->setAccessibleName(tr("Title"));
    QPalette palette = m_titleField->palette();
    // A transparent base lets the frameless field show the section's own background.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_titleField->setPalette(palette);
    section(Part::title)->addWidget(m_titleField);
    ShortcutPassThrough::install(m_titleField, ShortcutPassThrough::Keys::documentEditing);
    // textEdited fires only on user edits, not on setText, so refresh putting the stored title
    // back never writes it again.
    connect(m_titleField, &QLineEdit::textEdited, this, &DeckSection::setTitleText);
    // Once the user stops editing, the field shows the stored title again.
    connect(m_titleField, &QLineEdit::editingFinished, this, &DeckSection::refresh);

    const QColor accent = mockupAccent(deck);
    m_themeHeader = new ThemeRow(deck.theme, accent, true);
    section(Part::theme)->addWidget(m_themeHeader);
    connect(m_themeHeader, &ThemeRow::clicked, this, &DeckSection::toggleThemeList);
    // Each theme gets a row, the current one included; refresh hides the current theme's row
    // instead of rebuilding the list.
    for (const Theme theme : allCases<Theme>()) {
        auto *row = new ThemeRow(theme, accent, false);
        connect(row, &ThemeRow::clicked, this, [this, theme] { pickTheme(theme); });
        m_themeList->column()->addWidget(row);
        m_themeRows.append(row);
    }
    section(Part::theme)->addWidget(m_themeList);

    section(Part::accent)->addWidget(m_accentEditor);
    section(Part::talkLength)->addWidget(m_talkLength);
    section(Part::browserProfiles)->addWidget(m_profiles);

    // refresh runs once here, so the page matches the deck before any change arrives.
    connect(m_document, &DeckDocument::changed, this, &DeckSection::deckChanged);
    refresh();
}

DeckSection::~DeckSection()
{
    // A focused title field loses the focus while the page's widgets are torn
    // down, after this page's own members are gone: it must not reach them.
    m_titleField->disconnect(this);
}

InspectorSection *DeckSection::section(Part part) const
{
    // at() asserts that the index is in range; every Part has an entry because the constructor
    // adds all five.
    return m_sections.at(qsizetype(part));
}

QString DeckSection::titleText() const
{
    return m_document->deck().title.value_or(QString());
}

void DeckSection::setTitleText(const QString &text)
{
    // An empty field stores no title at all rather than an empty one, so the placeholder shows.
    const std::optional<QString> title =
        text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    // Each keystroke writes to the document at once, and every one passes the same merge key.
    m_document->editDeck([&title](Deck &deck) { deck.title = title; }, tr("Typing"), titleMergeKey);
}

void DeckSection::setWindowId(const std::optional<QUuid> &windowId)
{
    m_profiles->setWindowId(windowId);
}

bool DeckSection::themeExpanded() const
{
    return m_themeList->isExpanded();
}

void DeckSection::toggleThemeList()
{
    // isExpanded reports the target state at once, even mid-animation, so the header follows the
    // new state immediately.
    m_themeList->setExpanded(!m_themeList->isExpanded());
    m_themeHeader->setExpanded(m_themeList->isExpanded());
}

void DeckSection::pickTheme(Theme theme)
{
    setTheme(theme);
    // The list folds after the write, animated, because setExpanded animates by default.
    m_themeList->setExpanded(false);
    m_themeHeader->setExpanded(false);
}

void DeckSection::setTheme(Theme theme)
{
    m_document->editDeck([theme](Deck &deck) { deck.theme = theme; }, tr("Change Theme"));
}

QList<ThemeRow *> DeckSection::otherThemeRows() const
{
    QList<ThemeRow *> rows;
    for (ThemeRow *row : m_themeRows) {
        // The comparison uses the theme stored at call time, so the result changes after each
        // setTheme.
        if (row->theme() != m_document->deck().theme)
            rows.append(row);
    }
    return rows;
}

void DeckSection::deckChanged(const DeckChange &change)
{
    // Changes that touch only slides leave the page alone.
    if (!change.wholeDeck && !change.deckFieldsChanged)
        return;
    // An undo or redo, which the field leaves to the document, shows in it
    // even while it has the focus; a new edit from elsewhere waits.
    if (change.cause != DeckChange::Cause::edit && m_titleField->text() != titleText())
        m_titleField->setText(titleText());
    refresh();
}

void DeckSection::refresh()
{
    const Deck &deck = m_document->deck();
    // The field shows the stored title only while nobody types into it.
    if (!m_titleField->hasFocus() && m_titleField->text() != titleText())
        m_titleField->setText(titleText());

    const QColor accent = mockupAccent(deck);
    m_themeHeader->setTheme(deck.theme);
    m_themeHeader->setAccent(accent);
    for (ThemeRow *row : std::as_const(m_themeRows)) {
        row->setAccent(accent);
        // Hiding the current theme's row keeps the open list showing only the other themes; the
        // header already shows the current one.
        row->setVisible(row->theme() != deck.theme);
    }
    // On a monochrome deck the accent section is hidden.
    setSectionShown(section(Part::accent), deck.theme != Theme::monochrome);
}

} // namespace kestova
