// The selection roads in Debian's own programs, not in a window of ours: each program of the
// table with the gestures a user makes there, the real executable and real XTest input.
// Every case must open the fitting bar (or, where nothing may be read, none), leave the
// user's clipboard as it was and send the program nothing.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <signal.h>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "NotificationServer.h"
#include "SelTestWindow.h"
#include "records/Snippet.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

const QString kLine = QStringLiteral("alpha beta gamma mail ada@example.com now");
const QString kUsersClip = QStringLiteral("the user's own clip");

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(5000)) return {};
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// xclip serves the user's clipboard from a process of its own, as `pass -c` does; it gives
// its text for whatever type it is asked.
QString usersClipboard() {
    return run(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"});
}
void setUsersClipboard() {
    run(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}, kUsersClip.toUtf8());
    // xclip serves it from a child that takes the clipboard a moment after the parent ends.
    (void)QTest::qWaitFor([] { return usersClipboard() == kUsersClip; }, 5000);
}

QString primarySelection() {
    return run(QStringLiteral("xclip"), {"-selection", "primary", "-o"});
}

// Where the character at an offset of the process's first text is on screen.
std::optional<QPoint> atspiCharacter(qint64 pid, int offset) {
    const std::optional<QRect> r = characterOnScreen(pid, offset);
    return r ? std::optional(r->center()) : std::nullopt;
}

// One program of the table, running, with where each character of kLine is on screen.
class Program {
  public:
    virtual ~Program() { stop(process); }
    virtual bool start() = 0;
    virtual std::optional<QPoint> at(int offset) = 0;
    // Whether the program got nothing from us: a terminal's program was not interrupted,
    // an editor's text is unchanged.
    virtual bool untouched() { return true; }
    bool terminal = false;
    // It counts double and triple clicks only when the clicks arrive apart, as a mouse
    // sends them, not together as a tap does.
    bool spacedClicks = false;
    // Whether its window carries its process id (Tk's does not).
    bool namesItsWindow = true;
    QProcess process;
};

// xterm (or urxvt) runs a program that writes every byte it reads and says when it ends.
class Xterm : public Program {
  public:
    explicit Xterm(QStringList extra = {}, QString program = QStringLiteral("xterm"))
        : extra_(std::move(extra)), program_(std::move(program)) {
        terminal = true;
    }
    bool start() override {
        const QString xterm = QStandardPaths::findExecutable(program_);
        if (xterm.isEmpty() || !work_.isValid()) return false;
        typed_ = work_.filePath("typed");
        ended_ = work_.filePath("ended");
        QStringList args = extra_;
        args << "-geometry" << QStringLiteral("%1x4+120+120").arg(kColumns);
        if (program_ == QStringLiteral("urxvt"))
            args << "+sb"
                 << "-fn"
                 << "xft:DejaVu Sans Mono:size=12";
        else
            args << "-fa"
                 << "DejaVu Sans Mono"
                 << "-fs"
                 << "12";
        args << "-b" << QString::number(kBorder) << "-e"
             << "sh"
             << "-c" << QStringLiteral("printf '%1\\n'; cat > \"$1\"; echo ended > \"$2\"").arg(kLine) << "sh"
             << typed_ << ended_;
        process.start(xterm, args);
        if (!process.waitForStarted(10000)) return false;
        frame_ = waitForActiveWindow(process);
        return frame_ && QTest::qWaitFor([&] { return QFile::exists(typed_); }, 10000);
    }
    std::optional<QPoint> at(int offset) override {
        const int cell = (frame_->width() - 2 * kBorder) / kColumns;
        const int line = (frame_->height() - 2 * kBorder) / 4;
        return frame_->topLeft() + QPoint(kBorder + cell * offset + cell / 2, kBorder + line / 2);
    }
    // An interrupt ends the shell with its program, and the terminal with them.
    bool untouched() override {
        return readAll(typed_).isEmpty() && !QFile::exists(ended_) && process.state() == QProcess::Running;
    }
    // What reached the program running in it, line by line.
    QString typed() const { return readAll(typed_); }

  protected:
    static constexpr int kColumns = 60, kBorder = 2;
    QStringList extra_;
    QString program_;
    QTemporaryDir work_;
    QString typed_, ended_;
    std::optional<QRect> frame_;
};

