#pragma once
// Runs a function on the global thread pool; a coroutine on the main thread awaits the
// future (co_await future, then future.result()), so that decoding, encoding and blocking
// reads never stall the event loop. A plain function on purpose: g++ 12 destroys a
// temporary lambda handed to a coroutine twice.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

#include <qcoro/qcorofuture.h>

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
