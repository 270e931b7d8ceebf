#pragma once

#include "model/deck.h"
#include "stage/slide_binding.h"
#include "web/web_pane.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kestova {

class StageContext;

// The page-zoom steps of web slides, ascending.
inline constexpr std::array<double, 8> webZoomSteps{0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
// The next step below or above `zoom`, a zoom within 0.001 of a step counting
// as that step; `zoom` itself when there is none.
double zoomOutTarget(double zoom);
double zoomInTarget(double zoom);

// The web part of a web slide: its live page, or a placeholder when it has no
// address; while the slide is edited in place, a row above with the address
// field and the page-zoom control. Every change goes to the slide by its
// identifier, one edit each.
class WebCard : public QWidget
{
    Q_OBJECT

public:
    explicit WebCard(StageContext *context, QWidget *parent = nullptr,
                     const WebPaneServices &services = WebPaneServices::shared());

    void setContent(const Slide &slide, const std::optional<SlideBinding> &editing);

    // Whether the card has drawn its page, if it shows one.
    bool isPainted() const { return !m_pane || m_pane->isPainted(); }

    WebPane *pane() const { return m_pane; }
    QWidget *placeholder() const { return m_placeholder; }
    QLabel *placeholderText() const { return m_placeholderText; }
    QWidget *urlRow() const { return m_urlRow; }
    QLineEdit *urlField() const { return m_urlField; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }
    QToolButton *actualSizeButton() const { return m_actualSize; }
    QToolButton *zoomInButton() const { return m_zoomIn; }

signals:
    void painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makePane(const Slide &slide);
    void makeWaitingPane();
    void commitUrl();
    void writeZoom(double zoom);
    void refreshZoomControl();
    void showUrl(const std::optional<QUrl> &url);
    // What the field shows of `url`: its text, and a page of the deck's
    // package as the deck keeps it (`file:page/index.html`), with the
    // letters the deck keeps in code shown as they read (`café`).
    QString fieldText(const std::optional<StoredUrl> &url) const;
    // The stage draws the dark theme in the dark colour scheme.
    bool usesDarkScheme() const;
    void applyTheme();

    StageContext *m_context;
    WebPaneServices m_services;
    std::optional<SlideBinding> m_editing;
    std::optional<StoredUrl> m_url;
    bool m_hasContent = false;
    // The zoom the control shows and steps from.
    double m_zoom = 1.0;
    QWidget *m_urlRow;
    QLabel *m_linkIcon;
    QLineEdit *m_urlField;
    QWidget *m_zoomControl;
    QToolButton *m_zoomOut;
    QToolButton *m_actualSize;
    QToolButton *m_zoomIn;
    QWidget *m_hairline;
    QWidget *m_placeholder;
    QLabel *m_placeholderText;
    // The loading state of a slide whose pane is yet to be made.
    QWidget *m_waiting;
    WebLoadingState *m_waitingState;
    std::optional<Slide> m_waitingSlide;
    WebPane *m_pane = nullptr;
};

} // namespace kestova