// An xterm that tells the desktop nothing true about itself, as the window of a program run
// over ssh -X does: an unknown class, and a pid or host that is not its own. It must be
// sent no copy chord (its Ctrl+C would end the program it runs).
class XtermFromElsewhere : public Xterm {
  public:
    enum class Lie { anotherHost, notItsPid, noSuchPid };
    explicit XtermFromElsewhere(Lie lie) : Xterm({"-class", "Scribe"}), lie_(lie) { namesItsWindow = false; }
    ~XtermFromElsewhere() override { stop(other_); }
    bool start() override {
        if (!Xterm::start()) return false;
        const QString window =
            run(QStringLiteral("xdotool"), {"search", "--pid", QString::number(process.processId())})
                .split('\n', Qt::SkipEmptyParts)
                .value(0);
        if (window.isEmpty()) return false;
        // Another program of this host, alive and holding no terminal.
        other_.start(QStringLiteral("sleep"), {"600"});
        if (!other_.waitForStarted(5000)) return false;
        qint64 pid = other_.processId();
        if (lie_ == Lie::noSuchPid) {
            QProcess gone;
            gone.start(QStringLiteral("true"), {});
            gone.waitForFinished(5000);
            pid = gone.processId() > 0 ? gone.processId() : 4194000;
        }
        run(QStringLiteral("xprop"),
            {"-id", window, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", QString::number(pid)});
        if (lie_ == Lie::anotherHost)
            run(QStringLiteral("xprop"), {"-id", window, "-f", "WM_CLIENT_MACHINE", "8s", "-set",
                                          "WM_CLIENT_MACHINE", "build-server.example.org"});
        QTest::qWait(300);
        return true;
    }

  private:
    Lie lie_;
    QProcess other_;
};

// A Tk text that reports nothing over AT-SPI and exports no PRIMARY: only the copy fallback
// reads it. Ctrl+C copies; it may own the user's clipboard itself, and then copies again
// without taking it anew.
class TkText : public Program {
  public:
    explicit TkText(bool ownsClipboard) : ownsClipboard_(ownsClipboard) { namesItsWindow = false; }
    bool start() override {
        const QString wish = QStandardPaths::findExecutable(QStringLiteral("wish"));
        if (wish.isEmpty()) return false;
        const QString script =
            QStringLiteral(
                "wm geometry . 640x120+120+120\n"
                "text .t -exportselection 0 -font {{DejaVu Sans Mono} 12} -width 60 -height 3\n"
                "pack .t\n"
                ".t insert end {%1}\n"
                "focus -force .t\n"
                "update\n"
                "%2\n"
                "proc where {} {\n"
                "  set out {}\n"
                "  for {set i 0} {$i < %3} {incr i} {\n"
                "    set b [.t bbox 1.$i]\n"
                "    lappend out [expr {[winfo rootx .t] + [lindex $b 0] + [lindex $b 2] / 2}]\n"
                "    lappend out [expr {[winfo rooty .t] + [lindex $b 1] + [lindex $b 3] / 2}]\n"
                "  }\n"
                "  return $out\n"
                "}\n"
                "fileevent stdin readable {\n"
                "  gets stdin command\n"
                "  if {$command eq {where}} { puts [where] } else { puts [.t get 1.0 {end - 1c}] }\n"
                "  flush stdout\n"
                "}\n")
                .arg(kLine)
                .arg(ownsClipboard_ ? QStringLiteral("clipboard clear; clipboard append {%1}").arg(kUsersClip)
                                    : QString())
                .arg(kLine.size());
        if (!work_.isValid()) return false;
        QFile file(work_.filePath("text.tcl"));
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) return false;
        file.close();
        process.start(wish, {file.fileName()});
        if (!process.waitForStarted(10000)) return false;
        // Tk sets no _NET_WM_PID: it is up when it answers.
        QStringList numbers;
        (void)QTest::qWaitFor(
            [&] { return (numbers = ask("where").split(' ', Qt::SkipEmptyParts)).size() > 1; }, 10000);
        QTest::qWait(300);
        for (int i = 0; i + 1 < numbers.size(); i += 2)
            points_.push_back(QPoint(numbers[i].toInt(), numbers[i + 1].toInt()));
        return points_.size() == size_t(kLine.size());
    }
    std::optional<QPoint> at(int offset) override { return points_.at(size_t(offset)); }
    bool untouched() override { return ask("text").trimmed() == kLine; }

  private:
    QString ask(const QByteArray& command) {
        process.readAllStandardOutput();
        process.write(command + "\n");
        QString line;
        (void)QTest::qWaitFor(
            [&] {
                if (!process.canReadLine()) return false;
                line = QString::fromUtf8(process.readLine());
                return true;
            },
            5000);
        return line;
    }
    bool ownsClipboard_;
    QTemporaryDir work_;
    std::vector<QPoint> points_;
};

// A GTK entry, read over AT-SPI.
class Zenity : public Program {
  public:
    bool start() override {
        const QString zenity = QStandardPaths::findExecutable(QStringLiteral("zenity"));
        if (zenity.isEmpty()) return false;
        process.start(zenity, {"--entry", "--title", "Road table", "--text", "Name", "--entry-text", kLine,
                               "--width", "600"});
        if (!process.waitForStarted(10000) || !waitForActiveWindow(process)) return false;
        return QTest::qWaitFor([&] { return atspiCharacter(process.processId(), 1).has_value(); }, 20000);
    }
    std::optional<QPoint> at(int offset) override { return atspiCharacter(process.processId(), offset); }
};

// The first element of the process whose whole text is `content`, referenced, or null.
AtspiAccessible* textHolding(qint64 pid, const QString& content) {
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* found = findAccessible(app, [&](AtspiAccessible* node) {
        AtspiText* text = atspi_accessible_get_text_iface(node);
        if (!text) return false;
        gchar* chars = atspi_text_get_text(text, 0, -1, nullptr);
        const bool same = chars && QString::fromUtf8(chars) == content;
        g_free(chars);
        g_object_unref(text);
        return same;
    });
    if (app) g_object_unref(app);
    return found;
}

// A browser showing kLine as a paragraph of a local page, accessibility on, with a fresh
// profile. The document's own text holds one embedded-object character per paragraph;
// the words are in the paragraph's.
class Browser : public Program {
  public:
    enum class Kind { firefox, chromium };
    explicit Browser(Kind kind) : kind_(kind) { spacedClicks = kind == Kind::chromium; }
    bool start() override {
        const QString program = QStandardPaths::findExecutable(
            kind_ == Kind::firefox ? QStringLiteral("firefox-esr") : QStringLiteral("chromium"));
        if (program.isEmpty() || !work_.isValid()) return false;
        QFile page(work_.filePath("page.html"));
        if (!page.open(QIODevice::WriteOnly)) return false;
        page.write(QStringLiteral(
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Road table</title></head>"
                       "<body style=\"font: 20px 'DejaVu Sans'; margin: 40px\"><h1>Words</h1><p>%1</p>"
                       "<p>the last line</p></body></html>")
                       .arg(kLine)
                       .toUtf8());
        page.close();
        const QString url = QUrl::fromLocalFile(page.fileName()).toString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GNOME_ACCESSIBILITY", "1");
        env.insert("ACCESSIBILITY_ENABLED", "1");
        env.remove("QT_NO_GLIB");
        process.setProcessEnvironment(env);
        if (kind_ == Kind::firefox) {
            QDir().mkpath(work_.filePath("profile"));
            QFile prefs(work_.filePath("profile/user.js"));
            if (!prefs.open(QIODevice::WriteOnly)) return false;
            for (const char* pref : kFirefoxPrefs)
                prefs.write(QByteArray("user_pref(") + pref + ");\n");
            prefs.close();
            process.start(program, {"--new-instance", "--profile", work_.filePath("profile"), "--width",
                                    "900", "--height", "500", url});
        } else {
            process.start(program,
                          {"--no-sandbox", "--user-data-dir=" + work_.filePath("profile"), "--no-first-run",
                           "--no-default-browser-check", "--password-store=basic", "--disable-gpu",
                           "--force-renderer-accessibility", "--disable-features=Translate",
                           "--window-position=60,60", "--window-size=900,500", url});
        }
        if (!process.waitForStarted(10000)) return false;
        // Browsers come up slowly, build the page's tree after the window and lay it out later.
        (void)QTest::qWaitFor([&] { return place(); }, 60000);
        if (points_.size() != size_t(kLine.size()))
            std::fprintf(stderr, "%s placed %zu of the line's characters (%s): %s\n", qPrintable(program),
                         points_.size(), process.state() == QProcess::Running ? "running" : "ended",
                         process.readAllStandardError().right(2000).constData());
        return points_.size() == size_t(kLine.size());
    }
    std::optional<QPoint> at(int offset) override { return points_.at(size_t(offset)); }
    // The page still shows its line.
    bool untouched() override {
        AtspiAccessible* line = textHolding(process.processId(), kLine);
        if (line) g_object_unref(line);
        return line != nullptr;
    }

