#pragma once

#include "app/about_statements.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace kestova {

class AppUpdater;
class ToggleSwitch;

// The areas of the settings window, in the order of its sidebar.
enum class SettingsArea { general, privacy, disclaimer, about };

const QList<SettingsArea> &allSettingsAreas();
QString settingsAreaTitle(SettingsArea area);
QString settingsAreaSymbol(SettingsArea area);

// The "Last checked" value: the date with an abbreviated month and the time
// in hours and minutes, in `locale` and the local time zone, or "Not yet".
QString lastCheckedText(const std::optional<QDateTime> &date, const QLocale &locale = QLocale());

// A row of the sidebar: symbol and title, on the primary button colour while
// its area is selected. The whole row takes clicks.
class SettingsAreaButton : public QAbstractButton
{
    Q_OBJECT

public:
    SettingsAreaButton(SettingsArea area, QWidget *parent = nullptr);

    SettingsArea area() const { return m_area; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    SettingsArea m_area;
};

// The sidebar header: the application icon and name, opening the product's
// website.
class SettingsWebsiteLink : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SettingsWebsiteLink(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The content of one area. The General page follows the updater by itself.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    SettingsPage(SettingsArea area, AppUpdater *updater, QWidget *parent = nullptr);

    SettingsArea area() const { return m_area; }

    // The controls of the General page (null on the other pages).
    ToggleSwitch *automaticChecksSwitch() const { return m_automaticChecks; }
    QLabel *lastCheckedLabel() const { return m_lastChecked; }
    QAbstractButton *checkNowButton() const { return m_checkNow; }
    // Why the update controls are dimmed, in a build without a feed.
    QLabel *noFeedNote() const { return m_noFeedNote; }

private:
    void addGeneralPage();
    void addStatements(const QList<AboutStatement> &statements);
    void addAboutPage();
    void refreshFromUpdater();

    SettingsArea m_area;
    AppUpdater *m_updater;
    ToggleSwitch *m_automaticChecks = nullptr;
    QLabel *m_lastChecked = nullptr;
    QAbstractButton *m_checkNow = nullptr;
    QLabel *m_noFeedNote = nullptr;
};

// The settings window: a sidebar of areas and the page of the selected one.
// It is always light, whatever the desktop's appearance; Esc and Ctrl+W
// close it.
class KestovaSettings : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize windowSize{640, 470};

    explicit KestovaSettings(AppUpdater *updater, QWidget *parent = nullptr);

    SettingsArea area() const { return m_area; }
    void setArea(SettingsArea area);

    // Opens where the window last closed, when it did, else centred in the
    // available area of `screen`.
    void placeOn(QScreen *screen, const std::optional<QPoint> &lastPosition);

    SettingsAreaButton *areaButton(SettingsArea area) const;
    QString pageTitle() const;
    SettingsPage *page() const { return m_page; }

signals:
    // The window closed with its frame's top-left corner at `position`.
    void closedAt(const QPoint &position);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void centre();

    AppUpdater *m_updater;
    // The screen the window opens centred on; none once it opens where it
    // last closed.
    QPointer<QScreen> m_centredOn;
    SettingsArea m_area = SettingsArea::general;
    QList<SettingsAreaButton *> m_areaButtons;
    QLabel *m_pageTitle;
    QScrollArea *m_scrollArea;
    SettingsPage *m_page = nullptr;
};

} // namespace kestova
