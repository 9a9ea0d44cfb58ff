#pragma once
// Work that must not stall the event loop, run elsewhere.
// - offThread(work): on the global thread pool; a coroutine on the main thread awaits the
//   future (co_await future, then future.result()), for decoding, encoding and blocking
//   reads. A plain function on purpose: g++ 12 destroys a temporary lambda handed to a
//   coroutine twice.
// - boundedOffThread(work, bound): blocking work (a stat on what may be a hung network
//   mount) on a thread of its own, waited for at most `bound`. A thread that never returns
//   is left behind, detached: the caller goes on without its answer.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include <QDeadlineTimer>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "base/Wake.h"

template <typename F> QFuture<std::invoke_result_t<F>> offThread(F work) {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

template <class T>
QCoro::Task<std::optional<T>> boundedOffThread(std::function<T()> work, std::chrono::milliseconds bound) {
    struct Shared {
        std::mutex mutex;
        std::optional<T> result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        T value = work();
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(value);
    }).detach();
    // Polled, so nothing from the worker ever touches an object of this thread.
    const QDeadlineTimer deadline(bound);
    Wake wake;
    for (auto step = std::chrono::milliseconds(1);;
         step = std::min(step * 2, std::chrono::milliseconds(20))) {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->result) co_return std::move(shared->result);
        }
        if (deadline.hasExpired()) co_return std::nullopt;
        wake.after(step);
        co_await wake.next();
    }
}
