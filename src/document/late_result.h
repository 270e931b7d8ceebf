#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace kestova {

// Hands the result of background work to `handler` on the thread of
// `context`, or drops it when `context` is gone by then. The watcher belongs
// to the context, so its death cuts the delivery off in every build type
// (a continuation attached with QFuture::then(context, …) asserts in debug
// builds of Qt 6.4 when its context dies first).
template <typename T, typename Handler>
void whenFinished(const QFuture<T> &future, QObject *context, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, handler = std::move(handler)] {
                         watcher->deleteLater();
                         handler(watcher->result());
                     });
    watcher->setFuture(future);
}

} // namespace kestova
