#pragma once
// Blocking work (a stat on what may be a hung network mount) run on a thread of its own and
// waited for at most a bound. A thread that never returns is left behind, detached: the
// caller goes on without its answer.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QDeadlineTimer>

#include <qcoro/qcorotask.h>

#include "claude/Wake.h"

template <class T>
QCoro::Task<std::optional<T>> offThread(std::function<T()> work, std::chrono::milliseconds bound) {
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
    for (auto step = std::chrono::milliseconds(1);; step = std::min(step * 2, std::chrono::milliseconds(20))) {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->result) co_return std::move(shared->result);
        }
        if (deadline.hasExpired()) co_return std::nullopt;
        wake.after(step);
        co_await wake.next();
    }
}
