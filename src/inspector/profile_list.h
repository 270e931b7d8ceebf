#pragma once

#include "model/deck.h"

#include <QAbstractButton>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLineEdit;

class QPushButton;

namespace kestova {

class DeckDocument;

// A profile's name as menus and dialogs show it.
QString profileDisplayName(const QString &name);
// Appends a profile named after the count ("Profile 1" for an empty list,
// so after a deletion a name may repeat) and returns it.
BrowserProfile appendNewProfile(Deck &deck);

// What the profile list asks of the browser-profile stores; tests put their
// own in.
struct ProfileStoreServices
{
    // Empties the profile's session and then calls `done` with whether it
    // was emptied, unless `context` is gone by then.
    std::function<void(const QUuid &profileId, QObject *context,
                       std::function<void(bool cleared)> done)>
        clearSession;
    // Deletes the store of a profile the deck no longer has; nobody waits
    // for it.
    std::function<void(const QUuid &profileId, const std::optional<QUuid> &windowId)> removeStore;

    // The running application's stores.
    static ProfileStoreServices standard();
};

// A borderless button showing one symbol in a given colour.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    SymbolButton(const QString &symbol, const QColor &color, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString &symbol, const QColor &color);

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
};

// One profile of the list: its name field, the clear-session button and the
// delete button.
class ProfileRow : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileRow(const QUuid &profileId, QWidget *parent = nullptr);

    QUuid profileId() const { return m_profileId; }
    QLineEdit *nameField() const { return m_nameField; }
    SymbolButton *clearButton() const { return m_clearButton; }
    SymbolButton *deleteButton() const { return m_deleteButton; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void styleNameField();

    QUuid m_profileId;
    QLineEdit *m_nameField;
    SymbolButton *m_clearButton;
    SymbolButton *m_deleteButton;
};

// The Browser Profiles section of the deck page: a row per profile of the
// deck, then "Add Profile". Clearing a session shows a check mark on its row
// once the clearing is done; deleting asks first, then removes the profile
// and detaches its slides as one edit and has its store deleted.
class ProfileList : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultMarkDuration{1500};

    explicit ProfileList(DeckDocument *document, QWidget *parent = nullptr);

    void setServices(ProfileStoreServices services) { m_services = std::move(services); }
    void setMarkDuration(std::chrono::milliseconds duration) { m_markDuration = duration; }
    // The deck window the list is shown in, for deleting a profile's store.
    void setWindowId(const std::optional<QUuid> &windowId) { m_windowId = windowId; }

    QList<ProfileRow *> rows() const { return m_rows; }
    QPushButton *addButton() const { return m_addButton; }
    // The dialog asking to delete a profile, while it is open.
    QMessageBox *deletionDialog() const { return m_dialog; }
    std::optional<BrowserProfile> pendingDeletion() const { return m_pendingDeletion; }
    std::optional<QUuid> recentlyClearedProfileId() const { return m_recentlyCleared; }
    // The profile whose row says that its clearing failed, for as long as a
    // check would show.
    std::optional<QUuid> failedClearingProfileId() const { return m_failedClearing; }

    void addProfile();
    void renameProfile(const QUuid &profileId, const QString &name);
    void clearSession(const QUuid &profileId);
    // Asks whether to delete the profile.
    void requestDeletion(const QUuid &profileId);
    QString deletionTitle() const;
    // What deleting the profile does to its data: erases it, or leaves it
    // to the other open decks that have the profile, named.
    QString deletionMessage(const QUuid &profileId) const;
    // Removes the profile and detaches its slides as one undo step, then has
    // its store deleted.
    void deleteProfile(const BrowserProfile &profile);

    void refresh();

private:
    void rebuildRows();
    void showMark(const QUuid &profileId, bool cleared);
    void refreshMarks();
    void deletionAnswered(bool confirmed);

    DeckDocument *m_document;
    ProfileStoreServices m_services;
    std::chrono::milliseconds m_markDuration = defaultMarkDuration;
    std::optional<QUuid> m_windowId;
    QList<ProfileRow *> m_rows;
    QPushButton *m_addButton;
    QPointer<QMessageBox> m_dialog;
    std::optional<BrowserProfile> m_pendingDeletion;
    std::optional<QUuid> m_recentlyCleared;
    std::optional<QUuid> m_failedClearing;
};

} // namespace kestova
