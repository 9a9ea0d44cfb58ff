/*
 * Decides, without reading the desktop itself, whether a gesture, key or hot key leads to the bar,
 * and words the log lines for it. A mouse gesture passes mouseUpGate, afterWait, withSelection,
 * withCopy if a copy was needed, and beforeShow, in that order. Each gets the current state as
 * arguments and returns a step: stop, show, copy or simply carry on, with a log line where there
 * is something to report. Within a rule the first matching reason wins, so the order of the tests
 * decides what the log says.
 */
#include "roads/SelectionRules.h"

#include <cmath>

#include "text/Text.h"

namespace RoadLog {

QString line(std::string_view reason) {
    // The size is passed along because a string_view need not end in a null character.
    return QStringLiteral("Brisel: ") + QString::fromUtf8(reason.data(), qsizetype(reason.size()));
}

QString started(bool accessibilityOn, const QString& version, qint64 pid) {
    return line(accessibilityOn ? "started, Accessibility on" : "started, Accessibility off") +
           QStringLiteral(" (version %1, process %2)").arg(version).arg(pid);
}

// The click count goes before the distance, and the limit of 6 is the one isClick uses. A distance
// of 6.0 is logged as a click, 6.4 as a drag of 6 points.
QString mouseUp(int clicks, double distance, const QString& app) {
    QString what;
    if (clicks >= 3)
        what = QStringLiteral("a triple click");
    else if (clicks == 2)
        what = QStringLiteral("a double click");
    else if (distance > 6.0)
        what = QStringLiteral("a drag of %1 points").arg(qRound(distance));
    else
        what = QStringLiteral("a click");
    return line("mouse-up") + (app.isEmpty() ? QString() : QStringLiteral(" in ") + app) +
           QStringLiteral(": ") + what;
}

std::string_view reader(PrimaryUse primary) {
    return primary.when == PrimaryUse::When::never ? "Accessibility"
                                                   : "Accessibility or the primary selection";
}

QString gave(std::string_view reader, const std::optional<QString>& text) {
    // Only the length reaches the log, not the text. It counts UTF-16 units, so an emoji outside
    // the basic plane adds two.
    return line(reader) +
           (text ? QStringLiteral(" gave %1 characters").arg(text->size()) : QStringLiteral(" gave nothing"));
}

QString dragStartedOn(const QString& role) {
    return line("skipped: drag started on ") + role;
}

QString nothingCopied(const QString& app) {
    return line("skipped: ") + app + QStringLiteral(" reported no selection and copying gave nothing");
}

QString nothingInTerminal(const QString& app) {
    return line("skipped: ") + app +
           QStringLiteral(" reported no selection, and no copy is sent to a terminal");
}

} // namespace RoadLog

