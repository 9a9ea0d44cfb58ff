#pragma once
// What the user is working on in another application: the selected text, where it lies,
// the kind of element under a point, the front window's frame; and whether we may read
// them at all. Every read runs away from the main thread and is awaited; every question
// asked of another application gives up after 0.25 s, and then reads as absent.

#include <QPoint>
#include <QRect>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

// When the X11 primary selection stands in for a selection that accessibility does not report.
struct PrimaryUse {
    enum class When {
        never,
        // Its owner took it at or after the server time `since` (the press of the gesture),
        // whichever of the two notices reached us first.
        takenSince,
        // It is owned by a window of the client whose window is in front, whenever it was
        // made: the show-bar hot key.
        ownedByFront,
    };
    When when = When::never;
    uint32_t since = 0;
    static PrimaryUse takenSince(uint32_t serverTime) { return {When::takenSince, serverTime}; }
    static PrimaryUse ownedByFront() { return {When::ownedByFront, 0}; }
};

// Whether an X server time lies at or after another, across the wrap of its 32-bit clock.
inline bool atOrAfter(uint32_t time, uint32_t since) {
    return int32_t(time - since) >= 0;
}

class Accessibility {
  public:
    virtual ~Accessibility() = default;

    // Roles of controls that hold no text; a drag that began on one is no selection.
    static const std::set<QString>& nonTextRoles();
    // The role name used above for an AT-SPI role name ("scroll bar" gives "AXScrollBar");
    // roles without a counterpart keep their AT-SPI name.
    static QString roleName(std::string_view atspiRole);
    // A selection is read up to this many characters however long it is: all that the
    // classifier looks at whole (a megabyte) and fifty times what the AI is given. Every
    // road (AT-SPI, the primary selection, the copy) reads a longer one as none, since a
    // cut text would be replaced whole by its edited start.
    static constexpr qsizetype mostSelectedChars = qsizetype(1) << 20;
    // None when the text has more than mostSelectedChars characters.
    static std::optional<QString> withinBound(std::optional<QString> text);
    // A selection made only of white space and line breaks is none.
    static std::optional<QString> unlessBlank(std::optional<QString> text);
    // A caret (no width and no height) has no bounds; an empty line (height only) has.
    static std::optional<QRect> unlessCaret(QRect bounds);
    // Other applications answer in the X server's pixels, Qt's global coordinates are in
    // device-independent pixels: `ratio` pixels to the point on a scaled desktop.
    static QPoint toScreenPixels(QPoint at, double ratio);
    // The smallest rectangle of whole points that covers the pixels.
    static QRect fromScreenPixels(QRect bounds, double ratio);

    // The focused element's selected text, untrimmed; else the primary selection's text
    // when it counts by `primary`.
    virtual QCoro::Task<std::optional<QString>> selectedText(PrimaryUse primary = {}) = 0;
    // The selection's rectangle in global screen coordinates.
    virtual QCoro::Task<std::optional<QRect>> selectionBounds() = 0;
    // The role of the element at a point in global screen coordinates.
    virtual QCoro::Task<std::optional<QString>> role(QPoint at) = 0;
    // The front window's frame with its decorations, read on the main thread. In the X
    // server's pixels: it is only compared with another of its answers, and a move by one
    // pixel must still show on a scaled desktop.
    virtual std::optional<QRect> frontWindowFrame() = 0;
    // The window in front now (asked of the display, not remembered), none without one.
    virtual std::optional<uint64_t> frontWindow() = 0;

    // A display that lets us see and send input events and watch selections, and the
    // desktop's accessibility switched on (without it applications tell nothing). The
    // switch is the accessibility bus's, which turns it on (AccessibilityBus::turnOn).
    virtual bool trusted() = 0;
    // The display's part of that alone, for telling the user which part is missing.
    virtual bool displayReady() { return trusted(); }
};
