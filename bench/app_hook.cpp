// Cost of one `brisel --hook` run, per event kind, with and without an application serving
// the hook socket, and the delay from a permission decision to the printed answer. Prints its figures.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/PrivateFolder.h"
#include "claude/HookServer.h"

namespace {

// Plays the running application with the application's own hook server: answers each
// permission request "allow" 50 ms after it arrives.
class App {
  public:
    explicit App(const QString& folder) {
        server.setFolder(folder);
        server.serve(
            [this](const ClaudeHook::Event& e) {
                if (!e.alert || !e.alert->requestID) return;
                QTimer::singleShot(50, &server, [this, request = *e.alert->requestID] {
                    answeredAt.start();
                    server.answer(request, QStringLiteral("allow"));
                });
            },
            [](const QString&) {});
    }
    HookServer server;
    QElapsedTimer answeredAt;
};

struct Figures {
    double wallMs;
    long peakKb;
    double decisionMs;
    bool exitedZero;
};

// Runs the hook with fork/exec so that wait4 gives the child's own peak memory.
Figures runOnce(const char* exe, const QByteArray& input, App* app) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(exe, exe, "--hook", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (write(in[1], input.constData(), static_cast<size_t>(input.size())) < 0) {
    }
    close(in[1]);
    double decision = -1;
    // Serve the peer while the hook runs; the first output byte ends the decision delay.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    rusage usage{};
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        char buf[512];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n > 0 && decision < 0 && app && app->answeredAt.isValid())
            decision = app->answeredAt.nsecsElapsed() / 1e6;
        if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
        usleep(200);
    }
    close(out[0]);
    return {clock.nsecsElapsed() / 1e6, usage.ru_maxrss, decision,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

} // namespace

int main(int argc, char** argv) {
    // The hook serves only a copy of its own program: this bench and the hook name the same
    // AppImage, as two runs of one image do, which the kernel's record of this process must show.
    if (!std::getenv("APPIMAGE")) {
        setenv("APPIMAGE", "/nonexistent/brisel-bench.AppImage", 1);
        execv("/proc/self/exe", argv);
        return 1;
    }
    QCoreApplication qapp(argc, argv);
    // By default the brisel of this build folder, wherever the bench is started from.
    const std::string built = QCoreApplication::applicationDirPath().toStdString() + "/../app/brisel";
    const char* exe = argc > 1 ? argv[1] : built.c_str();
    QTemporaryDir config;
    qputenv("BRISEL_CONFIG_DIR", config.path().toUtf8());
    qunsetenv("DISPLAY");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString folder = runtime.path() + QStringLiteral("/brisel");
    if (!PrivateFolder::claim(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }

    const std::pair<const char*, QByteArray> events[] = {
        {"Notification",
         R"({"hook_event_name":"Notification","session_id":"s","cwd":"/tmp/p","message":"hi"})"},
        {"UserPromptSubmit", R"({"hook_event_name":"UserPromptSubmit","session_id":"s","cwd":"/tmp/p"})"},
        {"Stop", R"({"hook_event_name":"Stop","session_id":"s","cwd":"/tmp/p"})"},
        {"SessionEnd", R"({"hook_event_name":"SessionEnd","session_id":"s"})"},
    };
    const int runs = 20;
    bool failed = false;
    auto report = [&](const char* label, const QByteArray& input, App* app) {
        if (failed) return;
        std::vector<double> wall, decision;
        long peak = 0;
        for (int i = 0; i < runs; ++i) {
            if (app) app->answeredAt.invalidate();
            const Figures f = runOnce(exe, input, app);
            // A run that could not start (a wrong path exits 127 at once) would time nothing.
            if (!f.exitedZero) {
                std::fprintf(stderr, "%s --hook did not exit with status 0 (%s)\n", exe, label);
                failed = true;
                return;
            }
            wall.push_back(f.wallMs);
            peak = std::max(peak, f.peakKb);
            if (f.decisionMs >= 0) decision.push_back(f.decisionMs);
        }
        std::sort(wall.begin(), wall.end());
        std::printf("%-34s median %6.2f ms  worst %6.2f ms  peak %5.1f MB", label, wall[wall.size() / 2],
                    wall.back(), peak / 1024.0);
        if (!decision.empty()) {
            std::sort(decision.begin(), decision.end());
            std::printf("  decision->output median %5.2f ms worst %5.2f ms", decision[decision.size() / 2],
                        decision.back());
        }
        std::printf("\n");
    };
    for (const auto& [name, input] : events)
        report((std::string(name) + " (no app)").c_str(), input, nullptr);
    // Hostile events just under the input cap (1 MiB), and past it.
    const int cap = 1 << 20;
    QByteArray keys = R"({"hook_event_name":"Notification","message":"m")";
    for (int i = 0; keys.size() < cap - 16; ++i)
        keys += ",\"k" + QByteArray::number(i) + "\":0";
    keys += "}";
    QByteArray numbers = R"({"hook_event_name":"Notification","x":[0)";
    while (numbers.size() < cap - 8)
        numbers += ",0";
    numbers += "]}";
    const QByteArray accented = R"({"hook_event_name":"Notification","message":")" +
                                QString((cap - 64) / 2, QChar(0xE9)).toUtf8() + "\"}";
    const QByteArray write = R"({"hook_event_name":"PermissionRequest","cwd":"/tmp/p","tool_name":"Write",)"
                             R"("tool_input":{"file_path":"/tmp/p/x","content":")" +
                             QByteArray("line\\n").repeated((cap - 200) / 6) + "\"}}";
    const std::pair<const char*, QByteArray> hostile[] = {
        {"1 MiB of keys", keys},
        {"1 MiB of numbers", numbers},
        {"1 MiB string of two-byte chars", accented},
        {"1 MiB Write request (no app)", write},
        {"past the cap", QByteArray(cap + 1, ' ')},
    };
    for (const auto& [name, input] : hostile)
        report(name, input, nullptr);
    {
        App app(folder);
        for (const auto& [name, input] : events)
            report((std::string(name) + " (app serving)").c_str(), input, &app);
        report("PermissionRequest (answered 50 ms)",
               R"({"hook_event_name":"PermissionRequest","session_id":"s","cwd":"/tmp/p","tool_name":"Bash",)"
               R"("tool_input":{"command":"ls"}})",
               &app);
    }
    return failed ? 1 : 0;
}
