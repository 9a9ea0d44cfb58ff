#include "features/SnippetExpander.h"

#include <unicode/locid.h>

#include <qcoro/qcorotimer.h>

#include "desktop/Clipboard.h"
#include "desktop/FocusWatch.h"
#include "desktop/KeyMap.h"
#include "desktop/Keystroke.h"
#include "desktop/SoundCue.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "text/Text.h"

namespace {

constexpr size_t kTypedCap = 40;
constexpr int64_t keyReturn = 36, keyTab = 48, keyDelete = 51, keyEscape = 53;

// Records one use of a snippet when it goes out of scope.
struct UseCount {
    QPointer<BriselModel> model;
    Instant at;
    ~UseCount() {
        if (!model) return;
        Usage usage = model->usage();
        usage.record("snippet", at);
        model->setUsage(std::move(usage));
    }
};

} // namespace

SnippetExpander::SnippetExpander(Context context) : c_(context) {
    listWatch_ =
        QObject::connect(&c_.model, &BriselModel::settingChanged, &c_.model, [this](Setting setting) {
            if (setting == Setting::snippets) matcher_.reset();
        });
}

SnippetExpander::~SnippetExpander() {
    QObject::disconnect(listWatch_);
}

bool SnippetExpander::watching() const {
    if (!c_.model.snippetsOn() || c_.model.snippets().empty()) return false;
    if (const auto& until = c_.live.pausedUntil(); until && *until > c_.clock.now()) return false;
    if (typingElsewhere_ && typingElsewhere_()) return false;
    const FocusWindow front = c_.focus.front();
    if (front.ours || c_.focus.passwordFocused() || c_.focus.screenLocked()) return false;
    // Only the excluded applications: a snippet never leaves the machine, so the AI block
    // list has no say here.
    if (!front.appId.isEmpty() && c_.model.excludedApps().contains(front.appId)) return false;
    return true;
}

std::string SnippetExpander::typed() const {
    std::string out;
    for (const std::string& c : typed_)
        out += c;
    return out;
}

void SnippetExpander::forget() {
    typed_.clear();
}

void SnippetExpander::track(const KeyTap::Press& press) {
    if (press.isOurs || KeyMap::isModifierKey(press.keyCode)) return;
    ++keys_;
    if (!watching()) return;
    const uint64_t window = c_.focus.front().window;
    if (window != window_) {
        typed_.clear();
        window_ = window;
    }
    // A shortcut, or a key that moves the caret, breaks what leads up to it.
    if (press.flags & (ctrl | super)) return forget();
    switch (press.keyCode) {
    case keyReturn:
    case keyTab:
    case keyEscape:
    case 123:
    case 124:
    case 125:
    case 126:
        return forget();
    case keyDelete:
        if (!typed_.empty()) typed_.pop_back();
        return;
    default:
        break;
    }
    // Home, End, the page keys, forward Delete: they type nothing but move or change text.
    if (press.characters.empty() || static_cast<unsigned char>(press.characters[0]) < 0x20) return forget();
    // One character per key, nearly always: segmenting is for what an input method sends.
    if (press.characters.size() == 1)
        typed_.push_back(press.characters);
    else
        for (std::string& c : Text::characters(press.characters))
            typed_.push_back(std::move(c));
    if (typed_.size() > kTypedCap) typed_.erase(typed_.begin(), typed_.end() - kTypedCap);

    if (!matcher_) matcher_.emplace(c_.model.snippets());
    const Snippet* match = matcher_->match(typed());
    if (!match) return;
    forget();
    // The snippet as it is now: an edit of the list cannot change it mid-expansion.
    Snippet snippet = *match;
    expand(std::move(snippet), window, keys_, c_.clock.now());
}

QCoro::Task<> SnippetExpander::expand(Snippet snippet, uint64_t window, uint64_t keysAtMatch,
                                      Instant matchedAt) {
    const Lifetime::Guard alive = life_.guard();
    // The use is counted as of the match but saved once the expansion is over, however it
    // ends: the save writes the settings file on this thread, which on a busy disk has
    // taken hundreds of milliseconds, and the deletion and the paste must not wait for it.
    // The count goes to the model, so it is guarded by the model's own life.
    const UseCount counted{QPointer<BriselModel>(&c_.model), matchedAt};
    co_await QCoro::sleepFor(c_.timings.beforeDelete);
    if (!alive || keys_ != keysAtMatch) co_return;
    std::optional<std::string> clipboard;
    if (snippet.text.find("{clipboard}") != std::string::npos) {
        const std::optional<QString> text = co_await c_.clipboard.text();
        if (!alive) co_return;
        if (text) clipboard = text->toStdString();
    }
    const Snippet::Expansion expansion =
        Snippet::expand(snippet.text, c_.clock.now(), clipboard, icu::Locale::getDefault());
    const int deletions = int(Text::length(snippet.trigger));
    // The deletion and the paste share the clipboard's turn, and both go only into the
    // window the trigger was typed into, with no key of the user's in between. (Named
    // locals, not temporaries, in the co_await: GCC 12 may destroy those twice.)
    std::function<bool()> deleteTrigger = [alive, window, keysAtMatch, deletions, this] {
        if (!alive || keys_ != keysAtMatch || c_.focus.front().window != window) return false;
        c_.keystroke.backspace(deletions);
        return true;
    };
    QString text = QString::fromStdString(expansion.text);
    const std::chrono::milliseconds settle = c_.timings.afterDelete;
    const bool pasted = co_await c_.clipboard.insert(std::move(text), std::move(deleteTrigger), settle);
    if (!alive || !pasted) co_return;
    if (expansion.cursorBack > 0) c_.keystroke.left(int(expansion.cursorBack));
    c_.cue.done();
}
