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

class Accessibility {
  public:
    virtual ~Accessibility() = default;

    // Roles of controls that hold no text; a drag that began on one is no selection.
    static const std::set<QString>& nonTextRoles();
    // The role name used above for an AT-SPI role name ("scroll bar" gives "AXScrollBar");
    // roles without a counterpart keep their AT-SPI name.
    static QString roleName(std::string_view atspiRole);
    // A selection made only of white space and line breaks is none.
    static std::optional<QString> unlessBlank(std::optional<QString> text);
    // A caret (no width and no height) has no bounds; an empty line (height only) has.
    static std::optional<QRect> unlessCaret(QRect bounds);
    // Other applications answer in the X server's pixels, Qt's global coordinates are in
    // device-independent pixels: `ratio` pixels to the point on a scaled desktop.
    static QPoint toScreenPixels(QPoint at, double ratio);
    // The smallest rectangle of whole points that covers the pixels.
    static QRect fromScreenPixels(QRect bounds, double ratio);

    // A mark to pass to selectedText: the primary selection counts as the selection only
    // when its owner changed after the mark was taken (during the gesture).
    virtual uint64_t primaryMark() = 0;
    // The focused element's selected text, untrimmed; else, when a mark is given and the
    // primary selection changed since, that selection's text.
    virtual QCoro::Task<std::optional<QString>> selectedText(std::optional<uint64_t> primarySince = {}) = 0;
    // The selection's rectangle in global screen coordinates.
    virtual QCoro::Task<std::optional<QRect>> selectionBounds() = 0;
    // The role of the element at a point in global screen coordinates.
    virtual QCoro::Task<std::optional<QString>> role(QPoint at) = 0;
    // The front window's frame with its decorations, read on the main thread. In the X
    // server's pixels: it is only compared with another of its answers, and a move by one
    // pixel must still show on a scaled desktop.
    virtual std::optional<QRect> frontWindowFrame() = 0;

    // A display that lets us see and send input events and watch selections.
    virtual bool trusted() = 0;
    // Turns the desktop's accessibility on, so that applications start answering.
    virtual void requestTrust() = 0;
    // No settings pane is common to Linux desktops; what the user would open one for is
    // turning accessibility on.
    void openSettings() { requestTrust(); }
};
