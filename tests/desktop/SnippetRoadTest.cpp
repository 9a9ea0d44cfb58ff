// Figures for the snippet road on the test desktop, not a check: the running application
// expands a trigger typed into a text field of another process. Measured from the XTest
// events of the trigger's last key to the field holding the expanded text (the field
// stamps its own changes), and to the clipboard holding the user's content again.
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "records/Snippet.h"

// Last: it brings Xlib's macros.
#include "BriselProcess.h"
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

// CLOCK_MONOTONIC is one clock for every process of the machine, so the other process's
// stamps and ours compare directly.
int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// With this variable set, the test program is the other process: a window whose line field
// reports each change of its text as "text NS HEX" (NS its monotonic time, HEX the UTF-8),
// and that obeys "clear" and "own WORD" (WORD on the clipboard, as the user's) on stdin.
constexpr const char* kTypingWindow = "BRISEL_TYPING_WINDOW";

class TypingWindow : public testing::Test {
  public:
    void TestBody() override {
        DesktopTestWindow window;
        window.setWindowTitle(QStringLiteral("Brisel snippet test"));
        ASSERT_TRUE(window.showAndFocus(20000));
        QObject::connect(window.line(), &QLineEdit::textChanged, [](const QString& text) {
            std::printf("text %lld %s\n", static_cast<long long>(monotonicNs()),
                        text.toUtf8().toHex().constData());
            std::fflush(stdout);
        });
        // A real event loop: QTest's waits sleep between turns, which the figures would count.
        QEventLoop loop;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[256];
            if (!fgets(buffer, sizeof buffer, stdin)) return loop.quit();
            const QByteArray command = QByteArray(buffer).trimmed();
            if (command == "clear") {
                window.line()->clear();
                say("cleared");
            } else if (command.startsWith("own ")) {
                QGuiApplication::clipboard()->setText(QString::fromUtf8(command.mid(4)),
                                                      QClipboard::Clipboard);
                say("owned");
            }
        });
        say("ready");
        loop.exec();
    }
};

// Registered only in the other process, so it never runs as a test of its own.
const bool typingWindowRegistered = [] {
    if (!qEnvironmentVariableIsSet(kTypingWindow)) return false;
    testing::RegisterTest("SnippetRoadTypingWindow", "Runs", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new TypingWindow; });
    return true;
}();

// The other process and the text changes it reported.
struct TypingProgram {
    struct Change {
        int64_t ns;
        QString text;
    };
    QProcess process;
    std::vector<Change> changes;
    QList<QByteArray> replies;
    QByteArray pending;

    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kTypingWindow, QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SnippetRoadTypingWindow.*"});
        return process.waitForStarted(10000) && reply("ready", 30000);
    }
    ~TypingProgram() {
        if (process.state() == QProcess::NotRunning) return;
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void read() {
        pending += process.readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            if (words.value(0) == "text" && words.size() >= 2)
                changes.push_back(
                    {words[1].toLongLong(), QString::fromUtf8(QByteArray::fromHex(words.value(2)))});
            else if (words.value(0) != "text")
                replies << pending.left(end);
        }
    }
    bool reply(const QByteArray& word, int timeoutMs = 10000) {
        return QTest::qWaitFor(
            [&] {
                read();
                return replies.removeOne(word);
            },
            timeoutMs);
    }
    bool ask(const QByteArray& command, const QByteArray& answer) {
        process.write(command + '\n');
        process.waitForBytesWritten(5000);
        return reply(answer);
    }
    // When the field first held `text` at or after `since`, of the changes read so far.
    std::optional<int64_t> first(const QString& text, int64_t since) const {
        for (const Change& c : changes)
            if (c.ns >= since && c.text == text) return c.ns;
        return std::nullopt;
    }
    std::optional<int64_t> held(const QString& text, int64_t since, int timeoutMs) {
        std::optional<int64_t> at;
        (void)QTest::qWaitFor(
            [&] {
                read();
                return (at = first(text, since)).has_value();
            },
            timeoutMs);
        return at;
    }
    QString text() {
        read();
        return changes.empty() ? QString() : changes.back().text;
    }
};

// The clipboard's owner changes, seen on a connection of our own, and what it holds then.
class ClipboardWatch {
  public:
    ClipboardWatch() : d_(XOpenDisplay(nullptr)) {
        int error = 0;
        if (!d_ || !XFixesQueryExtension(d_, &eventBase_, &error)) return;
        clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        property_ = XInternAtom(d_, "BRISEL_SNIPPET_ROAD", False);
        sink_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XFixesSelectSelectionInput(d_, DefaultRootWindow(d_), clipboard_, XFixesSetSelectionOwnerNotifyMask);
        XSync(d_, False);
        ok_ = true;
    }
    ~ClipboardWatch() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const { return ok_; }
    Display* display() const { return d_; }

