// The identity of the front application and handing URLs to the desktop.
#include "desktop/Workspace.h"
#include "desktop/x11/X11Ewmh.h"
#include "desktop/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Whether a window's process is known here decides whether it may get a copy chord: a
// window shown by another host's program (ssh -X) names a pid of that host.
TEST(Workspace, AWindowsProcessIsKnownOnlyOnThisHostAndAsTheWindowsMaker) {
    // The short name "desk" counts as this host, while "desk.other.org" does not, although its
    // first label is the same. An empty machine name speaks neither for nor against.
    const QByteArray host = "desk.example.org";
    struct Case {
        const char* name;
        QByteArray machine;
        qint64 pid;
        bool alive;
        // Empty when the server cannot tell who made the window, which does not count against it.
        // A maker that is known must equal the pid: 400 against 400 passes, 400 against 512 fails.
        std::optional<qint64> creator;
        bool local;
    } cases[] = {
        {"this host, its own pid", "desk.example.org", 400, true, 400, true},
        {"the short name", "desk", 400, true, 400, true},
        {"case differs", "DESK.example.org", 400, true, 400, true},
        {"no machine named", "", 400, true, 400, true},
        {"the server cannot tell the maker", "desk", 400, true, std::nullopt, true},
        {"no pid named (Tk)", "desk", 0, false, std::nullopt, true},
        {"another host", "build-server", 400, true, 400, false},
        {"another host named by its full name", "desk.other.org", 400, true, 400, false},
        {"no such pid", "desk", 400, false, std::nullopt, false},
        {"a pid that did not make the window", "desk", 400, true, 512, false},
        {"another host, no pid", "build-server", 0, false, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Ewmh::isLocal(c.machine, host, c.pid, c.alive, c.creator), c.local) << c.name;
}

// A failed ASSERT_TRUE returns from this helper only, and the calling test goes on. The file is
// closed when f goes out of scope, so its content is on disk once the call returns.
void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(Workspace, NamesTheApplicationByItsDesktopFile) {
    QTemporaryDir home, system;
    // Claims the same class as the system's editor.desktop below, so the lookup of "Editor" shows
    // which folder takes precedence.
    write(home.filePath("applications/my-editor.desktop"),
          "[Desktop Entry]\nName=Mine\nStartupWMClass=Editor\n");
    write(system.filePath("applications/editor.desktop"), "[Desktop Entry]\nStartupWMClass=Editor\n");
    // The subfolder becomes part of the id, kde/term.desktop giving "kde-term", and the blanks
    // around the equals sign must not end up in the class. If the action group were read too,
    // "Other" would give "kde-term" instead of falling back to "other".
    write(system.filePath("applications/kde/term.desktop"),
          "[Desktop Entry]\nStartupWMClass = Konsole\n[Desktop Action new]\nStartupWMClass=Other\n");
    // The order of the folders is their precedence: home comes first, so "Editor" gives
    // "my-editor".
    const auto classes = Workspace::startupWmClasses({home.path(), system.path()});

    struct Case {
        const char* name;
        QString gtkId, wmClass, expected;
    };
    const Case cases[] = {
        {"GTK application id first", "org.gnome.TextEditor", "Gnome-text-editor", "org.gnome.TextEditor"},
        {"the user's entry wins over the system's", "", "Editor", "my-editor"},
        {"an entry in a subfolder", "", "Konsole", "kde-term"},
        {"only the Desktop Entry group counts", "", "Other", "other"},
        {"no entry: the class in lower case", "", "Code", "code"},
        {"nothing known", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Workspace::desktopId(c.gtkId, c.wmClass, classes), c.expected);
    }
}

// A stand-in xdg-open on PATH that logs its arguments, one per line.
TEST(Workspace, HandsUrlsToXdgOpenAsOneArgumentAndRefusesThoseWithoutScheme) {
    QTemporaryDir bin;
    const QString log = bin.filePath("log");
    // The quoted "$@" keeps each argument whole, so an address split at a blank would show as two
    // lines in the log.
    write(bin.filePath("xdg-open"),
          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + log.toUtf8() + "\"; done\n");
    QFile::setPermissions(bin.filePath("xdg-open"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    X11Workspace workspace;
    // Has no scheme and looks like a command line option. If it were passed on, the log would hold
    // a further line "-n".
    workspace.open(QUrl("-n"));
    workspace.open(QUrl("https://example.com/a b;$(touch x)?q=1"));

    QElapsedTimer waited;
    waited.start();
    // The opener runs as a process of its own, so its log is polled for, up to five seconds.
    while (!QFile::exists(log) && waited.elapsed() < 5000)
        QThread::msleep(10);
    QThread::msleep(200); // room for a second, wrongly started opener to log too
    // Restored ahead of the assertion that can leave the test, so later tests get the old PATH
    // either way.
    qputenv("PATH", path);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "xdg-open was not run";
    EXPECT_EQ(f.readAll(), QByteArray("https://example.com/a%20b;$(touch%20x)?q=1\n"));
}

// The file manager's D-Bus interface, as a desktop's file manager offers it.
class FileManager : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    // Returning true means the call was handled here, so the reply must be sent by hand. ShowItems
    // carries the list of file URLs as its first argument.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems") return false;
        shown = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

TEST(Workspace, RevealsAFileInTheFileManager) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    FileManager manager;
    // The object is registered before the name, so a caller that sees the name finds the object
    // already there.
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1")) << "another file manager runs";
    X11Workspace workspace;
    workspace.reveal("/tmp/some folder/report.pdf");
    QElapsedTimer waited;
    waited.start();
    // The manager lives in this thread and gets its calls through the event loop, so the wait must
    // process events; merely sleeping would leave the list empty.
    while (manager.shown.isEmpty() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/some%20folder/report.pdf"});
}

} // namespace
