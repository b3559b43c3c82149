#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <utility>

namespace velnora {

// Runs `work` on the global thread pool and hands its result to `done` on the calling thread's
// event loop. The caller guards `done` against its own end; this only carries the result back.
template <typename Work, typename Done>
void inBackground(Work work, Done done)
{
    // A context object on the caller's thread carries the answer back there.
    auto* context = new QObject;
    QThreadPool::globalInstance()->start([context, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(context, [context, result = std::move(result), done = std::move(done)]() mutable {
            context->deleteLater();
            done(std::move(result));
        }, Qt::QueuedConnection);
    });
}

} // namespace velnora
