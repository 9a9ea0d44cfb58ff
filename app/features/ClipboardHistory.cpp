#include "features/ClipboardHistory.h"

#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <malloc.h>

#include "base/OffThread.h"
#include "desktop/Clipboard.h"
#include "desktop/ClipboardOffers.h"
#include "desktop/Pasteboard.h"
#include "desktop/SoundCue.h"
#include "features/ClipCapture.h"
#include "model/BriselModel.h"

namespace {

// A capture of more than this hands the freed heap back to the system.
constexpr qsizetype kTrimAfterBytes = qsizetype(1) << 20;

} // namespace

ClipboardHistory::ClipboardHistory(Context context)
    // So that the history does not record what was copied before we started.
    : c_(context), lastClipChange_(context.pasteboard.changeCount()) {}

ClipboardHistory::~ClipboardHistory() = default;

void ClipboardHistory::setClipSearch(QString value) {
    c_.model.assign(BriselModel::Field::clipSearch, clipSearch_, std::move(value));
}

void ClipboardHistory::watchClipboard() {
    ClipboardOffers* offers = &c_.offers;
    if (watching_) return;
    watching_ = true;
    if (!offers->available()) {
        c_.log.line(QStringLiteral(
            "Brisel: the clipboard's owner changes cannot be seen (no XFixes); no history is kept."));
        return;
    }
    QObject::connect(offers, &ClipboardOffers::ownerChanged, &c_.model, [this] { checkClipboard(); });
}

QCoro::Task<> ClipboardHistory::checkClipboard() {
    if (checking_) {
        again_ = true;
        co_return;
    }
    checking_ = true;
    const Lifetime::Guard alive = life_.guard();
    do {
        again_ = false;
        co_await checkOnce();
        if (!alive) co_return;
    } while (again_);
    checking_ = false;
}

QCoro::Task<> ClipboardHistory::checkOnce() {
    const uint64_t count = c_.pasteboard.changeCount();
    if (count == lastClipChange_) co_return;
    // Seen, whatever follows.
    lastClipChange_ = count;
    if (int64_t(count) == c_.clipboard.ownChange()) co_return;
    if (!c_.model.keepClipboardHistory() || c_.clipboard.busy()) co_return;

    const Lifetime::Guard alive = life_.guard();
    ClipboardOffers& offers = c_.offers;
    const auto types = co_await offers.types(ClipCapture::smallBound.wait);
    if (!alive || !types || ClipCapture::marked(*types)) co_return;
    if (types->contains(ClipCapture::passwordHint)) {
        const auto hint = co_await offers.read(ClipCapture::passwordHint, ClipCapture::smallBound);
        if (!alive || ClipCapture::hintSecret(hint)) co_return;
    }
    // File managers offer the paths as text too: a copy of files adds nothing.
    if (ClipCapture::filesCopied(*types)) co_return;
    if (types->contains(QStringLiteral("text/uri-list"))) {
        const auto uris = co_await offers.read(QStringLiteral("text/uri-list"), ClipCapture::smallBound);
        if (!alive) co_return;
        if (uris && ClipCapture::onlyFileUris(*uris)) co_return;
    }

    Clip clip;
    qsizetype read = 0;
    if (const auto type = ClipCapture::textType(*types)) {
        const auto data = co_await offers.read(*type, ClipCapture::textBound);
        if (!alive) co_return;
        if (data) {
            QString text = ClipCapture::textOf(*type, *data);
            if (text.trimmed().isEmpty() || ClipCapture::isCredential(text) || ClipCapture::filesAsText(text))
                co_return;
            clip.text = std::move(text);
        }
    }
    if (!clip.text) {
        const auto type = ClipCapture::imageType(*types);
        if (!type) co_return;
        auto data = co_await offers.read(*type, ClipCapture::imageBound);
        if (!alive || !data) co_return;
        read = data->size();
        QFuture<std::optional<QByteArray>> png = offThread(
            [encoded = std::move(*data)] { return ClipCapture::png(encoded, ClipCapture::kMaxSide); });
        co_await png;
        if (!alive || !png.result()) co_return;
        clip.image = *png.result();
    }
    // Our own copy or paste began while we read: what we read may be its content.
    if (c_.clipboard.busy() || c_.pasteboard.changeCount() != count) co_return;
    clip.id = QString::fromStdString(Records::newUuid());
    clip.date = c_.clock.now();
    // What was read counts, not what was kept: a picture may be mostly metadata.
    const bool large =
        std::max(read, clip.text ? clip.text->size() * 2 : clip.image->size()) > kTrimAfterBytes;
    // One assignment, so the pinned clips are written once per capture.
    c_.model.setClips(ClipCapture::withNew(c_.model.clips(), std::move(clip)));
    // A large copy leaves its read buffers and the clip it pushed out free in the heap,
    // which the allocator keeps unless asked to hand it back; off the main thread, as the
    // walk over the heap takes a while.
    if (large) QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
}

