#pragma once

#include "model/deck.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <optional>

namespace kestova {

class DeckDocument;
class InspectorMenuRow;
class SlideTileGrid;

// The text naming a slide's Next route among `slides`.
QString routeLabel(const std::optional<QString> &route, const QList<Slide> &slides);

// The popup in which the Next route of one slide is chosen: "Linear
// (default)" or any other slide of the deck. It closes on a choice or when
// dismissed and deletes itself once closed.
class RoutePopover : public QFrame
{
    Q_OBJECT

public:
    static constexpr int popoverWidth = 280;
    static constexpr int padding = 14;

    RoutePopover(DeckDocument *document, const QUuid &slideId, const std::optional<QString> &route,
                 const QColor &accent, QWidget *parent);

    QAbstractButton *linearRow() const { return m_linear; }
    SlideTileGrid *grid() const { return m_grid; }
    // Shows the popup beside `anchor`, on its leading side.
    void popUp(QWidget *anchor);

signals:
    void linearChosen();
    void slideChosen(const QUuid &slideId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_linear;
    SlideTileGrid *m_grid;
};

// The content of a slide's "Routing" section: the current route, which opens
// the route popover, and a button that makes the route linear again.
class RouteRow : public QWidget
{
    Q_OBJECT

public:
    explicit RouteRow(DeckDocument *document, QWidget *parent = nullptr);

    void setSlide(const Slide &slide);
    QString label() const;
    InspectorMenuRow *menuRow() const { return m_menu; }
    QAbstractButton *clearButton() const { return m_clear; }
    RoutePopover *popover() const { return m_popover; }

    void openRoutePicker();
    // Writes to the row's slide; false when it is gone or nothing changed.
    bool clearRoute();
    bool setRouteLinear();
    bool setRouteSlide(const QUuid &targetId);

private:
    bool writeRoute(const std::optional<QString> &route);
    void closePicker();

    DeckDocument *m_document;
    Slide m_slide;
    InspectorMenuRow *m_menu;
    QAbstractButton *m_clear;
    QPointer<RoutePopover> m_popover;
};

} // namespace kestova
