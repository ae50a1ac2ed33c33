#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <utility>

namespace brisola {

// Hands the result of work done off the main thread to `done`, on `context`'s thread and always
// on a later turn of its event loop. QFuture::then runs its continuation on the spot when the work
// has already finished, so what a caller saw after starting the work depended on the machine's
// load. Nothing runs once `context` is gone; work that failed hands nothing on.
template <typename T, typename Done> void whenFinished(QFuture<T> future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> finished = watcher->future();
                         std::optional<T> result;
                         try {
                             result.emplace(finished.takeResult());
                         } catch (...) {
                             return;
                         }
                         done(std::move(*result));
                     });
    watcher->setFuture(std::move(future));
}

} // namespace brisola
