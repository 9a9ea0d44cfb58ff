/*
 * Reads the clipboard's types and data off the calling thread and passes on the watch's notice of
 * a new owner. Each request fixes its deadline, then runs on a pool thread under the worker's
 * lock, while the coroutine awaits the future. The one Reader is shared by all requests, so they
 * take turns.
 */
#include "desktop/x11/X11ClipboardOffers.h"

#include "base/OffThread.h"
#include "desktop/x11/X11Selections.h"

#include <mutex>

// Guards the reader: get must be called with the lock held, and the reference it returns used only
// while it is.
struct X11ClipboardOffers::Worker {
    std::mutex lock;
    std::unique_ptr<X11Selection::Reader> reader;

    // Made on first use, on the pool thread; one read at a time.
    X11Selection::Reader& get() {
        if (!reader) reader = std::make_unique<X11Selection::Reader>();
        return *reader;
    }
};

namespace {

X11Selection::Deadline after(std::chrono::milliseconds wait) {
    return std::chrono::steady_clock::now() + wait;
}

} // namespace

X11ClipboardOffers::X11ClipboardOffers()
    : watch_(std::make_unique<X11SelectionWatch>()), worker_(std::make_shared<Worker>()) {
    connect(watch_.get(), &X11SelectionWatch::clipboardChanged, this, &ClipboardOffers::ownerChanged);
}

X11ClipboardOffers::~X11ClipboardOffers() = default;

bool X11ClipboardOffers::available() const {
    return watch_->available();
}

QCoro::Task<std::optional<QStringList>> X11ClipboardOffers::types(std::chrono::milliseconds wait) {
    // Taken before the work is queued, so time spent waiting for a pool thread or for the lock
    // counts against the caller's limit.
    const auto deadline = after(wait);
    QFuture<std::optional<QStringList>> offered =
        offThread([w = worker_, deadline]() -> std::optional<QStringList> {
            std::lock_guard hold(w->lock);
            auto outcome = X11Selection::Reader::Outcome::refused;
            const auto names = w->get().targets("CLIPBOARD", deadline, &outcome);
            // Only silence gives nullopt; a refusal, also the starting value, gives an empty list,
            // so callers can tell no answer from no types.
            if (outcome == X11Selection::Reader::Outcome::unanswered) return std::nullopt;
            QStringList out;
            for (const std::string& name : names)
                out << QString::fromStdString(name);
            return out;
        });
    co_await offered;
    co_return offered.result();
}

QCoro::Task<std::optional<QByteArray>> X11ClipboardOffers::read(QString type, Bound bound) {
    const auto deadline = after(bound.wait);
    QFuture<std::optional<QByteArray>> data = offThread([w = worker_, target = type.toStdString(), deadline,
                                                         most = bound.most]() -> std::optional<QByteArray> {
        std::lock_guard hold(w->lock);
        auto answer = w->get().convert("CLIPBOARD", target, deadline, most);
        // Unlike types, a refusal counts as no data here: any outcome but answered gives nullopt,
        // while an answer with no bytes gives an empty array.
        if (answer.outcome != X11Selection::Reader::Outcome::answered) return std::nullopt;
        return std::move(answer.data);
    });
    co_await data;
    co_return data.result();
}
