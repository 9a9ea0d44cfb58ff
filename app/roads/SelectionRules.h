#pragma once
// The decisions of the three roads from a selection to the bar (mouse, keyboard, hot key)
// as functions of plain inputs, with every line they log. The roads do the reading and
// the waiting; these say whether to go on, what to show and what to write to the log.

#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "desktop/Accessibility.h"
#include "desktop/KeyMap.h"
#include "desktop/KeyTap.h"
#include "text/Instant.h"

namespace RoadLog {

// Every line begins so.
QString line(std::string_view reason);
// "started, Accessibility on (version 0.1.0, process 4242)".
QString started(bool accessibilityOn, const QString& version, qint64 pid);
inline constexpr std::string_view turnedOn = "Accessibility turned on";
inline constexpr std::string_view excluded = "skipped: this app is excluded in Settings → Apps";
inline constexpr std::string_view dragged = "skipped: a file or item was dragged";
inline constexpr std::string_view windowChanged = "skipped: the window was moved or resized";
inline constexpr std::string_view untrusted =
    "selection seen, but Accessibility is off, so it cannot be read";
inline constexpr std::string_view pressedAgain = "skipped: mouse pressed again";
inline constexpr std::string_view codeWord = "skipped: double-clicked word in a code app";
inline constexpr std::string_view unchanged = "skipped: selection unchanged by the drag";
inline constexpr std::string_view appChanged = "skipped: the active application changed while reading";
// The steps logged only with BRISEL_LOG=debug: what came, how it was read, how much was read
// (never what), and why a road stopped where it says nothing otherwise.
inline constexpr std::string_view automaticOff = "skipped: \"Show the bar when I select text\" is off";
inline constexpr std::string_view paused = "skipped: Brisel is paused";
inline constexpr std::string_view click = "skipped: a plain click selects nothing";
inline constexpr std::string_view ours = "skipped: a window of Brisel's is in front";
inline constexpr std::string_view newer = "skipped: a newer click or key came while reading";
inline constexpr std::string_view busy = "skipped: the mouse was pressed again or a bar opened while copying";
inline constexpr std::string_view copying = "copying the selection";
inline constexpr std::string_view copy = "the copy";
inline constexpr std::string_view keyboardCheck = "selection keys: checking the selection";
inline constexpr std::string_view hotKey = "show-bar shortcut pressed";
inline constexpr std::string_view tooShort = "skipped: no selection of two characters or more";
// Who reads the selection: Accessibility, and the primary selection where it counts.
std::string_view reader(PrimaryUse primary);
// "mouse-up in org.gnome.TextEditor: a drag of 70 points" (a click, a double or triple click).
QString mouseUp(int clicks, double distance, const QString& app);
// "Accessibility gave 42 characters", "the copy gave nothing".
QString gave(std::string_view reader, const std::optional<QString>& text);
QString dragStartedOn(const QString& role);
QString nothingCopied(const QString& app);
// A terminal's selection is read from PRIMARY; no copy chord is ever sent to one.
QString nothingInTerminal(const QString& app);

} // namespace RoadLog

