// The floor for `brisel --hook`: the least a hook can do on Brisel's socket. Reads the event
// from standard input, connects to the hook socket in $XDG_RUNTIME_DIR/brisel, checks that
// the listener is of this user, hands it the event as one JSON line and waits for the
// application's acknowledgement, then exits.
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static char input[1 << 20];
static char frame[6 * (1 << 20) + 256];

// Appends `text` as the body of a JSON string.
static size_t escaped(char* out, const char* text) {
    size_t n = 0;
    for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
        if (*c == '"' || *c == '\\') {
            out[n++] = '\\';
            out[n++] = (char)*c;
        } else if (*c < 0x20) {
            n += (size_t)sprintf(out + n, "\\u%04x", *c);
        } else {
            out[n++] = (char)*c;
        }
    }
    return n;
}

int main(void) {
    size_t got = 0;
    ssize_t n;
    while (got < sizeof input - 1 && (n = read(STDIN_FILENO, input + got, sizeof input - 1 - got)) > 0)
        got += (size_t)n;
    input[got] = 0;

    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime) return 0;
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    snprintf(address.sun_path, sizeof address.sun_path, "%s/brisel/hook.socket", runtime);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) return 0;
    struct ucred peer;
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) return 0;

    size_t len =
        (size_t)sprintf(frame, "{\"name\":\"app.brisel.claude-hook\",\"info\":{\"event\":\"Notification\","
                               "\"title\":\"Claude needs you\",\"message\":\"");
    len += escaped(frame + len, input);
    len += (size_t)sprintf(frame + len, "\"}}\n");
    if (write(fd, frame, len) != (ssize_t)len) return 0;
    struct pollfd ready = {fd, POLLIN, 0};
    char reply[256];
    if (poll(&ready, 1, 2000) > 0) (void)!read(fd, reply, sizeof reply);
    return 0;
}
