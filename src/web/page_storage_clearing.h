#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWebEnginePage;

namespace kestova {

// Takes from a page what its site stored, without reloading it: local and
// session storage, the records of its IndexedDB databases, its caches and
// its service workers, for the origin of the page's document and so for
// every frame of that origin. It runs in a world of its own, which the
// page's scripts neither see nor change. A document that replaces the page's
// before the work is done is cleared in its turn. It deletes itself after
// `finished`.
class PageStorageClearing : public QObject
{
    Q_OBJECT

public:
    // How often the outcome is looked for.
    static constexpr int pollMilliseconds = 50;

    // Starts at once; `finished` comes on a later turn of the event loop.
    explicit PageStorageClearing(QWebEnginePage *page, QObject *parent = nullptr);

signals:
    // Nothing of what the site stored before is left for the page, or the
    // page is gone.
    void finished();

private:
    void clearDocument();
    void poll();
    void end();

    QPointer<QWebEnginePage> m_page;
    QString m_slot;
    QTimer m_poll;
    bool m_polling = false;
    bool m_ended = false;
};

} // namespace kestova