    // Forgets the changes seen so far.
    void drain() {
        XSync(d_, False);
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
        }
    }

    // The time of the first owner change before `deadlineNs` after which the clipboard
    // holds `text`; `firstChange` the time of the first change of all.
    std::optional<int64_t> waitFor(const QString& text, int64_t deadlineNs) {
        firstChange.reset();
        while (monotonicNs() < deadlineNs) {
            if (!XPending(d_)) {
                pollfd p{ConnectionNumber(d_), POLLIN, 0};
                (void)::poll(&p, 1, 5);
                continue;
            }
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type != eventBase_ + XFixesSelectionNotify) continue;
            const int64_t at = monotonicNs();
            if (!firstChange) firstChange = at;
            if (read(deadlineNs) == text) return at;
        }
        return std::nullopt;
    }

    std::optional<int64_t> firstChange;

  private:
    std::optional<QString> read(int64_t deadlineNs) {
        XConvertSelection(d_, clipboard_, utf8_, property_, sink_, CurrentTime);
        XFlush(d_);
        XEvent e;
        while (!XCheckTypedWindowEvent(d_, sink_, SelectionNotify, &e)) {
            if (monotonicNs() >= deadlineNs) return std::nullopt;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            (void)::poll(&p, 1, 5);
        }
        if (e.xselection.property == 0) return std::nullopt;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<QString> out;
        if (XGetWindowProperty(d_, sink_, property_, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data)
            out = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        if (data) XFree(data);
        return out;
    }

    Display* d_ = nullptr;
    int eventBase_ = 0;
    Atom clipboard_ = 0, utf8_ = 0, property_ = 0;
    Window sink_ = 0;
    bool ok_ = false;
};

void tapKeys(TestUser& user, const char* ascii) {
    for (const char* c = ascii; *c; ++c) {
        user.tap(*c == ';' ? XK_semicolon : XK_a + (*c - 'a'));
        QTest::qWait(15);
    }
}

} // namespace

// Runs when BRISEL_SNIPPET_RUNS names a count (bench/snippet_road.sh).
TEST(SnippetRoad, Figures) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const int runs = qEnvironmentVariableIntValue("BRISEL_SNIPPET_RUNS");
    if (runs <= 0) GTEST_SKIP() << "set BRISEL_SNIPPET_RUNS to measure";
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(BRISEL_EXE, [](SettingsStore& store) {
        store.setData(QStringLiteral("snippets"),
                      QByteArray::fromStdString(Snippet::encodeList({Snippet(";shrug", "¯\\_(ツ)_/¯")})));
    })) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    ClipboardWatch watch;
    ASSERT_TRUE(watch.ok()) << "no XFixes";
    TypingProgram window;
    ASSERT_TRUE(window.start());
    const QString expanded = QStringLiteral("x¯\\_(ツ)_/¯");
    const unsigned lastKey = XKeysymToKeycode(watch.display(), XK_g);
    std::vector<double> toText, toRestored;
    // Where the time goes, each from the last key: it reaches the field, the first
    // Backspace and the last reach it, the snippet is put on the clipboard.
    std::vector<double> toKey, toFirstDeletion, toDeleted, toSnippetCopied;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        const QString previous = QStringLiteral("before-%1").arg(i);
        ASSERT_TRUE(window.ask("own " + previous.toUtf8(), "owned"));
        ASSERT_TRUE(window.ask("clear", "cleared"));
        window.changes.clear();
        tapKeys(user, "x;shru");
        if (!window.held(QStringLiteral("x;shru"), 0, 5000)) {
            ++failed;
            std::printf("run %d: the typed keys did not reach the field (%s)\n", i,
                        qPrintable(window.text()));
            continue;
        }
        watch.drain();
        XTestFakeKeyEvent(watch.display(), lastKey, True, CurrentTime);
        XTestFakeKeyEvent(watch.display(), lastKey, False, CurrentTime);
        XFlush(watch.display());
        const int64_t pressed = monotonicNs();
        const auto restored = watch.waitFor(previous, pressed + 5'000'000'000);
        const auto shown = window.held(expanded, pressed, 5000);
        // Whatever came late lands now, before the field is read and cleared.
        QTest::qWait(100);
        if (!shown || !restored || window.text() != expanded) {
            ++failed;
            std::printf("run %d failed: text %s, clipboard %s, field \"%s\"\n", i,
                        shown ? "shown" : "never shown", restored ? "restored" : "not restored",
                        qPrintable(window.text()));
            continue;
        }
        const auto since = [&](int64_t at) { return double(at - pressed) / 1e6; };
        toText.push_back(since(*shown));
        toRestored.push_back(since(*restored));
        const auto key = window.first(QStringLiteral("x;shrug"), pressed);
        const auto firstDeletion = key ? window.first(QStringLiteral("x;shru"), *key) : std::nullopt;
        const auto deleted = firstDeletion ? window.first(QStringLiteral("x"), *firstDeletion) : std::nullopt;
        if (key && firstDeletion && deleted && watch.firstChange) {
            toKey.push_back(since(*key));
            toFirstDeletion.push_back(since(*firstDeletion));
            toDeleted.push_back(since(*deleted));
            toSnippetCopied.push_back(since(*watch.firstChange));
        }
    }
    std::printf("%d runs, %d failed: last key to expanded text p50 %.1f ms, p95 %.1f ms; to the clipboard "
                "restored p50 %.1f ms, p95 %.1f ms\n",
                runs, failed, percentile(toText, 0.5), percentile(toText, 0.95), percentile(toRestored, 0.5),
                percentile(toRestored, 0.95));
    const auto stage = [](const char* name, const std::vector<double>& values) {
        std::printf("  %s p50 %.1f ms, p95 %.1f ms\n", name, percentile(values, 0.5),
                    percentile(values, 0.95));
    };
    std::printf("from the last key (%zu runs):\n", toKey.size());
    stage("key in the field", toKey);
    stage("first Backspace in the field", toFirstDeletion);
    stage("trigger deleted", toDeleted);
    stage("snippet on the clipboard", toSnippetCopied);
    stage("expanded text in the field", toText);
    stage("clipboard restored", toRestored);
    EXPECT_EQ(failed, 0) << brisel.logText();
}
