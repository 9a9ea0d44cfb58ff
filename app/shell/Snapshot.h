#pragma once
// `brisel --snapshot <folder>`: the bar's views with fixed demonstration data, rendered
// into PNG files so that anyone can see every view without a desktop. It renders on the
// offscreen platform with the embedded fonts, and works on a private copy of the user's
// settings with inert services: no key is grabbed, nothing is watched, and the user's
// settings file stays as it was.

#include "claude/HookEvent.h"
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/BarState.h"
#include "model/Clip.h"
#include "services/SettingsStore.h"

class App;
class BriselModel;
class Clock;

namespace Snapshot {

// Every view is padded by this many points of black and drawn at this many pixels a point.
inline constexpr int kPadding = 20;
inline constexpr int kScale = 2;

// The texts that recur in the demonstration data.
inline const QString kPlain = QStringLiteral("Their is two new mockup for you to reviews.");
inline const QString kShort = QStringLiteral("Their is two new mockup.");
inline const QString kCorrected = QStringLiteral("There are two new mockups for you to review.");

// One image: its file name without ".png", and how to make its view on the demonstration
// model (setting the model up first where the view needs it).
struct View {
    QString name;
    std::function<std::unique_ptr<QWidget>(App&)> make;
};

// The views before the bar states, in the order they are written.
std::vector<View> specialViews();
// The sixteen bar states by name, each made as the live bar makes its state.
std::vector<std::pair<QString, BarState>> barStates(App& app);

// The "Fix grammar" result row.
ResultRow grammarRow();
// The clipboard history the clips view shows, dated `now`.
std::vector<Clip> demoClips(Instant now);

// The Claude Code alerts of the demonstration, a permission request and a finished task,
// with the fields of the hook's alert (no application process).
using DemoAlert = ClaudeHook::Alert;
DemoAlert permissionAlert();
DemoAlert finishedAlert();

// The view padded on black at kScale; a null image when it cannot be drawn.
QImage image(QWidget& view);

// What a run reads besides the user's settings.
struct Inputs {
    // The user's settings folder: its files are copied, never written.
    QString settingsFolder = SettingsStore::defaultFolder();
    // The clock of the demonstration states; the system's when null.
    Clock* clock = nullptr;
    // The reader's languages; the locale's when none.
    std::optional<std::vector<std::string>> readerLanguages;
    // Gets the path of each written file; standard output, one line each, when empty.
    std::function<void(const QString&)> wrote;
};

// Renders every view into `folder` (made with its parents when missing), each image a new
// file that replaces what had its name (a link there is replaced, never written through).
// Gives 0, or 1 when an image could not be made or written or `folder` is empty (each such
// failure is one line on standard error).
int run(const QString& folder, Inputs inputs);

// The snapshot mode of the executable: the offscreen platform, then run() with the
// user's settings folder.
int main(int argc, char** argv, const QString& folder);

} // namespace Snapshot
