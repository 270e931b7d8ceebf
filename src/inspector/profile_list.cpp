/*
 * Shows and edits the deck's browser profiles, one row each with a name field, a clear-session
 * button and a delete button, and rebuilds from the document on every DeckDocument::changed.
 * Adding, renaming and deleting go through DeckDocument edits, so they are undoable. Clearing a
 * session and removing a profile's stored data go through ProfileStoreServices, whose standard set
 * calls the web layer. A deletion is confirmed in a window-modal dialog; once confirmed, it
 * removes the profile and unlinks its slides in one undo macro. After each clearing, the clear
 * button of that profile briefly shows a check or a warning mark.
 */
#include "profile_list.h"

#include "document/deck_document.h"
#include "model/bidi_text.h"
#include "resources/symbol_icons.h"
#include "ui/alerts.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/shortcut_pass_through.h"
#include "web/deck_window_profiles.h"
#include "web/profile_store_maintenance.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

namespace kestova {

namespace {

const QString clearSymbol = QStringLiteral("arrow.counterclockwise");
const QString clearedSymbol = QStringLiteral("checkmark");
const QString clearFailedSymbol = QStringLiteral("exclamationmark.triangle.fill");

QString nameMergeKey(const QUuid &profileId)
{
    // The key is distinct for each profile, so typing merges only with earlier typing in the same
    // profile's name.
    return QStringLiteral("deck.profile.%1.name").arg(profileId.toString(QUuid::WithoutBraces));
}

} // namespace

QString profileDisplayName(const QString &name)
{
    // Only the display falls back; an empty stored name stays empty.
    return name.isEmpty() ? QObject::tr("Untitled profile") : name;
}

BrowserProfile appendNewProfile(Deck &deck)
{
    const BrowserProfile profile{QUuid::createUuid(),
                                 QStringLiteral("Profile %1").arg(deck.browserProfiles.size() + 1)};
    deck.browserProfiles.append(profile);
    return profile;
}

ProfileStoreServices ProfileStoreServices::standard()
{
    return {[](const QUuid &profileId, QObject *context, std::function<void(bool)> done) {
                // The mark follows once the clearing is done, never inside
                // the click.
                QObject::connect(clearProfileData(profileId), &ProfileSessionClearing::finished,
                                 context, std::move(done));
            },
            [](const QUuid &profileId, const std::optional<QUuid> &windowId) {
                removeProfileStore(profileId, windowId);
            }};
}

SymbolButton::SymbolButton(const QString &symbol, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SymbolButton::setSymbol(const QString &symbol, const QColor &color)
{
    if (symbol == m_symbol && color == m_color)
        return;
    m_symbol = symbol;
    m_color = color;
    update();
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // darker(140) gives the pressed state a darker symbol.
    const QColor color = isDown() ? m_color.darker(140) : m_color;
    paintSymbol(painter, m_symbol, QRectF(width() / 2.0 - 6.5, height() / 2.0 - 6.5, 13, 13),
                color);
}

ProfileRow::ProfileRow(const QUuid &profileId, QWidget *parent)
    : QWidget(parent), m_profileId(profileId), m_nameField(new QLineEdit),
      m_clearButton(new SymbolButton(clearSymbol, QColor())),
      m_deleteButton(new SymbolButton(QStringLiteral("trash"), QColor()))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_nameField->setPlaceholderText(tr("Profile name"));
    m_nameField->setFont(systemFont(12));
    m_nameField->setAccessibleName(tr("Profile name"));
    styleNameField();
    ShortcutPassThrough::install(m_nameField, ShortcutPassThrough::Keys::documentEditing);
    row->addWidget(m_nameField, 1);
    m_clearButton->setToolTip(tr("Clear session (log out)"));
    m_clearButton->setAccessibleName(tr("Clear session (log out)"));
    row->addWidget(m_clearButton);
    m_deleteButton->setSymbol(QStringLiteral("trash"), tertiaryTextColor().resolved(this));
    m_deleteButton->setToolTip(tr("Delete profile"));
    m_deleteButton->setAccessibleName(tr("Delete profile"));
    row->addWidget(m_deleteButton);
}

void ProfileRow::styleNameField()
{
    // With the 1 line of the border and the field's own margin of 1 above and
    // 2 beside the text, the text stands 6 below and 8 beside the edge. The
    // fill is the subtle one of small controls, apart from the column's own.
    m_nameField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2;"
                                              " border-radius: 7px; padding: 4px 5px; color: %3; }")
                                   .arg(subtleFillColor().resolved(this).name(),
                                        hairlineColor().resolved(this).name(),
                                        primaryTextColor().resolved(this).name()));
}

void ProfileRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A switch of appearance reaches the row as a new palette.
    if (event->type() == QEvent::PaletteChange)
        styleNameField();
}

