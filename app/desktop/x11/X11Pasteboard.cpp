#include "desktop/x11/X11Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <mutex>

#include "base/OffThread.h"
#include "base/PictureBudget.h"
#include "desktop/x11/XToolkit.h"

namespace {

using Outcome = X11Selection::Reader::Outcome;

const QMimeData* current() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

// Whether a window of our own connection to the display (Qt's, which serves what we write)
// owns the selection now, asked of the server. Qt's own idea of it lags behind once another
// client took it, and its clipboard then converts that client's offer on this thread.
bool ownedByUs(const char* selection) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    static XToolkit::Atoms atoms;
    atoms.attach(c);
    const uint32_t atom = atoms(selection);
    if (!atom) return false;
    const auto owner =
        XToolkit::reply(xcb_get_selection_owner_reply, c, xcb_get_selection_owner(c, xcb_atom_t(atom)));
    if (!owner || owner->owner == XCB_NONE) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

std::optional<QString> textOf(const PasteSnapshot& items) {
    if (items.empty()) return std::nullopt;
    for (const char* type : {"text/plain", "text/plain;charset=utf-8"})
        if (auto data = items.front().data(QString::fromLatin1(type))) return QString::fromUtf8(*data);
    return std::nullopt;
}

// Markers are empty by design and are kept: ours, and the transient, concealed and
// auto-generated types of the pasteboard convention, without which a restored password
// would lose its mark.
bool keptEmpty(const QString& type) {
    return type.startsWith(QStringLiteral("application/x-brisel")) ||
           type.startsWith(QStringLiteral("org.nspasteboard."));
}

// The targets that name plain text, best first; -1 for any other target.
int textRank(const std::string& target) {
    static const char* const names[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                        "TEXT"};
    for (int i = 0; i < int(std::size(names)); ++i)
        if (target == names[i]) return i;
    return -1;
}

// Targets that are requests or drawables rather than data, and the toolkit's own image type
// (the image is kept decoded instead).
bool notData(const std::string& target) {
    static const char* const names[] = {
        "TARGETS", "MULTIPLE", "TIMESTAMP",     "SAVE_TARGETS",          "DELETE", "INCR", "PIXMAP",
        "BITMAP",  "DRAWABLE", "COMPOUND_TEXT", "application/x-qt-image"};
    return std::find(std::begin(names), std::end(names), target) != std::end(names);
}

// Text an owner gave as STRING is Latin-1.
QByteArray asUtf8(const X11Selection::Reader::Answer& answer) {
    if (answer.type == "STRING") return QString::fromLatin1(answer.data).toUtf8();
    return answer.data;
}

PasteSnapshot qtSnapshot() {
    const QMimeData* mime = current();
    if (!mime) return {};
    PasteItem item;
    for (const QString& format : mime->formats()) {
        QByteArray data = mime->data(format);
        if (!data.isEmpty() || keptEmpty(format)) item.entries.emplace_back(format, std::move(data));
    }
    if (mime->hasImage()) item.image = qvariant_cast<QImage>(mime->imageData());
    if (item.entries.empty() && item.image.isNull()) return {};
    return {std::move(item)};
}

} // namespace

bool X11Pasteboard::foreign() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    // Our own contents are served by Qt on this thread: asking for them over our own
    // connection would wait out every time-out.
    if (ownedByUs("CLIPBOARD")) return false;
    written_.reset();
    if (!reader_) reader_ = std::make_unique<X11Selection::Reader>();
    return reader_->connected();
}

PasteSnapshot X11Pasteboard::own() const {
    // What we wrote; Qt's clipboard only for contents written past us.
    return written_ ? *written_ : qtSnapshot();
}

bool X11Pasteboard::worthAsking() {
    if (!silentAt_) return true;
    // One owner that does not answer costs one time-out, not one per read of a borrow; it is
    // asked again a moment later or as soon as the clipboard has another owner.
    const bool sameOwner = !watch_.available() || watch_.clipboardChanges() == silentCount_;
    if (sameOwner && std::chrono::steady_clock::now() - *silentAt_ < perSnapshot) return false;
    silentAt_.reset();
    return true;
}