  private:
    // Where each character of the line is on screen, once the browser tells all of them.
    bool place() {
        points_.clear();
        AtspiAccessible* line = textHolding(process.processId(), kLine);
        if (!line) return false;
        if (AtspiText* text = atspi_accessible_get_text_iface(line)) {
            for (int i = 0; i < kLine.size(); ++i) {
                AtspiRect* r = atspi_text_get_character_extents(text, i, ATSPI_COORD_TYPE_SCREEN, nullptr);
                if (r && r->height > 0 && r->x > 0)
                    points_.push_back(QRect(r->x, r->y, std::max(r->width, 1), r->height).center());
                g_free(r);
            }
            g_object_unref(text);
        }
        g_object_unref(line);
        return points_.size() == size_t(kLine.size());
    }
    static constexpr const char* kFirefoxPrefs[] = {
        R"("browser.shell.checkDefaultBrowser", false)",
        R"("browser.startup.homepage_override.mstone", "ignore")",
        R"("startup.homepage_welcome_url", "")",
        R"("startup.homepage_welcome_url.additional", "")",
        R"("browser.aboutwelcome.enabled", false)",
        R"("datareporting.policy.dataSubmissionEnabled", false)",
        R"("datareporting.policy.dataSubmissionPolicyBypassNotification", true)",
        R"("toolkit.telemetry.reportingpolicy.firstRun", false)",
        R"("browser.tabs.warnOnClose", false)",
        R"("browser.sessionstore.resume_from_crash", false)",
        R"("app.update.auto", false)",
        R"("app.normandy.enabled", false)",
        R"("network.captive-portal-service.enabled", false)",
        R"("network.connectivity-service.enabled", false)",
        R"("extensions.getAddons.cache.enabled", false)",
        R"("browser.safebrowsing.malware.enabled", false)",
        R"("browser.safebrowsing.phishing.enabled", false)",
        R"("accessibility.force_disabled", -1)",
    };
    Kind kind_;
    QTemporaryDir work_;
    std::vector<QPoint> points_;
};

// Every row of one program uses the same running instance: browsers start slowly.
class Shared : public Program {
  public:
    using Slot = std::shared_ptr<std::unique_ptr<Program>>;
    Shared(Slot slot, std::function<std::unique_ptr<Program>()> make)
        : slot_(std::move(slot)), make_(std::move(make)) {}
    bool start() override {
        if (!*slot_) {
            auto program = make_();
            if (!program->start()) return false;
            *slot_ = std::move(program);
        }
        spacedClicks = (*slot_)->spacedClicks;
        // Its window came to the front when it started; the rows after the first click into it.
        namesItsWindow = false;
        return true;
    }
    std::optional<QPoint> at(int offset) override { return (*slot_)->at(offset); }
    bool untouched() override { return (*slot_)->untouched(); }