ProfileList::ProfileList(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document), m_services(ProfileStoreServices::standard()),
      m_addButton(new QPushButton(tr("Add Profile")))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_addButton->setFlat(true);
    m_addButton->setFont(systemFont(12));
    m_addButton->setCursor(Qt::PointingHandCursor);
    const QColor accent = accentForegroundColor().resolved(this);
    // Drawn at a higher density so that it stays sharp on high-density screens.
    m_addButton->setIcon(QIcon(symbolPixmap(u"plus.circle", 14, accent, 32 / 14.0)));
    m_addButton->setIconSize(QSize(14, 14));
    QPalette palette = m_addButton->palette();
    palette.setColor(QPalette::ButtonText, accent);
    m_addButton->setPalette(palette);
    m_addButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; text-align: left; }")
            .arg(accent.name()));
    column->addWidget(m_addButton, 0, Qt::AlignLeft);
    connect(m_addButton, &QPushButton::clicked, this, &ProfileList::addProfile);
    connect(m_document, &DeckDocument::changed, this, &ProfileList::refresh);
    // Builds the first rows; later rebuilds come from the changed connection above.
    refresh();
}

void ProfileList::addProfile()
{
    // The new row appears through the document's changed signal, not here.
    m_document->editDeck([](Deck &deck) { appendNewProfile(deck); }, tr("Add Profile"));
}

void ProfileList::renameProfile(const QUuid &profileId, const QString &name)
{
    // A typing run in one name is one undo step.
    m_document->editDeck(
        [&profileId, &name](Deck &deck) {
            // An id no longer in the deck matches nothing and leaves the deck as it was.
            for (BrowserProfile &profile : deck.browserProfiles) {
                if (profile.id == profileId) {
                    profile.name = name;
                    return;
                }
            }
        },
        tr("Typing"), nameMergeKey(profileId));
}

void ProfileList::clearSession(const QUuid &profileId)
{
    // The list is the context, so the mark callback is dropped if the list goes first.
    m_services.clearSession(profileId, this,
                            [this, profileId](bool cleared) { showMark(profileId, cleared); });
}

void ProfileList::showMark(const QUuid &profileId, bool cleared)
{
    // One row shows a mark at a time, the check or the failure.
    m_recentlyCleared = cleared ? std::optional(profileId) : std::nullopt;
    m_failedClearing = cleared ? std::nullopt : std::optional(profileId);
    refreshMarks();
    // Clearing A and then B within the duration: A's timer finds B holding the mark and leaves it.
    QTimer::singleShot(m_markDuration, this, [this, profileId] {
        // A later clearing of another profile owns the mark now.
        if (m_recentlyCleared == profileId || m_failedClearing == profileId) {
            m_recentlyCleared.reset();
            m_failedClearing.reset();
            refreshMarks();
        }
    });
}

void ProfileList::refreshMarks()
{
    for (ProfileRow *row : std::as_const(m_rows)) {
        // An empty optional equals no profile id, so with no mark every row takes the plain
        // symbol.
        const bool failed = row->profileId() == m_failedClearing;
        if (row->profileId() == m_recentlyCleared)
            row->clearButton()->setSymbol(clearedSymbol, successColor().resolved(this));
        else if (failed)
            row->clearButton()->setSymbol(clearFailedSymbol, timerOvertimeColor().resolved(this));
        else
            row->clearButton()->setSymbol(clearSymbol, secondaryTextColor().resolved(this));
        row->clearButton()->setToolTip(failed ? tr("The session could not be cleared")
                                              : tr("Clear session (log out)"));
    }
}

void ProfileList::requestDeletion(const QUuid &profileId)
{
    const QList<BrowserProfile> &profiles = m_document->deck().browserProfiles;
    const auto found =
        std::find_if(profiles.begin(), profiles.end(),
                     [&profileId](const BrowserProfile &p) { return p.id == profileId; });
    // An unknown profile is ignored, and so is any request while a dialog is open, so there is
    // only one confirmation at a time.
    if (found == profiles.end() || m_dialog)
        return;
    // Set before the texts, since deletionTitle reads the pending profile's name.
    m_pendingDeletion = *found;

    auto *dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the answer arrives through finished.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setIcon(QMessageBox::Warning);
    setAlertTexts(dialog, deletionTitle(), deletionMessage(profileId));
    QPushButton *deleteButton = dialog->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(QMessageBox::Cancel);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, deleteButton] {
        // The dialog goes later; a new request may come before.
        m_dialog = nullptr;
        // Cancel, Escape or closing the dialog leave clickedButton different from Delete, which
        // answers no.
        deletionAnswered(dialog->clickedButton() == deleteButton);
    });
    m_dialog = dialog;
    dialog->open();
}

QString ProfileList::deletionTitle() const
{
    // No pending deletion gives an empty title.
    if (!m_pendingDeletion)
        return QString();
    return tr("Delete profile \u201C%1\u201D?")
        .arg(isolatedText(profileDisplayName(m_pendingDeletion->name)));
}

