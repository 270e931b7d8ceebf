#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWebEnginePage;

namespace kestova {

// Takes from a page what its sites stored, without reloading it: local and
// session storage, the records of its IndexedDB databases, its caches and
// its service workers, for the origin of the page's document and for that
// of each of its frames. It runs in a world of its own, which the page's
// scripts neither see nor change. A document that replaces the page's before
// the work is done, or that a load under way brings, is cleared in its turn.
// It deletes itself after `finished`.
class PageStorageClearing : public QObject
{
    Q_OBJECT

public:
    // How often the outcome is looked for.
    static constexpr int pollMilliseconds = 50;
    // How long a frame of another origin may take to answer, before the
    // clearing goes on without its answer (a frame removed meanwhile never
    // answers).
    static constexpr int frameWaitMilliseconds = 5'000;

    // Readies a page, before it loads, for clearings of the frames of other
    // origins it shows: only a script the page got from the start can reach
    // into them.
    static void prepare(QWebEnginePage *page);

    // Starts at once; `finished` comes on a later turn of the event loop.
    explicit PageStorageClearing(QWebEnginePage *page, QObject *parent = nullptr);

signals:
    // Nothing that its sites stored before is left for the page, or the page
    // is gone.
    void finished();

private:
    void clearDocument();
    void poll();
    void end();

    QPointer<QWebEnginePage> m_page;
    QString m_slot;
    QTimer m_poll;
    bool m_polling = false;
    bool m_awaitingLoad = false;
    bool m_ended = false;
};

} // namespace kestova
