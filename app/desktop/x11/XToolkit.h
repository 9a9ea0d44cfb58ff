#pragma once
// What every xcb and Xlib user of the layer needs: replies that free themselves, an atom
// cache, the root window of a screen, and waiting for the next event no longer than a
// deadline. Only the x11/ sources include this header.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace XToolkit {

// xcb replies, errors and events are malloc'ed.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

// The reply, or null; an error is dropped here rather than queued as an event that nobody
// reads on this connection.
template <typename F, typename Cookie> auto reply(F f, xcb_connection_t* c, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<std::remove_pointer_t<decltype(f(c, cookie, &error))>> r(f(c, cookie, &error));
    std::free(error);
    return r;
}

// Whether the server carried out a checked request (a window may vanish meanwhile).
bool accepted(xcb_connection_t* c, xcb_void_cookie_t cookie);

// Xlib's own allocations (window lists, property data).
struct XFreer {
    void operator()(void* p) const;
};
template <typename T> using XData = std::unique_ptr<T, XFreer>;

// The root window of the screen; none when the connection failed or has no such screen.
std::optional<uint32_t> rootOf(xcb_connection_t* c, int screen);

// Atoms by name, each asked of the server once per connection. None (0) is not kept, so a
// failed lookup is asked again.
class Atoms {
  public:
    explicit Atoms(xcb_connection_t* c = nullptr) : c_(c) {}
    void attach(xcb_connection_t* c) { c_ = c; }
    uint32_t operator()(std::string_view name);
    // The atom's name; empty when the server knows none.
    std::string name(uint32_t atom);

  private:
    xcb_connection_t* c_;
    std::map<std::string, uint32_t, std::less<>> atoms_;
};

using Deadline = std::chrono::steady_clock::time_point;
using Event = Reply<xcb_generic_event_t>;
// The next event, or none once the deadline has passed or the connection failed.
Event nextEvent(xcb_connection_t* c, Deadline deadline);
// The event's type without the bit that marks events sent by another client.
inline uint8_t type(const xcb_generic_event_t& e) {
    return e.response_type & 0x7f;
}

} // namespace XToolkit
