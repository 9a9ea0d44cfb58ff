#pragma once
// A C library that only some roads use, opened at their first use instead of at start: the
// loader binds every symbol of each library it loads at once, and most runs of the tray
// application never reach these roads.

#include <dlfcn.h>

#include <mutex>

class LateLibrary {
  public:
    explicit LateLibrary(const char* soname) : soname_(soname) {}
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // The function named after its declaration F, or nullptr when the library or the
    // function is missing. From any thread; the library stays loaded.
    template <typename F> F* function(const char* name) {
        std::call_once(opened_, [this] { handle_ = ::dlopen(soname_, RTLD_LAZY | RTLD_LOCAL); });
        return handle_ ? reinterpret_cast<F*>(::dlsym(handle_, name)) : nullptr;
    }

  private:
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
};