void X11Pasteboard::markSilent() {
    silentAt_ = std::chrono::steady_clock::now();
    silentCount_ = watch_.available() ? watch_.clipboardChanges() : 0;
}

X11Selection::Reader::Answer X11Pasteboard::convert(const std::string& target,
                                                    X11Selection::Deadline deadline) {
    auto answer = reader_->convert("CLIPBOARD", target, deadline);
    if (answer.outcome == Outcome::unanswered) markSilent();
    return answer;
}

namespace {

// Another client's contents over our own connection, within the time-outs; `silent` tells
// whether the owner left a request unanswered. Runs on any thread that owns the reader.
PasteSnapshot readForeign(X11Selection::Reader& reader, bool& silent, const char* selection = "CLIPBOARD") {
    silent = false;
    const auto now = std::chrono::steady_clock::now();
    const auto end = now + X11Pasteboard::perSnapshot;
    Outcome outcome = Outcome::refused;
    const auto targets = reader.targets(selection, std::min(now + X11Pasteboard::perTarget, end), &outcome);
    if (outcome == Outcome::unanswered) {
        silent = true;
        return {};
    }

    // Each type once, in the owner's order; plain text from the best of its targets.
    struct Want {
        QString type;
        std::string target;
        int rank;
    };
    std::vector<Want> plan;
    for (const std::string& target : targets) {
        if (notData(target)) continue;
        const int rank = textRank(target);
        const QString type = rank >= 0 ? QStringLiteral("text/plain") : QString::fromStdString(target);
        auto same = std::find_if(plan.begin(), plan.end(), [&](const Want& w) { return w.type == type; });
        if (same == plan.end())
            plan.push_back({type, target, rank});
        else if (rank >= 0 && rank < same->rank)
            *same = {type, target, rank};
    }

    PasteItem item;
    for (const Want& want : plan) {
        const auto at = std::chrono::steady_clock::now();
        if (at >= end) {
            silent = true;
            break;
        }
        const auto answer =
            reader.convert(selection, want.target, std::min(at + X11Pasteboard::perTarget, end));
        // An owner that stopped answering leaves what was read so far.
        if (answer.outcome == Outcome::unanswered) {
            silent = true;
            break;
        }
        if (answer.outcome != Outcome::answered) continue;
        QByteArray data = want.rank >= 0 ? asUtf8(answer) : answer.data;
        if (!data.isEmpty() || keptEmpty(want.type)) item.entries.emplace_back(want.type, std::move(data));
    }
    // Decoded so that Qt can serve the image in whatever format a later reader asks for,
    // when that costs little: the entries themselves are put back either way.
    for (const auto& [type, data] : item.entries) {
        if (!type.startsWith(QStringLiteral("image/"))) continue;
        // Decoded without what only describes it, which the decoders would hold whole.
        const QByteArray lean = PictureBudget::lean(data);
        if (PictureBudget::decodesWhole(lean) && item.image.loadFromData(lean)) break;
    }
    if (item.entries.empty() && item.image.isNull()) return {};
    return {std::move(item)};
}

std::optional<QString> readForeignText(X11Selection::Reader& reader, bool& silent) {
    silent = false;
    const auto deadline = std::chrono::steady_clock::now() + X11Pasteboard::perTarget;
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
        const auto answer = reader.convert("CLIPBOARD", target, deadline);
        if (answer.outcome == Outcome::unanswered) {
            silent = true;
            return std::nullopt;
        }
        if (answer.outcome == Outcome::answered) return QString::fromUtf8(asUtf8(answer));
    }
    return std::nullopt;
}

} // namespace

PasteSnapshot X11Pasteboard::snapshot() {
    if (!foreign()) return own();
    if (!worthAsking()) return {};
    bool silent = false;
    PasteSnapshot items = readForeign(*reader_, silent);
    if (silent) markSilent();
    return items;
}

struct X11Pasteboard::OffMain {
    std::mutex lock;
    std::unique_ptr<X11Selection::Reader> reader;
    X11Selection::Reader& get() {
        if (!reader) reader = std::make_unique<X11Selection::Reader>();
        return *reader;
    }
};