  private:
    Slot slot_;
    std::function<std::unique_ptr<Program>()> make_;
};

// The whole text of a process's first text field.
QString textOf(qint64 pid) {
    QString out;
    AtspiAccessible* field = firstTextField(pid);
    AtspiText* text = field ? atspi_accessible_get_text_iface(field) : nullptr;
    if (text) {
        gchar* all = atspi_text_get_text(text, 0, -1, nullptr);
        out = QString::fromUtf8(all ? all : "");
        g_free(all);
        g_object_unref(text);
    }
    if (field) g_object_unref(field);
    return out;
}

// lxterminal, a VTE terminal, runs a program that writes every byte it reads.
class Lxterminal : public Program {
  public:
    Lxterminal() { terminal = true; }
    bool start() override {
        const QString lx = QStandardPaths::findExecutable(QStringLiteral("lxterminal"));
        if (lx.isEmpty() || !work_.isValid()) return false;
        typed_ = work_.filePath("typed");
        ended_ = work_.filePath("ended");
        process.start(lx, {"--no-remote", "--geometry=60x4",
                           QStringLiteral("--command=sh -c \"printf '%1\\n'; cat > %2; echo ended > %3\"")
                               .arg(kLine, typed_, ended_)});
        if (!process.waitForStarted(10000) || !waitForActiveWindow(process)) return false;
        return QTest::qWaitFor(
            [&] { return QFile::exists(typed_) && atspiCharacter(process.processId(), 1); }, 20000);
    }
    std::optional<QPoint> at(int offset) override { return atspiCharacter(process.processId(), offset); }
    bool untouched() override { return readAll(typed_).isEmpty() && !QFile::exists(ended_); }

