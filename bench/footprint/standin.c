// The stand-in application for the hook comparison: serves the hook socket in
// $XDG_RUNTIME_DIR/brisel as the running application does, acknowledging each hook's frame.
// Prints "ready" once it listens; when its standard input closes, prints how many frames it
// took and ends.
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

enum { kMostFrame = 1 << 20 };

// Reads one frame; 1 when it is a hook event.
static int takeFrame(int fd) {
    static char frame[kMostFrame + 1];
    size_t got = 0;
    for (;;) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 2000) <= 0) return 0;
        const ssize_t n = read(fd, frame + got, kMostFrame - got);
        if (n <= 0) return 0;
        got += (size_t)n;
        if (memchr(frame, '\n', got)) break;
        if (got == kMostFrame) return 0;
    }
    frame[got] = 0;
    if (!strstr(frame, "\"name\":\"app.brisel.claude-hook\"")) return 0;
    static const char taken[] = "{\"taken\":true}\n";
    return write(fd, taken, sizeof taken - 1) == (ssize_t)(sizeof taken - 1);
}

int main(void) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime) return 1;
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    char folder[sizeof address.sun_path];
    snprintf(folder, sizeof folder, "%s/brisel", runtime);
    mkdir(folder, 0700);
    if (chmod(folder, 0700) != 0) return 1;
    snprintf(address.sun_path, sizeof address.sun_path, "%s/hook.socket", folder);
    unlink(address.sun_path);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 16) != 0)
        return 1;
    printf("ready\n");
    fflush(stdout);
    long taken = 0;
    struct pollfd fds[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return 1;
        if (fds[0].revents) {
            const int hook = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
            if (hook >= 0) {
                taken += takeFrame(hook);
                close(hook);
            }
        }
        if (fds[1].revents) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0) break;
        }
    }
    unlink(address.sun_path);
    printf("%ld\n", taken);
    return 0;
}