QString ProfileList::deletionMessage(const QUuid &profileId) const
{
    // The data of a profile that another open deck has stays for that deck,
    // whose pages stay signed in.
    QStringList others = m_windowId ? decksUsingProfile(profileId, *m_windowId) : QStringList();
    if (others.isEmpty()) {
        return tr("Its saved logins and site data will be erased. Undo brings the profile back, "
                  "but not its site data.");
    }
    for (QString &name : others)
        name = tr("\u201C%1\u201D").arg(isolatedText(name));
    if (others.size() == 1) {
        return tr("The deck %1, open in another window, also has this profile, so its saved "
                  "logins and site data stay while that deck is open. Undo brings the profile "
                  "back.")
            .arg(others.first());
    }
    return tr("The decks %1, open in other windows, also have this profile, so its saved logins "
              "and site data stay while those decks are open. Undo brings the profile back.")
        .arg(QLocale().createSeparatedList(others));
}

void ProfileList::deletionAnswered(bool confirmed)
{
    // The pending profile is cleared whatever the answer, so a later request starts fresh.
    const std::optional<BrowserProfile> pending = std::exchange(m_pendingDeletion, std::nullopt);
    if (confirmed && pending)
        deleteProfile(*pending);
}

void ProfileList::deleteProfile(const BrowserProfile &profile)
{
    const Deck &deck = m_document->deck();
    const bool listed =
        std::any_of(deck.browserProfiles.begin(), deck.browserProfiles.end(),
                    [&profile](const BrowserProfile &p) { return p.id == profile.id; });
    // A profile already gone makes no (empty) undo step.
    if (listed) {
        QList<QUuid> detached;
        // The slides are collected before the edit, from the deck as it is now.
        for (const Slide &slide : deck.slides) {
            if (slide.browserProfileId == profile.id)
                detached.append(slide.id);
        }
        // One undo step: undoing only part of it would leave slides naming a
        // profile the deck no longer has.
        QUndoStack *undo = m_document->undoStack();
        // The macro groups the profile removal and the slide unlinking into one undo step titled
        // Delete Profile.
        undo->beginMacro(tr("Delete Profile"));
        m_document->editDeck(
            [&profile](Deck &edited) {
                edited.browserProfiles.removeIf(
                    [&profile](const BrowserProfile &p) { return p.id == profile.id; });
            },
            tr("Delete Profile"));
        m_document->editSlides(
            detached, [](Slide &slide) { slide.browserProfileId.reset(); }, tr("Delete Profile"));
        undo->endMacro();
    }
    // The store is removed even when the profile was no longer listed, and outside the undo macro,
    // so undo does not bring the data back.
    m_services.removeStore(profile.id, m_windowId);
}

void ProfileList::rebuildRows()
{
    const QList<BrowserProfile> &profiles = m_document->deck().browserProfiles;
    QList<QUuid> ids;
    for (const BrowserProfile &profile : profiles)
        ids.append(profile.id);
    QList<QUuid> shown;
    for (const ProfileRow *row : std::as_const(m_rows))
        shown.append(row->profileId());
    // Same ids in the same order: the rows and their widgets stay as they are.
    if (ids == shown)
        return;

    // Rows are keyed by profile: a row whose profile stays keeps its field,
    // and with it the focus and the cursor of someone typing.
    QList<ProfileRow *> rows;
    auto *column = static_cast<QVBoxLayout *>(layout());
    for (const QUuid &id : ids) {
        const auto kept = std::find_if(m_rows.begin(), m_rows.end(), [&id](const ProfileRow *row) {
            return row->profileId() == id;
        });
        if (kept != m_rows.end()) {
            rows.append(*kept);
            // A kept row is taken out of m_rows, so what remains there afterwards is the rows of
            // removed profiles.
            m_rows.erase(kept);
            continue;
        }
        auto *row = new ProfileRow(id);
        // textEdited fires only for user edits, so the setText in refresh never turns into a
        // rename.
        connect(row->nameField(), &QLineEdit::textEdited, this,
                [this, id](const QString &text) { renameProfile(id, text); });
        connect(row->clearButton(), &QAbstractButton::clicked, this,
                [this, id] { clearSession(id); });
        connect(row->deleteButton(), &QAbstractButton::clicked, this,
                [this, id] { requestDeletion(id); });
        rows.append(row);
    }
    // The rows left here belong to profiles the deck no longer has.
    qDeleteAll(m_rows);
    m_rows = rows;
    // Places each row at index i, so the rows follow the deck's order with the add button after
    // them.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        column->insertWidget(int(i), m_rows.at(i));
}

void ProfileList::refresh()
{
    rebuildRows();
    const QList<BrowserProfile> &profiles = m_document->deck().browserProfiles;
    // After rebuildRows, the rows match the profiles one to one and in order, so index i pairs a
    // row with its profile.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QLineEdit *field = m_rows.at(i)->nameField();
        // Only a differing text is set, so a field whose own edit comes back keeps its cursor.
        if (field->text() != profiles.at(i).name)
            field->setText(profiles.at(i).name);
    }
    // Redrawn after each rebuild, because new rows start without their mark.
    refreshMarks();
}

} // namespace kestova
