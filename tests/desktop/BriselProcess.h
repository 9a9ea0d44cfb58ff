#pragma once
// The real tray application in a process of its own, on the test desktop, and what shows
// from outside that it did: its log on standard error and its mapped panels.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <csignal>
#include <optional>
#include <utility>
#include <vector>

#include "services/SettingsStore.h"

// Last: it brings Xlib's macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The mapped override-redirect windows of a process, by their frames.
inline std::vector<QRect> panelsOf(qint64 pid) {
    std::vector<QRect> out;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return out;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || !a.override_redirect ||
                a.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                                   &after, &data) == Success &&
                data && n == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid)
                out.emplace_back(a.x, a.y, a.width, a.height);
            if (data) XFree(data);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return out;
}

// The executable under test: this build's, or another build's named by BRISEL_UNDER_TEST
// (the sanitizer build's, or an older one to see a test fail).
#ifdef BRISEL_EXE
inline QString briselUnderTest() {
    return qEnvironmentVariable("BRISEL_UNDER_TEST", QStringLiteral(BRISEL_EXE));
}
#endif

// Brisel started with a private settings folder (onboarded, so no first-run window) and a
// private runtime folder, so it never meets another instance.
class BriselProcess {
  public:
    template <typename Arrange> bool start(const QString& exe, Arrange arrange) {
        if (!config.isValid() || !runtime.isValid()) return false;
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SettingsStore store(config.path());
        store.setBool(QStringLiteral("onboarded"), true);
        arrange(store);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRISEL_CONFIG_DIR", config.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("QT_QPA_PLATFORM");
        env.remove("QT_NO_GLIB"); // the test program's own choice; the application makes its own
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.start(exe, {});
        return process.waitForStarted(30000) && waitForLog(startedLine);
    }
    bool start(const QString& exe) {
        return start(exe, [](SettingsStore&) {});
    }

    ~BriselProcess() {
        if (process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(30000);
    }

    qint64 pid() const { return process.processId(); }
    std::vector<QRect> panels() const { return panelsOf(pid()); }

    bool waitForLog(const QByteArray& text, int timeoutMs = 30000) {
        return QTest::qWaitFor(
            [&] {
                log += process.readAllStandardError();
                return log.contains(text);
            },
            timeoutMs);
    }

    // The panels once at least one is up; empty when none came in time.
    std::vector<QRect> waitForBar(int timeoutMs = 10000) {
        std::vector<QRect> found;
        (void)QTest::qWaitFor([&] { return !(found = panels()).empty(); }, timeoutMs);
        return found;
    }

    bool waitForNoBar(int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return panels().empty(); }, timeoutMs);
    }

    // Everything it logged so far.
    std::string logText() {
        log += process.readAllStandardError();
        return log.toStdString();
    }

    QTemporaryDir config, runtime;
    // Set for the application on top of the test's own environment.
    std::vector<std::pair<QString, QString>> environment;
    // The log line that tells the start is over.
    QByteArray startedLine = "Brisel: started, Accessibility on";
    QProcess process;
    QByteArray log;
};

// The frame of the managed window of a process, once the window manager shows it active.
inline std::optional<QRect> activeWindowOf(qint64 pid) {
    std::optional<QRect> out;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return out;
    const auto property = [&](Window w, const char* name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type, &actual, &format, &n,
                               &after, &data) == Success &&
            data && n == 1 && format == 32)
            value = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return value;
    };
    const Window active = Window(property(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW));
    XWindowAttributes a;
    Window child = 0;
    int x = 0, y = 0;
    if (active && qint64(property(active, "_NET_WM_PID", XA_CARDINAL)) == pid &&
        XGetWindowAttributes(d, active, &a) &&
        XTranslateCoordinates(d, active, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        out = QRect(x, y, a.width, a.height);
    XCloseDisplay(d);
    return out;
}

inline std::optional<QRect> waitForActiveWindow(const QProcess& program) {
    std::optional<QRect> frame;
    (void)QTest::qWaitFor([&] { return (frame = activeWindowOf(program.processId())).has_value(); }, 20000);
    return frame;
}

inline void stop(QProcess& program) {
    if (program.state() == QProcess::NotRunning) return;
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}