  private:
    QTemporaryDir work_;
    QString typed_, ended_;
};

// An editor with a file of the line open: mousepad (GTK 3) or featherpad (Qt).
class Editor : public Program {
  public:
    explicit Editor(QString program, QStringList options = {})
        : program_(std::move(program)), options_(std::move(options)) {}
    bool start() override {
        const QString exe = QStandardPaths::findExecutable(program_);
        if (exe.isEmpty() || !work_.isValid()) return false;
        QFile file(work_.filePath("line.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(kLine.toUtf8() + "\n") < 0) return false;
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", work_.filePath("config"));
        process.setProcessEnvironment(env);
        process.start(exe, options_ + QStringList{file.fileName()});
        if (!process.waitForStarted(10000) || !waitForActiveWindow(process)) return false;
        return QTest::qWaitFor([&] { return atspiCharacter(process.processId(), 1).has_value(); }, 20000);
    }
    std::optional<QPoint> at(int offset) override { return atspiCharacter(process.processId(), offset); }
    bool untouched() override { return textOf(process.processId()).trimmed() == kLine; }

  private:
    QString program_;
    QStringList options_;
    QTemporaryDir work_;
};

enum class Gesture { doubleClickWord, dragAddress, tripleClickLine, shiftArrows, hotKey, hotKeyNothing };

const char* name(Gesture g) {
    switch (g) {
    case Gesture::doubleClickWord:
        return "double click on a word";
    case Gesture::dragAddress:
        return "drag over an address";
    case Gesture::tripleClickLine:
        return "triple click on the line";
    case Gesture::shiftArrows:
        return "Shift+Right over a word";
    case Gesture::hotKey:
        return "hot key over a word";
    case Gesture::hotKeyNothing:
        return "hot key with nothing selected";
    }
    return "";
}

void clicks(Program& p, TestUser& user, QPoint at, int times) {
    if (!p.spacedClicks) {
        SelUser::click(at, times);
        return;
    }
    user.moveTo(at);
    for (int i = 0; i < times; ++i) {
        user.click();
        QTest::qWait(80);
    }
}

void play(Gesture g, Program& p, TestUser& user) {
    const int word = int(kLine.indexOf("gamma"));
    const int address = int(kLine.indexOf("ada@"));
    switch (g) {
    case Gesture::doubleClickWord:
        // Presses and releases together, as a touchpad's tap sends them.
        clicks(p, user, *p.at(word + 2), 2);
        break;
    case Gesture::dragAddress:
        // A drag that starts inside a selection (GTK selects a whole entry on focus) moves it.
        SelUser::click(*p.at(0));
        QTest::qWait(700);
        SelUser::drag(*p.at(address) - QPoint(3, 0),
                      *p.at(address + int(QStringLiteral("ada@example.com").size()) - 1) + QPoint(3, 0));
        break;
    case Gesture::tripleClickLine:
        clicks(p, user, *p.at(word), 3);
        break;
    case Gesture::shiftArrows:
        SelUser::click(*p.at(word) - QPoint(4, 0));
        QTest::qWait(300);
        for (int i = 0; i < 5; ++i)
            SelUser::key(XK_Right, true);
        break;
    case Gesture::hotKeyNothing:
        // Only the caret: GTK selected the whole entry on focus.
        SelUser::click(*p.at(0));
        QTest::qWait(700);
        break;
    case Gesture::hotKey:
        break;
    }
    if (g == Gesture::hotKey || g == Gesture::hotKeyNothing) {
        QTest::qWait(300);
        user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
    }
}

struct Case {
    const char* program;
    std::function<std::unique_ptr<Program>()> make;
    Gesture gesture;
    // The chip the bar must have; none: no bar may open.
    std::optional<QString> chip;
    // Before the gesture, a word is selected in another program (xterm's PRIMARY).
    bool otherSelection = false;
};

TEST(RealAppsRoad, EachProgramAndGestureOpensTheFittingBarAndLeavesClipboardAndProgramAlone) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    for (const char* tool : {"xterm", "xclip", "xprop", "xdotool", "wish", "zenity", "lxterminal", "mousepad",
                             "featherpad", "firefox-esr", "chromium", "urxvt"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh --test installs it)";
    const auto xterm = [] { return std::make_unique<Xterm>(); };
    // A terminal missing from every list of known ids.
    const auto scribe = [] { return std::make_unique<Xterm>(QStringList{"-class", "Scribe"}); };
    using Lie = XtermFromElsewhere::Lie;
    const auto otherHost = [] { return std::make_unique<XtermFromElsewhere>(Lie::anotherHost); };
    const auto notItsPid = [] { return std::make_unique<XtermFromElsewhere>(Lie::notItsPid); };
    const auto noSuchPid = [] { return std::make_unique<XtermFromElsewhere>(Lie::noSuchPid); };
    // Debian names urxvt rxvt-unicode.
    const auto urxvt = [] { return std::make_unique<Xterm>(QStringList{}, QStringLiteral("urxvt")); };
    const auto tk = [] { return std::make_unique<TkText>(false); };
    const auto tkOwning = [] { return std::make_unique<TkText>(true); };
    const auto zenity = [] { return std::make_unique<Zenity>(); };
    // Browsers: one instance each serves all its rows, and goes when the next program's rows begin.
    const auto firefoxSlot = std::make_shared<std::unique_ptr<Program>>();
    const auto chromiumSlot = std::make_shared<std::unique_ptr<Program>>();
    const auto firefox = [firefoxSlot] {
        return std::make_unique<Shared>(firefoxSlot,
                                        [] { return std::make_unique<Browser>(Browser::Kind::firefox); });
    };
    const auto chromium = [chromiumSlot] {
        return std::make_unique<Shared>(chromiumSlot,
                                        [] { return std::make_unique<Browser>(Browser::Kind::chromium); });
    };
    const auto lxterminal = [] { return std::make_unique<Lxterminal>(); };
    const auto mousepad = [] { return std::make_unique<Editor>(QStringLiteral("mousepad")); };
    const auto featherpad = [] {
        return std::make_unique<Editor>(QStringLiteral("featherpad"), QStringList{"-s"});
    };
    const QString define = QStringLiteral("Define"), mail = QStringLiteral("Send mail"),
                  search = QStringLiteral("Search");
    const Case cases[] = {
        {"xterm", xterm, Gesture::doubleClickWord, define},
        {"xterm", xterm, Gesture::dragAddress, mail},
        {"xterm", xterm, Gesture::tripleClickLine, search},
        {"xterm", xterm, Gesture::hotKey, define},
        {"xterm -class Scribe", scribe, Gesture::doubleClickWord, define},
        {"xterm -class Scribe", scribe, Gesture::hotKeyNothing, std::nullopt},
        {"xterm from another host", otherHost, Gesture::hotKeyNothing, std::nullopt},
        {"xterm from another host", otherHost, Gesture::doubleClickWord, define},
        {"xterm naming another pid", notItsPid, Gesture::hotKeyNothing, std::nullopt},
        {"xterm naming no live pid", noSuchPid, Gesture::hotKeyNothing, std::nullopt},
        {"urxvt", urxvt, Gesture::doubleClickWord, define},
        {"urxvt", urxvt, Gesture::dragAddress, mail},
        {"urxvt", urxvt, Gesture::hotKeyNothing, std::nullopt},
        {"Tk", tk, Gesture::doubleClickWord, define},
        {"Tk", tk, Gesture::dragAddress, mail},
        {"Tk", tk, Gesture::hotKey, define},
        {"Tk owning the clipboard", tkOwning, Gesture::doubleClickWord, define},
        {"zenity", zenity, Gesture::doubleClickWord, define},
        {"zenity", zenity, Gesture::dragAddress, mail},
        {"zenity", zenity, Gesture::shiftArrows, define},
        {"zenity", zenity, Gesture::hotKey, define},
        {"zenity", zenity, Gesture::hotKeyNothing, std::nullopt, true},
        // Browsers: the selection is read from the element that holds it, not from the document.
        {"firefox-esr", firefox, Gesture::doubleClickWord, define},
        {"firefox-esr", firefox, Gesture::dragAddress, mail},
        {"firefox-esr", firefox, Gesture::tripleClickLine, search},
        {"firefox-esr", firefox, Gesture::hotKey, define},
        {"chromium", chromium, Gesture::doubleClickWord, define},
        {"chromium", chromium, Gesture::dragAddress, mail},
        {"chromium", chromium, Gesture::tripleClickLine, search},
        {"chromium", chromium, Gesture::hotKey, define},
        // A VTE terminal and the editors of the two toolkits.
        {"lxterminal", lxterminal, Gesture::doubleClickWord, define},
        {"lxterminal", lxterminal, Gesture::dragAddress, mail},
        {"lxterminal", lxterminal, Gesture::tripleClickLine, search},
        {"lxterminal", lxterminal, Gesture::hotKey, define},
        {"mousepad", mousepad, Gesture::doubleClickWord, define},
        {"mousepad", mousepad, Gesture::dragAddress, mail},
        {"mousepad", mousepad, Gesture::tripleClickLine, search},
        {"mousepad", mousepad, Gesture::shiftArrows, define},
        {"mousepad", mousepad, Gesture::hotKey, define},
        {"featherpad", featherpad, Gesture::doubleClickWord, define},
        {"featherpad", featherpad, Gesture::dragAddress, mail},
        {"featherpad", featherpad, Gesture::tripleClickLine, search},
        {"featherpad", featherpad, Gesture::shiftArrows, define},
        {"featherpad", featherpad, Gesture::hotKey, define},
    };
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    const std::string only = qEnvironmentVariable("BRISEL_ROAD_PROGRAMS").toStdString();
    for (const Case& c : cases) {
        // BRISEL_ROAD_PROGRAMS="firefox-esr,chromium" plays only those programs' rows.
        if (!only.empty() && ("," + only + ",").find("," + std::string(c.program) + ",") == std::string::npos)
            continue;
        if (c.program != std::string("firefox-esr")) firefoxSlot->reset();
        if (c.program != std::string("chromium")) chromiumSlot->reset();
        SCOPED_TRACE(std::string(c.program) + ", " + name(c.gesture));
        std::unique_ptr<Program> other;
        if (c.otherSelection) {
            other = xterm();
            ASSERT_TRUE(other->start());
            SelUser::click(*other->at(int(kLine.indexOf("beta")) + 1), 2);
            QTest::qWait(500);
            SelUser::click(*other->at(0) + QPoint(0, 40)); // closes the bar it opened
        }
        std::unique_ptr<Program> program = c.make();
        ASSERT_TRUE(program->start()) << "the program did not come up";
        if (c.program != std::string("Tk owning the clipboard")) setUsersClipboard();
        const QString clipBefore = usersClipboard();
        ASSERT_TRUE(brisel.waitForNoBar());
        const size_t logBefore = brisel.logText().size();
        // The window manager may leave no window active for a moment after the last close.
        if (program->namesItsWindow) {
            ASSERT_TRUE(waitForActiveWindow(program->process)) << "the program's window is not in front";
        }
        if (c.gesture == Gesture::hotKey) {
            // The word's own bar is closed with Escape, which leaves the selection.
            play(Gesture::doubleClickWord, *program, user);
            ASSERT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText().substr(logBefore);
            QTest::qWait(300);
            user.tap(XK_Escape);
            ASSERT_TRUE(brisel.waitForNoBar());
            QTest::qWait(1200); // the copy fallback's borrow is over
        }
        play(c.gesture, *program, user);
        if (c.chip) {
            const QElapsedTimer sinceGesture = SelUser::sinceLastInput();
            const std::vector<QRect> bars = brisel.waitForBar();
            ASSERT_EQ(bars.size(), 1u) << brisel.logText().substr(logBefore);
            // For bench/real_apps_road.sh: the gesture's last event to the bar mapped.
            RecordProperty(QStringLiteral("ms.%1.%2")
                               .arg(QString::fromLatin1(c.program).replace(' ', '_'))
                               .arg(int(c.gesture))
                               .toStdString(),
                           int(sinceGesture.elapsed()));
            QStringList chips;
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return (chips = buttonNames(brisel.pid())).contains(*c.chip); }, 10000))
                << chips.join(", ").toStdString() << "\n"
                << brisel.logText().substr(logBefore);
        } else {
            QTest::qWait(1500);
            EXPECT_TRUE(brisel.panels().empty()) << brisel.logText().substr(logBefore);
        }
        // Once any borrow is over, the user's clipboard is back as it was.
        QTest::qWait(1200);
        EXPECT_EQ(usersClipboard().toStdString(), clipBefore.toStdString());
        EXPECT_TRUE(program->untouched()) << "the program got keys from us";
        if (other) {
            EXPECT_TRUE(other->untouched());
        }
        const QString shot = qEnvironmentVariable("BRISEL_SHOT");
        if (!shot.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral("%1-%2-%3.png")
                    .arg(shot, QString::fromLatin1(c.program).replace(' ', '_'))
                    .arg(int(c.gesture)));
        // A click on the bare desktop closes the bar.
        SelUser::click(QPoint(5, 700));
        ASSERT_TRUE(brisel.waitForNoBar());
    }
}

