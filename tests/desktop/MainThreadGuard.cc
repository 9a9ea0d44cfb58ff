// Loaded into the tray application by LD_PRELOAD: says on standard error when its main
// thread dispatches a D-Bus connection, which only the AT-SPI thread and Qt's own D-Bus
// thread may do. (Not a *.cpp, so the test program's sources leave it out.)
#include <atomic>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int dbus_connection_dispatch(void* connection) {
    using Dispatch = int (*)(void*);
    // The executable itself links no libdbus: the module that loads it is opened later and
    // locally, out of RTLD_NEXT's reach, so the library is looked up by name then.
    static const auto real = [] {
        void* next = ::dlsym(RTLD_NEXT, "dbus_connection_dispatch");
        if (!next) {
            if (void* library = ::dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NOLOAD))
                next = ::dlsym(library, "dbus_connection_dispatch");
        }
        return reinterpret_cast<Dispatch>(next);
    }();
    static std::atomic<bool> told{false};
    if (::syscall(SYS_gettid) == ::getpid() && !told.exchange(true)) {
        static const char line[] =
            "main-thread guard: a D-Bus connection was dispatched on the main thread\n";
        [[maybe_unused]] const ssize_t n = ::write(2, line, sizeof line - 1);
    }
    return real(connection);
}