ClipboardHistory::Asked ClipboardHistory::asked() const {
    Asked out{clipSearch_, {}};
    for (const Clip& clip : c_.model.clips())
        out.clips.emplace_back(clip.id, clip.pinned);
    return out;
}

std::vector<Clip> ClipboardHistory::shownClips() {
    // Without a search nothing is folded: listed at once.
    if (ClipCapture::trimmedOfSpaces(clipSearch_).isEmpty()) {
        answered_.reset();
        shown_ = shownClips(c_.model.clips(), clipSearch_);
        return shown_;
    }
    if (answered_ != asked() && !searching_) search();
    return shown_;
}

bool ClipboardHistory::answered() const {
    return ClipCapture::trimmedOfSpaces(clipSearch_).isEmpty() || answered_ == asked();
}

QCoro::Task<> ClipboardHistory::search() {
    searching_ = true;
    // The history may go before the answer comes.
    const Lifetime::Guard alive = life_.guard();
    Asked question = asked();
    // The clips' texts are shared, not copied; the folds are lent and come back.
    QFuture<std::pair<std::vector<Clip>, Folds>> answer = offThread(
        [clips = c_.model.clips(), search = clipSearch_, folds = std::move(folds_), locale = QLocale()] {
            Folds kept = folds;
            std::vector<Clip> shown = shownClips(clips, search, &kept, locale);
            return std::pair{std::move(shown), std::move(kept)};
        });
    folds_.clear();
    co_await answer;
    if (!alive) co_return;
    auto [shown, folds] = answer.takeResult();
    folds_ = std::move(folds);
    searching_ = false;
    // Only the answer to what is asked now is shown; otherwise the next search starts.
    if (question == asked()) {
        answered_ = std::move(question);
        shown_ = std::move(shown);
    }
    if (draw_) draw_();
}

namespace {

// A search looks at the start of each clip, so that a key costs little over clips of
// megabytes; each start is folded once.
constexpr qsizetype kSearchedChars = qsizetype(1) << 16;

QString searchable(const QString& text, const QLocale& locale) {
    return ClipCapture::folded(text.left(kSearchedChars), locale);
}

} // namespace

std::vector<Clip> ClipboardHistory::shownClips(const std::vector<Clip>& clips, const QString& search,
                                               Folds* folds, const QLocale& locale) {
    const QString needle = ClipCapture::folded(ClipCapture::trimmedOfSpaces(search), locale);
    if (folds && !needle.isEmpty()) {
        // Forget the clips that are gone, fold the new ones once.
        Folds kept;
        for (const Clip& clip : clips)
            if (clip.text) {
                auto at = folds->find(clip.id);
                kept.insert(clip.id, at != folds->end() ? std::move(*at) : searchable(*clip.text, locale));
            }
        *folds = std::move(kept);
    }
    std::vector<Clip> out;
    for (const bool pinned : {true, false})
        for (const Clip& clip : clips) {
            if (out.size() == 9) return out;
            if (clip.pinned != pinned) continue;
            if (!needle.isEmpty()) {
                if (!clip.text) continue;
                const QString text = folds ? folds->value(clip.id) : searchable(*clip.text, locale);
                if (!text.contains(needle)) continue;
            }
            out.push_back(clip);
        }
    return out;
}

QCoro::Task<> ClipboardHistory::pasteImage(QByteArray png) {
    const Lifetime::Guard alive = life_.guard();
    co_await c_.clipboard.insertImage(std::move(png));
    if (alive) c_.cue.done();
}

void ClipboardHistory::togglePin(const Clip& clip) {
    std::vector<Clip> clips = c_.model.clips();
    auto at = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == clip.id; });
    if (at == clips.end()) return;
    at->pinned = !at->pinned;
    c_.model.setClips(std::move(clips));
}