// An editor stopped behind xterm (as a hung program is) leaves the roads in xterm as they
// were with the editor running: each gesture opens its bar. For bench/real_apps_road.sh, the
// time from each gesture's last event to its bar, with the editor running and stopped.
TEST(RealAppsRoad, AnEditorStoppedBehindXtermLeavesEveryRoadInXtermOpen) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    for (const char* tool : {"xterm", "mousepad"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh --test installs it)";
    const int rounds = std::max(1, qEnvironmentVariableIntValue("BRISEL_ROAD_ROUNDS"));
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    Editor editor(QStringLiteral("mousepad"));
    ASSERT_TRUE(editor.start());
    Xterm xterm;
    ASSERT_TRUE(xterm.start());
    const auto timed = [&](const char* what, const std::function<void()>& gesture) {
        SCOPED_TRACE(what);
        const size_t logBefore = brisel.logText().size();
        gesture();
        const QElapsedTimer sinceGesture = SelUser::sinceLastInput();
        const std::vector<QRect> bars = brisel.waitForBar();
        EXPECT_EQ(bars.size(), 1u) << brisel.logText().substr(logBefore);
        return sinceGesture.elapsed();
    };
    for (const bool stopped : {false, true}) {
        if (stopped) ::kill(pid_t(editor.process.processId()), SIGSTOP);
        const char* state = stopped ? "editor_stopped" : "editor_running";
        SCOPED_TRACE(state);
        for (int round = 0; round < rounds; ++round) {
            const auto record = [&](Gesture g, qint64 ms) {
                RecordProperty(QStringLiteral("ms.%1.%2.%3").arg(state).arg(int(g)).arg(round).toStdString(),
                               int(ms));
            };
            record(Gesture::doubleClickWord,
                   timed("double click", [&] { play(Gesture::doubleClickWord, xterm, user); }));
            user.tap(XK_Escape);
            ASSERT_TRUE(brisel.waitForNoBar());
            QTest::qWait(1200); // the copy fallback's borrow is over
            record(Gesture::hotKey, timed("hot key", [&] { play(Gesture::hotKey, xterm, user); }));
            user.tap(XK_Escape);
            ASSERT_TRUE(brisel.waitForNoBar());
            for (const Gesture g : {Gesture::dragAddress, Gesture::tripleClickLine}) {
                record(g, timed(name(g), [&] { play(g, xterm, user); }));
                SelUser::click(QPoint(5, 700));
                ASSERT_TRUE(brisel.waitForNoBar());
            }
        }
    }
    ::kill(pid_t(editor.process.processId()), SIGCONT);
    EXPECT_TRUE(xterm.untouched()) << "the program got keys from us";
}

