#pragma once

#include "model/deck.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

class QWebEngineView;

namespace kestova {

// The live browser view each web slide of one deck window shows, by slide
// identifier. Views are held weakly: a view lives as long as the pane showing
// it or the prefetcher caching it, and an entry whose view is gone reads as no
// view.
class LiveWebViewRegistry : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The slide's live view; null when there is none or it has been destroyed.
    QWebEngineView *webView(const QUuid &slideId) const;
    // A later registration for the same slide replaces the earlier one.
    void registerView(const QUuid &slideId, QWebEngineView *view);
    // Removes the slide's entry only while it still names `view`: a newer pane
    // of the same slide may have registered since.
    void unregister(QWebEngineView *view, const QUuid &slideId);
    // Brings the slide's live view back to the slide's own address, whatever
    // page the presenter has navigated to in it.
    void reload(const Slide &slide) const;

private:
    QHash<QUuid, QPointer<QWebEngineView>> m_views;
};

} // namespace kestova
