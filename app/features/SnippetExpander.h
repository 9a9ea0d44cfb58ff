#pragma once
// Typed triggers become their snippet's text in any application: the characters the user
// types into one window are kept (at most 40), and when they end with a trigger it is
// deleted and the text pasted in its place, in one clipboard turn. Made by shell/App, fed by
// the selection roads' key route; main thread only. Nothing typed is ever logged.

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "base/Lifetime.h"
#include "desktop/KeyTap.h"
#include "records/Snippet.h"

class BriselModel;
class Clipboard;
class Clock;
class FocusWatch;
class Keystroke;
class LiveState;
class SoundCue;

class SnippetExpander {
  public:
    struct Timings {
        // From the match to the deletion of the trigger: the application takes the last key.
        std::chrono::milliseconds beforeDelete{60};
        // From the deletion to the paste.
        std::chrono::milliseconds afterDelete{40};
    };
    struct Context {
        // The snippets and the gates read, and where a use is counted.
        BriselModel& model;
        // The pause.
        const LiveState& live;
        Clock& clock;
        // Where typing goes.
        FocusWatch& focus;
        // The deletion and the paste share its turn.
        Clipboard& clipboard;
        Keystroke& keystroke;
        SoundCue& cue;
        Timings timings;
    };

    explicit SnippetExpander(Context context);
    ~SnippetExpander();
    SnippetExpander(const SnippetExpander&) = delete;
    SnippetExpander& operator=(const SnippetExpander&) = delete;

    // One key of the user's that the bar did not swallow.
    void track(const KeyTap::Press& press);
    // A mouse press or a window change: what was typed before no longer leads up to the caret.
    void forget();

    // Whether something of ours takes the typing now (the bar's ask field or clipboard
    // panel); nothing is watched meanwhile. Given by whoever wires the snippets.
    void setTypingElsewhere(std::function<bool()> elsewhere) { typingElsewhere_ = std::move(elsewhere); }

    // What the buffer holds, for tests.
    std::string typed() const;

  private:
    // Whether typing is watched now at all; the buffer stays as it is when not.
    bool watching() const;
    QCoro::Task<> expand(Snippet snippet, uint64_t window, uint64_t keysAtMatch, Instant matchedAt);

    Context c_;
    std::function<bool()> typingElsewhere_;
    // Made again after the snippets change.
    std::optional<Snippet::Matcher> matcher_;
    QMetaObject::Connection listWatch_;
    // The characters typed, each as its own UTF-8 string.
    std::vector<std::string> typed_;
    // The window the buffer was typed into.
    uint64_t window_ = 0;
    // Counts the user's keys: one typed while an expansion waits cancels it.
    uint64_t keys_ = 0;
    // Ends first: nothing that runs later reaches a half-destroyed owner.
    Lifetime life_;
};