// xterm binds no key to paste the clipboard: a clip pasted from the bar and a snippet's text
// both reach its program whole, and PRIMARY is afterwards what it was.
TEST(RealAppsRoad, AClipAndASnippetPastedIntoXtermArriveWholeAndPrimaryIsGivenBack) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    for (const char* tool : {"xterm", "xclip"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh --test installs it)";
    const QString clip = QStringLiteral("a clip from the history, ünïcode too");
    const QString snippet = QStringLiteral("Kind regards, Ada");
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(BRISEL_EXE, [&](SettingsStore& store) {
        store.setData(QStringLiteral("snippets"), QByteArray::fromStdString(Snippet::encodeList(
                                                      {Snippet(";sig", snippet.toStdString())})));
    })) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    Xterm xterm;
    ASSERT_TRUE(xterm.start());
    // Copied in another program, so the history keeps it.
    run(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}, clip.toUtf8());
    QTest::qWait(1000);

    const int word = int(kLine.indexOf("gamma"));
    SelUser::click(*xterm.at(word + 2), 2);
    ASSERT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
    ASSERT_EQ(primarySelection(), QStringLiteral("gamma"));
    ASSERT_TRUE(pressOverAtspi(brisel.pid(), "More"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressOverAtspi(brisel.pid(), "Clipboard"); }, 10000))
        << buttonNames(brisel.pid()).join(", ").toStdString();
    // The search field has the keys: Return pastes the first clip.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return showsNode(brisel.pid(), QStringLiteral("Search the clipboard…")); }, 10000));
    QTest::qWait(500);
    user.tap(XK_Return);
    ASSERT_TRUE(brisel.waitForNoBar());
    QTest::qWait(1500); // the paste and the selections given back
    user.tap(XK_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return xterm.typed() == clip + "\n"; }, 5000))
        << xterm.typed().toStdString() << "\n"
        << brisel.logText();
    EXPECT_EQ(primarySelection(), QStringLiteral("gamma"));
    EXPECT_EQ(usersClipboard(), clip);

    for (const unsigned long key : {XK_x, XK_semicolon, XK_s, XK_i, XK_g}) {
        user.tap(key);
        QTest::qWait(15);
    }
    QTest::qWait(1500);
    user.tap(XK_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return xterm.typed() == clip + "\nx" + snippet + "\n"; }, 5000))
        << xterm.typed().toStdString() << "\n"
        << brisel.logText();
    EXPECT_EQ(primarySelection(), QStringLiteral("gamma"));
    EXPECT_EQ(usersClipboard(), clip);
}

