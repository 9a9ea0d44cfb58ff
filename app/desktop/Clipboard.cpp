#include "desktop/Clipboard.h"

#include "text/Text.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace {

bool blank(const QString& text) {
    return Text::trimmed(text.toStdString()).empty();
}

} // namespace

Clipboard::Clipboard(Pasteboard& board, Keystroke& keys, QObject* parent)
    : Clipboard(board, keys, Timing{}, parent) {}

Clipboard::Clipboard(Pasteboard& board, Keystroke& keys, Timing timing, QObject* parent)
    : QObject(parent), board(board), keys(keys), timing(timing) {}

bool Clipboard::concealed(const PasteSnapshot& items) {
    for (const auto& item : items) {
        if (item.data(concealedType)) return true;
        if (auto hint = item.data(passwordManagerHint); hint && hint->trimmed() == "secret") return true;
    }
    return false;
}

QCoro::Task<> Clipboard::acquire() {
    const uint64_t ticket = nextTicket++;
    while (serving != ticket)
        co_await qCoro(this, &Clipboard::released);
}

void Clipboard::release() {
    ++serving;
    --depth;
    Q_EMIT released();
}

void Clipboard::restore(const PasteSnapshot& items) {
    board.write(items);
    ownChangeCount = static_cast<int64_t>(board.changeCount());
}

QCoro::Task<std::optional<QString>> Clipboard::copySelection(std::function<bool()> target) {
    QPointer<Clipboard> self = this;
    ++depth;
    co_await acquire();
    if (!self) co_return std::nullopt;
    // Read off the main thread: the owner may be slow or hung.
    PasteRead saved = co_await board.snapshotOffMain();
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
        board.write({std::move(placeholder)});
    }
    const uint64_t before = board.changeCount();
    keys.command(Keystroke::keyC);

    bool changed = false;
    for (int i = 0; i < timing.polls && !changed; ++i) {
        co_await QCoro::sleepFor(timing.pollInterval);
        if (!self) co_return std::nullopt;
        changed = board.changeCount() != before;
    }
    if (!changed) {
        if (tookAway) restore(saved.items);
        // Keeps the turn (and busy) until a late copy is undone or the window closes.
        undoLateCopy(std::move(saved.items), board.changeCount());
        co_return std::nullopt;
    }
    std::optional<QString> copied = co_await board.textOffMain();
    if (!self) co_return std::nullopt;
    restore(saved.items);
    release();
    if (!copied || blank(*copied)) co_return std::nullopt;
    co_return copied;
}

QCoro::Task<> Clipboard::undoLateCopy(PasteSnapshot saved, uint64_t before) {
    QPointer<Clipboard> self = this;
    const auto deadline = std::chrono::steady_clock::now() + timing.lateWindow;
    while (std::chrono::steady_clock::now() < deadline) {
        co_await QCoro::sleepFor(timing.pollInterval);
        if (!self) co_return;
        if (board.changeCount() != before) {
            restore(saved);
            break;
        }
    }
    release();
}

QCoro::Task<bool> Clipboard::paste(PasteItem content, std::function<bool()> step,
                                   std::chrono::milliseconds settle) {
    QPointer<Clipboard> self = this;
    ++depth;
    co_await acquire();
    if (!self) co_return false;
    // Read off the main thread, and before the step: the step checks the window, which may
    // have changed while a slow owner was read.
    PasteSnapshot saved = (co_await board.snapshotOffMain()).items;
    if (!self) co_return false;
    // A terminal without a clipboard paste key (xterm) pastes the PRIMARY selection: the
    // content is offered there too for the moment of the paste, and PRIMARY given back.
    const bool selectionToo = keys.pastesSelection();
    std::optional<PasteRead> savedSelection;
    if (selectionToo) {
        savedSelection = co_await board.selectionOffMain();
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
    if (selectionToo) board.writeSelection({content});
    board.write({std::move(content)});
    keys.command(Keystroke::keyV);
    co_await QCoro::sleepFor(timing.pasteWait);
    if (!self) co_return true;
    // A concealed item is not put back: as our own it would outlive the manager's clearing.
    restore(concealed(saved) ? PasteSnapshot{} : saved);
    // Unless the user selected something meanwhile: that selection stays.
    if (savedSelection && board.ownsSelection())
        board.writeSelection(concealed(savedSelection->items) ? PasteSnapshot{} : savedSelection->items);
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
    ++depth;
    co_await acquire();
    if (!self) co_return;
    board.write({plainText(text)});
    release();
}

QCoro::Task<std::optional<QString>> Clipboard::text() {
    QPointer<Clipboard> self = this;
    ++depth;
    co_await acquire();
    if (!self) co_return std::nullopt;
    // Off the main thread: another client's offer may never be answered.
    std::optional<QString> out = co_await board.textOffMain();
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
