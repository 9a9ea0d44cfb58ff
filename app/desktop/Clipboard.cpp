#include "desktop/Clipboard.h"

#include "desktop/Accessibility.h"

#include "text/Text.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace {

bool blank(const QString& text) {
    return Text::trimmed(text.toStdString()).empty();
}

} // namespace

Clipboard::Clipboard(Pasteboard& board, Keystroke& keys, QObject* parent)
    : Clipboard(board, keys, Timings{}, parent) {}

Clipboard::Clipboard(Pasteboard& board, Keystroke& keys, Timings timings, QObject* parent)
    : QObject(parent), board_(board), keys_(keys), timings_(timings) {}

bool Clipboard::concealed(const PasteSnapshot& items) {
    for (const auto& item : items) {
        if (item.data(concealedType)) return true;
        if (auto hint = item.data(passwordManagerHint); hint && hint->trimmed() == "secret") return true;
    }
    return false;
}

QCoro::Task<> Clipboard::acquire() {
    const uint64_t ticket = nextTicket_++;
    while (serving_ != ticket)
        co_await qCoro(this, &Clipboard::released);
}

void Clipboard::release() {
    ++serving_;
    --depth_;
    Q_EMIT released();
}

void Clipboard::restore(const PasteSnapshot& items) {
    board_.write(items);
    ownChangeCount_ = static_cast<int64_t>(board_.changeCount());
}

QCoro::Task<std::optional<QString>> Clipboard::copySelection(std::function<bool()> target) {
    QPointer<Clipboard> self = this;
    ++depth_;
    co_await acquire();
    if (!self) co_return std::nullopt;
    // Read off the main thread: the owner may be slow or hung.
    PasteRead saved = co_await board_.snapshotOffMain();
    if (!self) co_return std::nullopt;
    // Restoring a password manager's item would make it ours, and the manager would no
    // longer clear it; reading the selection is not worth that. The owner's list of types
    // and the hint's value decide: some owners answer every type asked for.
    if (concealed(saved.items) || (target && !target())) {
        release();
        co_return std::nullopt;
    }
    // An application that owns the clipboard already may copy again without taking it anew
    // (Tk does): once the clipboard is not its own, a copy shows as a change of owner. Not
    // when the snapshot is partial: the user's clipboard would not come back whole.
    const bool tookAway = saved.complete;
    if (tookAway) {
        PasteItem placeholder;
        placeholder.entries.emplace_back(transient, QByteArray());
        board_.write({std::move(placeholder)});
    }
    const uint64_t before = board_.changeCount();
    keys_.command(Keystroke::keyC);

    bool changed = false;
    for (int i = 0; i < timings_.polls && !changed; ++i) {
        co_await QCoro::sleepFor(timings_.pollInterval);
        if (!self) co_return std::nullopt;
        changed = board_.changeCount() != before;
    }
    if (!changed) {
        if (tookAway) restore(saved.items);
        // Keeps the turn (and busy) until a late copy is undone or the window closes.
        undoLateCopy(std::move(saved.items), board_.changeCount());
        co_return std::nullopt;
    }
    std::optional<QString> copied = co_await board_.textOffMain();
    if (!self) co_return std::nullopt;
    restore(saved.items);
    release();
    if (!copied || blank(*copied)) co_return std::nullopt;
    // The same bound as the other roads: a copy is no way round it.
    co_return Accessibility::withinBound(std::move(copied));
}

QCoro::Task<> Clipboard::undoLateCopy(PasteSnapshot saved, uint64_t before) {
    QPointer<Clipboard> self = this;
    const auto deadline = std::chrono::steady_clock::now() + timings_.lateWindow;
    while (std::chrono::steady_clock::now() < deadline) {
        co_await QCoro::sleepFor(timings_.pollInterval);
        if (!self) co_return;
        if (board_.changeCount() != before) {
            restore(saved);
            break;
        }
    }
    release();
}

QCoro::Task<bool> Clipboard::paste(PasteItem content, std::function<bool()> step,
                                   std::chrono::milliseconds settle) {
    QPointer<Clipboard> self = this;
    ++depth_;
    co_await acquire();
    if (!self) co_return false;
    // Read off the main thread, and before the step: the step checks the window, which may
    // have changed while a slow owner was read.
    PasteSnapshot saved = (co_await board_.snapshotOffMain()).items;
    if (!self) co_return false;
    // A terminal without a clipboard paste key (xterm) pastes the PRIMARY selection: the
    // content is offered there too for the moment of the paste, and PRIMARY given back.
    const bool selectionToo = keys_.pastesSelection();
    std::optional<PasteRead> savedSelection;
    if (selectionToo) {
        savedSelection = co_await board_.selectionOffMain();
        if (!self) co_return false;
    }
    if (step && !step()) {
        release();
        co_return false;
    }
    if (settle.count() > 0) {
        co_await QCoro::sleepFor(settle);
        if (!self) co_return false;
    }
    content.entries.emplace_back(transient, QByteArray());
    if (selectionToo) board_.writeSelection({content});
    board_.write({std::move(content)});
    keys_.command(Keystroke::keyV);
    co_await QCoro::sleepFor(timings_.pasteWait);
    if (!self) co_return true;
    // A concealed item is not put back: as our own it would outlive the manager's clearing.
    restore(concealed(saved) ? PasteSnapshot{} : saved);
    // Unless the user selected something meanwhile: that selection stays.
    if (savedSelection && board_.ownsSelection())
        board_.writeSelection(concealed(savedSelection->items) ? PasteSnapshot{} : savedSelection->items);
    release();
    co_return true;
}

namespace {

PasteItem plainText(const QString& text) {
    PasteItem item;
    item.entries.emplace_back(QStringLiteral("text/plain"), text.toUtf8());
    return item;
}

} // namespace

// Every argument of a co_await below is a named local: GCC 12 can destroy a temporary in a
// co_await expression twice.
QCoro::Task<> Clipboard::insert(QString text) {
    PasteItem item = plainText(text);
    co_await paste(std::move(item));
}

QCoro::Task<bool> Clipboard::insert(QString text, std::function<bool()> step,
                                    std::chrono::milliseconds settle) {
    PasteItem item = plainText(text);
    co_return co_await paste(std::move(item), std::move(step), settle);
}

QCoro::Task<> Clipboard::copy(QString text) {
    QPointer<Clipboard> self = this;
    ++depth_;
    co_await acquire();
    if (!self) co_return;
    board_.write({plainText(text)});
    release();
}

QCoro::Task<std::optional<QString>> Clipboard::text() {
    QPointer<Clipboard> self = this;
    ++depth_;
    co_await acquire();
    if (!self) co_return std::nullopt;
    // Off the main thread: another client's offer may never be answered.
    std::optional<QString> out = co_await board_.textOffMain();
    if (!self) co_return std::nullopt;
    release();
    co_return out;
}

QCoro::Task<> Clipboard::insertImage(QByteArray png) {
    PasteItem item;
    item.entries.emplace_back(QStringLiteral("image/png"), png);
    QImage decoded;
    if (decoded.loadFromData(png)) item.image = decoded;
    co_await paste(std::move(item));
}