QCoro::Task<PasteRead> X11Pasteboard::snapshotOffMain() {
    if (!foreign()) co_return PasteRead{own(), true};
    if (!worthAsking()) co_return PasteRead{{}, false};
    if (!offMain_) offMain_ = std::make_shared<OffMain>();
    QFuture<std::pair<PasteSnapshot, bool>> read = offThread([w = offMain_] {
        const std::lock_guard hold(w->lock);
        bool silent = false;
        PasteSnapshot items = readForeign(w->get(), silent);
        return std::pair{std::move(items), silent};
    });
    co_await read;
    auto [items, silent] = read.result();
    if (silent) markSilent();
    co_return PasteRead{std::move(items), !silent};
}

QCoro::Task<std::optional<QString>> X11Pasteboard::textOffMain() {
    if (!foreign()) co_return textOf(own());
    if (!worthAsking()) co_return std::nullopt;
    if (!offMain_) offMain_ = std::make_shared<OffMain>();
    QFuture<std::pair<std::optional<QString>, bool>> read = offThread([w = offMain_] {
        const std::lock_guard hold(w->lock);
        bool silent = false;
        std::optional<QString> text = readForeignText(w->get(), silent);
        return std::pair{std::move(text), silent};
    });
    co_await read;
    auto [text, silent] = read.result();
    if (silent) markSilent();
    co_return text;
}

namespace {

void offer(const PasteSnapshot& items, QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    if (items.empty()) {
        clipboard->clear(mode);
        return;
    }
    // A selection holds one item; the first stands for the list.
    auto* mime = new QMimeData;
    const PasteItem& item = items.front();
    if (!item.image.isNull()) mime->setImageData(item.image);
    for (const auto& [type, data] : item.entries)
        mime->setData(type, data);
    clipboard->setMimeData(mime, mode);
}

} // namespace

void X11Pasteboard::write(const PasteSnapshot& items) {
    ++ownWrites_;
    offer(items, QClipboard::Clipboard);
    written_ = items;
}

QCoro::Task<PasteRead> X11Pasteboard::selectionOffMain() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) co_return PasteRead{};
    if (ownedByUs("PRIMARY")) co_return PasteRead{writtenSelection_.value_or(PasteSnapshot{}), true};
    if (!offMain_) offMain_ = std::make_shared<OffMain>();
    QFuture<std::pair<PasteSnapshot, bool>> read = offThread([w = offMain_] {
        const std::lock_guard hold(w->lock);
        bool silent = false;
        PasteSnapshot items = readForeign(w->get(), silent, "PRIMARY");
        return std::pair{std::move(items), silent};
    });
    co_await read;
    auto [items, silent] = read.result();
    co_return PasteRead{std::move(items), !silent};
}

void X11Pasteboard::writeSelection(const PasteSnapshot& items) {
    offer(items, QClipboard::Selection);
    writtenSelection_ = items;
}

bool X11Pasteboard::ownsSelection() {
    return ownedByUs("PRIMARY");
}

uint64_t X11Pasteboard::changeCount() {
    if (!watch_.available()) return ownWrites_;
    return watch_.clipboardChanges();
}

std::optional<QString> X11Pasteboard::text() {
    if (!foreign()) return textOf(own());
    if (!worthAsking()) return std::nullopt;
    bool silent = false;
    std::optional<QString> out = readForeignText(*reader_, silent);
    if (silent) markSilent();
    return out;
}

std::optional<QByteArray> X11Pasteboard::data(const QString& type) {
    if (!foreign()) {
        const PasteSnapshot items = own();
        return items.empty() ? std::nullopt : items.front().data(type);
    }
    // Plain text is offered under the X names of its encodings.
    if (type == QLatin1String("text/plain")) {
        auto plain = text();
        if (!plain) return std::nullopt;
        return plain->toUtf8();
    }
    if (!worthAsking()) return std::nullopt;
    const auto answer = convert(type.toStdString(), std::chrono::steady_clock::now() + perTarget);
    if (answer.outcome != Outcome::answered) return std::nullopt;
    return answer.data;
}