// Whether a client owns the named selection now.
bool owned(const char* selection) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const bool has = XGetSelectionOwner(d, XInternAtom(d, selection, False)) != None;
    XCloseDisplay(d);
    return has;
}

// After a copy fallback Brisel serves the user's clipboard itself (its owner, xclip, went
// when the borrow took it). Quitting hands it to the session's clipboard manager (Xfce's
// xfsettingsd here), so the user's text outlives Brisel.
TEST(RealAppsRoad, QuittingHandsTheClipboardToTheClipboardManager) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    for (const char* tool : {"xclip", "wish", "xfsettingsd", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh --test installs it)";
    if (owned("CLIPBOARD_MANAGER")) GTEST_SKIP() << "another clipboard manager runs on this desktop";
    const bool hadResources = run(QStringLiteral("xprop"), {"-root", "RESOURCE_MANAGER"}).contains('=');
    QTemporaryDir settings;
    QProcess manager;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", settings.path());
    manager.setProcessEnvironment(env);
    manager.start(QStandardPaths::findExecutable(QStringLiteral("xfsettingsd")), {"--disable-wm-check"});
    ASSERT_TRUE(manager.waitForStarted(10000));
    const auto cleanUp = qScopeGuard([&] {
        stop(manager);
        // What it set on the root for the session's programs goes with it.
        for (const char* property : {"XKLAVIER_ALLOW_SECONDARY", "GDK_VISUALS"})
            run(QStringLiteral("xprop"), {"-root", "-remove", property});
        if (!hadResources) run(QStringLiteral("xprop"), {"-root", "-remove", "RESOURCE_MANAGER"});
    });
    ASSERT_TRUE(QTest::qWaitFor([] { return owned("CLIPBOARD_MANAGER"); }, 20000))
        << "xfsettingsd took no CLIPBOARD_MANAGER";

    auto brisel = std::make_unique<BriselProcess>();
    ASSERT_TRUE(brisel->start(briselUnderTest())) << brisel->logText();
    TkText tk(false);
    ASSERT_TRUE(tk.start());
    setUsersClipboard();
    // Tk tells nothing but to a copy: the fallback borrows the clipboard and gives it back.
    SelUser::click(*tk.at(int(kLine.indexOf("gamma")) + 2), 2);
    ASSERT_EQ(brisel->waitForBar().size(), 1u) << brisel->logText();
    QTest::qWait(1500);
    ASSERT_EQ(usersClipboard(), kUsersClip);
    SelUser::click(QPoint(5, 700));
    ASSERT_TRUE(brisel->waitForNoBar());
    ::kill(pid_t(brisel->pid()), SIGTERM);
    ASSERT_TRUE(brisel->process.waitForFinished(30000));
    const std::string log = brisel->logText();
    brisel.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return usersClipboard() == kUsersClip; }, 5000))
        << "the clipboard after the quit: \"" << usersClipboard().toStdString() << "\"\n"
        << log;
}

// With the session's accessibility switched off, applications tell nothing: the start says
// so and asks the user with a notification's button; the switch stays off until a person
// presses it, and the poll notices when it comes on.
TEST(RealAppsRoad, AccessibilitySwitchedOffIsAskedForAndOnlyThePressTurnsItOn) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const std::optional<bool> before = accessibilityBusEnabled();
    if (!before) GTEST_SKIP() << "no accessibility bus";
    NotificationServer server(true);
    if (!server.start()) GTEST_SKIP() << "another notification server owns the name";
    setAccessibilityBusEnabled(false);
    const auto restore = qScopeGuard([&] { setAccessibilityBusEnabled(*before); });
    BriselProcess brisel;
    brisel.startedLine = "Brisel: started, Accessibility off";
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    const NotificationServer::Shown* asked = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& s : server.shown)
                if (s.summary == "Brisel needs accessibility turned on" && s.actions.contains("Turn On"))
                    asked = &s;
            return asked != nullptr;
        },
        10000))
        << brisel.logText();
    const uint id = asked->id;
    const QString key = asked->actions[0];
    // Nobody pressed anything: the switch is as the user left it.
    QTest::qWait(2000);
    EXPECT_EQ(accessibilityBusEnabled(), false) << brisel.logText();
    EXPECT_FALSE(brisel.logText().find("Accessibility turned on") != std::string::npos);
    server.press(id, key);
    EXPECT_TRUE(brisel.waitForLog("Brisel: Accessibility turned on", 10000)) << brisel.logText();
    EXPECT_EQ(accessibilityBusEnabled(), true);
}

} // namespace
