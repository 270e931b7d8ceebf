#pragma once

#include "web/web_slide_checker.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

class QLabel;
class QPushButton;
class QScrollArea;

namespace kestova {

class ActionFormCard;
class DeckDocument;
class PresentationState;
class WebProfileStore;

// The line under the list: "Checking 3 web slides…" while running, else
// "All 3 web slides loaded" or "2 of 3 need attention".
QString webCheckSummary(const QList<WebSlideChecker::Entry> &entries, bool running);
// The row's heading: the slide number, at least two digits, and its title.
QString webCheckRowHeading(const WebSlideChecker::Entry &entry);
// The row's second line: the host while pending or loaded, else the
// verdict's text. An address without a host shows whole, a page of the
// deck's package at place `packagePlace` (empty where the deck has none)
// as the slide names it, `file:page/index.html`.
QString webCheckRowMessage(const WebSlideChecker::Entry &entry, const QString &packagePlace);

// A small turning arc: the row's status while its page is pending.
class WebCheckSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit WebCheckSpinner(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// One web slide of the check: status icon, number and title, and a message.
// The whole row is a button without chrome.
class WebCheckRow : public QAbstractButton
{
    Q_OBJECT

public:
    // `packagePlace` is the place of the deck's package, empty where there
    // is none (see webCheckRowMessage).
    WebCheckRow(const WebSlideChecker::Entry &entry, const QString &packagePlace,
                QWidget *parent = nullptr);

    const WebSlideChecker::Entry &entry() const { return m_entry; }
    void setEntry(const WebSlideChecker::Entry &entry);

    QLabel *heading() const { return m_heading; }
    QLabel *message() const { return m_message; }
    // The symbol of the status icon, or empty while the spinner shows.
    QString statusSymbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateHeading();

    WebSlideChecker::Entry m_entry;
    QString m_packagePlace;
    WebCheckSpinner *m_spinner;
    QLabel *m_icon;
    QLabel *m_heading;
    QLabel *m_message;
    QString m_symbol;
};

// The sheet in which the presenter checks every web slide's page before a
// talk. It checks when shown and stops when it goes away, by any way out; a
// row click moves the presentation to that slide and closes it. It never
// changes the deck.
class WebCheckSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 540;
    static constexpr int maxListHeight = 420;
    // What the list keeps however short the screen: a row and a half.
    static constexpr int smallestListHeight = 100;

    WebCheckSheet(DeckDocument &document, PresentationState &state, WebProfileStore &store,
                  QWidget *parent = nullptr);

    WebSlideChecker &checker() { return m_checker; }
    QList<WebCheckRow *> rows() const { return m_rows; }
    QLabel *summary() const { return m_summary; }
    QPushButton *checkAgainButton() const { return m_checkAgain; }
    QPushButton *doneButton() const { return m_done; }
    QScrollArea *list() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildRows();
    void updateRow(qsizetype row);
    void updateFooter();
    void updateListHeight();
    void goToSlide(const WebSlideChecker::Entry &entry);

    QPointer<DeckDocument> m_document;
    QPointer<PresentationState> m_state;
    WebSlideChecker m_checker;
    QList<WebCheckRow *> m_rows;
    ActionFormCard *m_card;
    QWidget *m_listContent;
    QScrollArea *m_list;
    QLabel *m_summary;
    QPushButton *m_checkAgain;
    QPushButton *m_done;
    bool m_started = false;
};

} // namespace kestova