namespace SelectionRules {

// Pausing holds while the date lies in the future.
bool paused(const std::optional<Instant>& pausedUntil, Instant now);

// Applications where a double-clicked word is ignored when ignoreCodeWords is on: the
// code editors by their macOS and Linux ids. Terminals count too (KeyMap::isTerminal).
const std::set<QString>& codeApps();
bool isCodeApp(const QString& app);
// A double click on one short word (no white space, under 60 characters) in a code app,
// with the setting on. Triple clicks and drags are never skipped.
bool skipsWord(const QString& text, int clicks, const QString& app, bool ignoreCodeWords);

// Everything a left mouse-up is judged by.
struct MouseUp {
    bool automatic = true;
    std::optional<Instant> pausedUntil;
    Instant now;
    QPointF downAt;
    QPointF upAt;
    int clicks = 0;
    bool excluded = false; // the front application is excluded in the settings
    // The front window is one of ours (the settings window): a copy chord would go to us.
    bool ours = false;
    // Owner changes of the drag-and-drop selection, at mouse-down and now.
    uint64_t dragMarkAtDown = 0;
    uint64_t dragMarkNow = 0;
    // The frame of the window that was under the pointer at mouse-down, read then and
    // again now: the front window may change with the click itself under click-to-focus.
    std::optional<QRect> windowAtDown;
    std::optional<QRect> windowNow;
    bool trusted = false;
};

enum class Gate { go, automaticOff, paused, click, excluded, ours, dragged, windowChanged, untrusted };
struct Verdict {
    Gate gate = Gate::go;
    std::optional<QString> log; // none when it goes
    bool operator==(const Verdict&) const = default;
};
// The first gate the mouse-up fails, in their fixed order, or go.
Verdict mouseUpGate(const MouseUp& up);
// A plain click: a single click that moved 6 points or less.
bool isClick(QPointF downAt, QPointF upAt, int clicks);
// Whether the mouse-down starts its probe of the selection and the role under the pointer.
bool probesAtDown(bool automatic, bool trusted, const std::optional<Instant>& pausedUntil, Instant now);

// One reading task after a mouse-up, with what it captured at its gesture. It compares
// against its own probe, never a field a newer gesture rewrote.
struct Gesture {
    int clicks = 0;
    QPointF at;          // the pointer at the mouse-up
    QString app;         // the front application then ("" when none)
    uint64_t serial = 0; // the gesture count then (mouse-downs and keys)
    std::optional<QString> probeText;
    std::optional<QString> probeRole;
    bool ignoreCodeWords = false;
    // The front window is a terminal's (by its id or by what its process holds).
    bool terminal = false;
    // The front window then: a copy chord goes only to it.
    std::optional<uint64_t> window;
};

struct Step {
    enum class Next { goOn, show, copy, stop };
    Next next = Next::goOn;
    std::optional<QString> text; // what to show
    std::optional<QString> log;
    bool operator==(const Step&) const = default;
};

// After the wait that follows the mouse-up.
Step afterWait(const Gesture& g, bool buttonPressed);
// With the text read from the desktop: show it (with its bounds), fall back to a copy,
// or stop. Never a synthetic copy in a terminal: its copy chord may be an interrupt, and
// its selection is in PRIMARY already.
Step withSelection(const Gesture& g, const std::optional<QString>& text,
                   const std::set<QString>& nonTextRoles);
// With what the copy gave.
Step withCopy(const Gesture& g, const std::optional<QString>& copied, bool buttonPressed, bool barOpen);
// Last, right before showing: a newer mouse-down or key makes this result stale, and a
// different front application means the text may not be the one it seems to be.
Step beforeShow(const Gesture& g, uint64_t serialNow, const QString& appNow);

// Bounds that some toolkits give relative to their window would put the bar in a
// corner: they count only where they meet the front window's frame (or no frame is known).
std::optional<QRect> acceptedBounds(const std::optional<QRect>& bounds,
                                    const std::optional<QRect>& frontWindow);
// The keyboard road's anchor: the middle of the selection's top edge, else the pointer.
QPointF keyboardAnchor(const std::optional<QRect>& bounds, QPointF pointer);

// What the key handler does with a key it does not use for the bar.
enum class KeyRoute { ignore, scheduleCheck, pass };
// Select all (Ctrl+A without Shift), or Shift with an arrow, Home, End, Page Up or Down.
bool isSelectionKey(int64_t macKeyCode, Mods flags);
KeyRoute passThrough(const KeyTap::Press& press);

// The keyboard check, a pause after the last selection key; every stop is silent.
struct KeyboardCheck {
    bool automatic = true;
    bool keyboardSelections = true;
    std::optional<Instant> pausedUntil;
    Instant now;
    bool barVisible = false;
    bool excluded = false;
    bool ours = false; // the front window is one of ours
};
bool keyboardCheckGoes(const KeyboardCheck& check);
// Why the check stops before it reads (the line to log), or none when it goes.
std::optional<QString> keyboardCheckStop(const KeyboardCheck& check);
// The text read: at least 2 characters once trimmed.
bool keyboardTextCounts(const std::optional<QString>& text);

// The show-bar hot key.
enum class HotKeyStep { stop, askTrust, read };
HotKeyStep hotKeyStart(bool excluded, bool trusted);
// The copy waits while Ctrl, Alt or Super of the hot key are still held (Shift does not
// matter), a short while at a time, a bounded number of times.
bool modifiersHeld(Mods flags);

} // namespace SelectionRules
