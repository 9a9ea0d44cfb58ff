#pragma once
// The bar's shared style values and the light-or-dark decision. Views call `isLight()` and
// `accent()` at every draw, which read the stored "barTheme" and "accent" again; the
// overload with explicit values is the decision itself. Main thread only, except the
// three constants.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

#include "model/Appearance.h"

class QDBusMessage;
class QPainter;
class SettingsStore;

namespace Look {

// The colour of everything AI.
const QColor& ai();
// The bar's text font: 11.5 points, medium, monospaced.
const QFont& font();
// The bar's small font (labels, notes, hints): 10.5 points, regular, monospaced.
const QFont& small();

// Black on a light bar, white on a dark bar.
QColor base(bool light);
// `color` at `opacity`.
QColor at(const QColor& color, double opacity);
// Secondary text: labels, hints, details (base at 0.55).
QColor secondary(bool light);
// The system red (struck words of a diff, failures).
const QColor& red();
// The fill and stroke of every card beside the pointer: the bar, the alert card, the toast.
QColor cardFill(bool light);
QColor cardStroke(bool light);
// Fills and strokes `rect` as a card with continuous corners of `radius`. `opaque` fills the
// corners too, for a screen without a compositor, where they would show garbage.
void paintCard(QPainter& painter, const QRectF& rect, double radius, bool light, bool opaque);

// A rounded rectangle with continuous corners (the curvature eases into the straight
// edges): each corner spans 1.528 × `radius` of its edges, the radius shrinking when the
// rectangle is too small for that.
QPainterPath continuousRect(const QRectF& rect, double radius);

// The store `isLight()` and `accent()` read "barTheme" and "accent" from, with their rows'
// forms and defaults; the shell sets it once at start-up to the model's settings store.
// Until then, or with none, they read the settings file through a store of their own.
void readSettingsFrom(const SettingsStore* store);

// Whether the desktop prefers a light look: true light, false dark, none when it says nothing.
using SystemAppearance = std::function<std::optional<bool>()>;
// Replaces the desktop query (tests); an empty function restores it.
void setSystemAppearance(SystemAppearance appearance);

// Theme and system appearance to light or dark: "system" as the desktop says (dark when it
// says nothing).
bool isLight(BarTheme theme, const SystemAppearance& system);
// The stored theme (dark when it names no theme) as the desktop appearance makes it.
bool isLight();

// The stored accent's colour, blue when it names no accent.
QColor accent();

// The desktop's colour-scheme preference (org.freedesktop.appearance color-scheme over the
// settings portal), cached so that drawing stays cheap: an answer is kept for a second, a
// failed query for half a minute.
class DesktopAppearance {
  public:
    // The portal's color-scheme value; none when the portal could not be asked.
    using Query = std::function<std::optional<uint32_t>()>;
    // Monotonic milliseconds.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kAnswerMs = 1000;
    static constexpr int64_t kFailureMs = 30000;

    DesktopAppearance(Query query, Clock clock);

    // 1 dark, 2 light, anything else no preference; without one (or without the portal) the
    // application palette decides.
    std::optional<bool> prefersLight();

    // The color-scheme value from the session bus portal, waiting at most `timeoutMs`.
    static std::optional<uint32_t> readPortal(int timeoutMs = 150);
    // The color-scheme value in a reply of the portal's Read, none for an error or another type.
    static std::optional<uint32_t> colorSchemeFromReply(const QDBusMessage& reply);
    // The portal's answer as light or dark; none for "no preference" and unknown values.
    static std::optional<bool> fromColorScheme(uint32_t value);
    // The one used for drawing: the portal, then the palette's lightness.
    static DesktopAppearance& shared();

  private:
    Query query_;
    Clock clock_;
    std::optional<uint32_t> value_;
    std::optional<int64_t> askedAt_;
};

// The application palette's window colour is light.
bool paletteIsLight();

} // namespace Look