namespace SelectionRules {

bool paused(const std::optional<Instant>& pausedUntil, Instant now) {
    // The end is exclusive: when now equals pausedUntil the pause is over. No value means no
    // pause.
    return pausedUntil && *pausedUntil > now;
}

const std::set<QString>& codeApps() {
    static const std::set<QString> apps = {
        QStringLiteral("com.microsoft.VSCode"), QStringLiteral("com.microsoft.VSCodeInsiders"),
        QStringLiteral("com.apple.dt.Xcode"), QStringLiteral("com.todesktop.230313mzl4w4u92"),
        QStringLiteral("dev.zed.Zed"), QStringLiteral("com.sublimetext.4"), QStringLiteral("com.panic.Nova"),
        QStringLiteral("com.apple.Terminal"), QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("dev.warp.Warp-Stable"), QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("com.exafunction.windsurf"),
        // The same editors by their desktop-file ids (packages, Flatpak, WM_CLASS).
        QStringLiteral("code"), QStringLiteral("code-oss"), QStringLiteral("com.visualstudio.code"),
        QStringLiteral("code-insiders"), QStringLiteral("cursor"), QStringLiteral("zed"),
        QStringLiteral("sublime_text"), QStringLiteral("com.sublimetext.three"),
        QStringLiteral("dev.warp.Warp"), QStringLiteral("windsurf")};
    return apps;
}

bool isCodeApp(const QString& app) {
    return codeApps().count(app) || KeyMap::isTerminal(app.toStdString());
}

// Applies to double clicks alone, where a single word in an editor is often just code. In "zed",
// "fooBar" is skipped, while "foo bar" holds a space and is kept; a triple click is never skipped
// here.
bool skipsWord(const QString& text, int clicks, const QString& app, bool ignoreCodeWords) {
    if (!ignoreCodeWords || clicks != 2 || !isCodeApp(app)) return false;
    if (!Text::lengthWithin(text.toStdString(), 0, 59)) return false;
    for (const char32_t c : text.toStdU32String())
        if (Text::isWhiteSpaceOrNewline(c)) return false;
    return true;
}

bool isClick(QPointF downAt, QPointF upAt, int clicks) {
    // A move of 3 by 4 is 5 long and a click; 6 by 3 is about 6.7 and a drag. Two or more clicks
    // are never a mere click, however short the distance.
    return clicks <= 1 && std::hypot(upAt.x() - downAt.x(), upAt.y() - downAt.y()) <= 6.0;
}

bool probesAtDown(bool automatic, bool trusted, const std::optional<Instant>& pausedUntil, Instant now) {
    return automatic && trusted && !paused(pausedUntil, now);
}

Verdict mouseUpGate(const MouseUp& up) {
    if (!up.automatic) return {Gate::automaticOff, RoadLog::line(RoadLog::automaticOff)};
    if (paused(up.pausedUntil, up.now)) return {Gate::paused, RoadLog::line(RoadLog::paused)};
    if (isClick(up.downAt, up.upAt, up.clicks)) return {Gate::click, RoadLog::line(RoadLog::click)};
    if (up.excluded) return {Gate::excluded, RoadLog::line(RoadLog::excluded)};
    if (up.ours) return {Gate::ours, RoadLog::line(RoadLog::ours)};
    // This test and the next apply to a single press only. A changed drag mark means something was
    // dragged, and a changed frame means the window moved or was resized, so neither was a drag
    // over text.
    if (up.clicks <= 1 && up.dragMarkNow != up.dragMarkAtDown)
        return {Gate::dragged, RoadLog::line(RoadLog::dragged)};
    // If either frame is missing there is nothing to compare, and the gesture goes on.
    if (up.clicks <= 1 && up.windowAtDown && up.windowNow && *up.windowAtDown != *up.windowNow)
        return {Gate::windowChanged, RoadLog::line(RoadLog::windowChanged)};
    if (!up.trusted) return {Gate::untrusted, RoadLog::line(RoadLog::untrusted)};
    return {};
}

namespace {

Step stop(std::optional<QString> log = std::nullopt) {
    return {Step::Next::stop, std::nullopt, std::move(log)};
}

} // namespace

// A button that is down again after the wait means a new gesture has begun.
Step afterWait(const Gesture&, bool buttonPressed) {
    if (buttonPressed) return stop(RoadLog::line(RoadLog::pressedAgain));
    return {};
}

// Text equal to the probe's after a single press was selected before the drag and counts as none.
// Such a gesture, like one without text, goes on to the role, then the terminal test, then a copy.
Step withSelection(const Gesture& g, const std::optional<QString>& text,
                   const std::set<QString>& nonTextRoles) {
    // A double click selects anew even when the word was selected before it.
    const bool isNew = text && !(g.clicks <= 1 && g.probeText && *text == *g.probeText);
    if (isNew) {
        if (skipsWord(*text, g.clicks, g.app, g.ignoreCodeWords))
            return stop(RoadLog::line(RoadLog::codeWord));
        return {Step::Next::show, text, std::nullopt};
    }
    // A drag that began on an element without text, by its role, cannot have selected any, so no
    // copy is sent for it.
    if (g.probeRole && nonTextRoles.count(*g.probeRole)) return stop(RoadLog::dragStartedOn(*g.probeRole));
    if (g.terminal) return stop(RoadLog::nothingInTerminal(g.app));
    return {Step::Next::copy, std::nullopt, RoadLog::line(RoadLog::copying)};
}

// Repeats the old-text and code-word tests, because copied text has not been through them yet. The
// busy test covers what happened while the copy ran: a new press, or a bar opened by another road.
Step withCopy(const Gesture& g, const std::optional<QString>& copied, bool buttonPressed, bool barOpen) {
    if (!copied) return stop(RoadLog::nothingCopied(g.app));
    if (g.clicks < 2 && g.probeText && *copied == *g.probeText)
        return stop(RoadLog::line(RoadLog::unchanged));
    if (skipsWord(*copied, g.clicks, g.app, g.ignoreCodeWords)) return stop(RoadLog::line(RoadLog::codeWord));
    if (buttonPressed || barOpen) return stop(RoadLog::line(RoadLog::busy));
    return {Step::Next::show, copied, std::nullopt};
}

Step beforeShow(const Gesture& g, uint64_t serialNow, const QString& appNow) {
    // The newer gesture has its own reading; it decides what the bar shows.
    if (serialNow != g.serial) return stop(RoadLog::line(RoadLog::newer));
    if (appNow != g.app) return stop(RoadLog::line(RoadLog::appChanged));
    return {};
}

std::optional<QRect> acceptedBounds(const std::optional<QRect>& bounds,
                                    const std::optional<QRect>& frontWindow) {
    // With no bounds, or no window to check against, the input is returned as it came.
    if (!bounds || !frontWindow) return bounds;
    // Edges count as meeting: an empty line has bounds of no width.
    const QRect& b = *bounds;
    const QRect& f = *frontWindow;
    // For a window at x 100 and 800 wide, bounds at x 900 with no width still meet it, and those
    // at 901 do not. Both axes must meet.
    const bool meetsX = b.x() <= f.x() + f.width() && f.x() <= b.x() + b.width();
    const bool meetsY = b.y() <= f.y() + f.height() && f.y() <= b.y() + b.height();
    if (meetsX && meetsY) return bounds;
    return std::nullopt;
}

QPointF keyboardAnchor(const std::optional<QRect>& bounds, QPointF pointer) {
    if (!bounds) return pointer;
    // The middle of the top edge: x 100, y 40 and width 51 give (125.5, 40), the 2.0 keeping the
    // half.
    return {bounds->x() + bounds->width() / 2.0, double(bounds->y())};
}

bool isSelectionKey(int64_t macKeyCode, Mods flags) {
    constexpr int64_t keyA = 0;
    // Select-all needs Ctrl without Shift. Ctrl+Shift+A falls through to the switch, matches no
    // case and gives false.
    if (macKeyCode == keyA && (flags & ctrl) && !(flags & shift)) return true;
    if (!(flags & shift)) return false;
    switch (macKeyCode) {
    case 123: // Left
    case 124: // Right
    case 126: // Up
    case 125: // Down
    case 115: // Home
    case 119: // End
    case 116: // Page Up
    case 121: // Page Down
        return true;
    default:
        return false;
    }
}

// Only decides whether a selection check follows; SelectionRoads::key lets the key through
// whichever route this gives.
KeyRoute passThrough(const KeyTap::Press& press) {
    if (press.isOurs) return KeyRoute::ignore;
    return isSelectionKey(press.keyCode, press.flags) ? KeyRoute::scheduleCheck : KeyRoute::pass;
}

bool keyboardCheckGoes(const KeyboardCheck& c) {
    return !keyboardCheckStop(c);
}

// Returns the reason to stop, or nullopt when the check may read the selection.
std::optional<QString> keyboardCheckStop(const KeyboardCheck& c) {
    if (!c.automatic) return RoadLog::line(RoadLog::automaticOff);
    if (!c.keyboardSelections) return RoadLog::line("skipped: \"Also for keyboard selections\" is off");
    if (paused(c.pausedUntil, c.now)) return RoadLog::line(RoadLog::paused);
    if (c.barVisible) return RoadLog::line("skipped: a bar shows already");
    if (c.excluded) return RoadLog::line(RoadLog::excluded);
    if (c.ours) return RoadLog::line(RoadLog::ours);
    return std::nullopt;
}

bool keyboardTextCounts(const std::optional<QString>& text) {
    // Spaces around the text do not count: " a " is trimmed to one character and is too short,
    // while "ab" is enough. Missing text fails as well.
    return text && !Text::lengthWithin(Text::trimmed(text->toStdString()), 0, 1);
}

HotKeyStep hotKeyStart(bool excluded, bool trusted) {
    if (excluded) return HotKeyStep::stop;
    if (!trusted) return HotKeyStep::askTrust;
    return HotKeyStep::read;
}

bool modifiersHeld(Mods flags) {
    // Shift is left out, so holding it alone does not delay the copy.
    return (flags & (ctrl | alt | super)) != 0;
}

} // namespace SelectionRules
