#pragma once
// The Qt-free core of Files: the bounded reader and the atomic replace over plain paths and
// bytes, for the hook, which runs without Qt. Files is the Qt face of the same functions.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "text/Result.h"

namespace Disk {

enum class Links { follow, refuse };

namespace Core {

struct Read {
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

struct ReadFailure {
    enum class Kind { missing, danglingLink, link, notRegular, tooLarge, system } kind = Kind::missing;
    int error = 0; // errno, for Kind::system
    std::int64_t cap = 0;
    // In one line, without a subject: "not a regular file", "larger than 4 MiB", ...
    std::string why() const;
    bool missing() const { return kind == Kind::missing; }
};

// See Disk::read.
Result<Read, ReadFailure> read(const std::string& path, std::int64_t cap, Links links = Links::follow);

// The same read into the caller's buffer: `reserve` once with the file's size, then `append`
// with each piece; the bytes of the result are left empty.
struct Sink {
    std::function<void(std::size_t)> reserve;
    std::function<void(const char*, std::size_t)> append;
};
Result<Read, ReadFailure> read(const std::string& path, std::int64_t cap, Links links, const Sink& into);

struct Replace {
    mode_t newMode = 0600;
    bool forceMode = false;
    // False stops the replace and leaves the old file.
    std::function<bool()> beforeRename;
};

// See Disk::replace; the failure is one line.
Result<Done, std::string> replace(const std::string& path, std::string_view bytes, const Replace& how = {});

// See Disk::tighten.
bool tighten(const std::string& path, mode_t mode);

} // namespace Core
} // namespace Disk
