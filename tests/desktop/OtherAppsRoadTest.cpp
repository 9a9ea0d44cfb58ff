// The main road in applications of the distribution rather than our own test window: Debian's
// xterm, which has no accessibility and keeps its selection in PRIMARY only, and a GTK
// program, whose text is read over AT-SPI.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <optional>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "SelTestWindow.h"
#include "desktop/KeyMap.h"
#include "desktop/x11/X11Workspace.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The terminal's size in cells, and its inner border in pixels.
constexpr int columns = 60, rows = 8, border = 2;

TEST(OtherAppsRoad, AnXtermSelectionOpensTheBarFromPrimaryAndNoKeyReachesTheTerminal) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xterm.isEmpty()) GTEST_SKIP() << "xterm is not installed (scripts/deps.sh --test installs it)";
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(BRISEL_EXE)) << brisel.logText();

    // A program in the terminal that writes every byte it reads, and says when it ends (the
    // terminal copy chord Ctrl+Shift+C is Ctrl+C to xterm: it would interrupt cat).
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString typed = work.filePath("typed"), ended = work.filePath("ended");
    QProcess terminal;
    terminal.start(xterm,
                   {"-geometry", QStringLiteral("%1x%2+150+150").arg(columns).arg(rows), "-fa",
                    "DejaVu Sans Mono", "-fs", "12", "-b", QString::number(border), "-e", "sh", "-c",
                    "printf 'alpha beta gamma\\n'; cat > \"$1\"; echo ended > \"$2\"", "sh", typed, ended});
    ASSERT_TRUE(terminal.waitForStarted(10000));
    const std::optional<QRect> frame = waitForActiveWindow(terminal);
    ASSERT_TRUE(frame) << "the xterm window did not come up active";
    // Its text is not offered to anyone else: the copy fallback must never be the way in.
    {
        X11Workspace workspace;
        const auto front = workspace.frontApplication();
        ASSERT_TRUE(front);
        EXPECT_TRUE(KeyMap::isTerminal(front->id.toStdString())) << front->id.toStdString();
    }
    const int cell = (frame->width() - 2 * border) / columns, line = (frame->height() - 2 * border) / rows;
    const QPoint first = frame->topLeft() + QPoint(border + cell / 2, border + line / 2);
    // Let xterm draw its first line before the drag over it.
    (void)QTest::qWaitFor([&] { return QFile::exists(typed); }, 10000);

    SelUser::drag(first, first + QPoint(cell * 10, 0)); // "alpha beta"
    const std::vector<QRect> bars = brisel.waitForBar();
    ASSERT_EQ(bars.size(), 1u) << brisel.logText();
    EXPECT_LT(std::abs(bars.front().center().y() - first.y()), 150) << bars.front().y() << " " << first.y();
    const QStringList chips = buttonNames(brisel.pid());
    EXPECT_TRUE(chips.contains("Search")) << chips.join(", ").toStdString();
    EXPECT_FALSE(chips.contains("Define")) << "two words are text, not a word";
    const QByteArray shot = qgetenv("BRISEL_SHOT");
    if (!shot.isEmpty())
        QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(shot) + "-xterm.png"});

    // A plain click in the terminal closes the bar; then the user types a line. Whatever
    // Brisel had sent to the terminal would be read by cat before it, or would have ended it.
    SelUser::click(first + QPoint(0, line * 3));
    ASSERT_TRUE(brisel.waitForNoBar()) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    user.tap(XK_z);
    user.tap(XK_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(typed) == "z\n" || QFile::exists(ended); }, 20000));
    EXPECT_EQ(readAll(typed).toStdString(), "z\n");
    EXPECT_FALSE(QFile::exists(ended)) << "the program in the terminal was interrupted";
    stop(terminal);
}

// Tk reports nothing over AT-SPI and, with -exportselection 0, keeps its selection out of
// PRIMARY: the hot key reaches it by the copy fallback only, which must take no more than
// the other roads do.
TEST(OtherAppsRoad, TheHotKeysCopyOfASelectionPastTheBoundOpensNoBar) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const QString wish = QStandardPaths::findExecutable(QStringLiteral("wish"));
    if (wish.isEmpty()) GTEST_SKIP() << "wish is not installed (scripts/deps.sh --test installs it)";
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // 1.6 million characters in 20,000 lines; a command on standard input selects a few
    // words or all of it, and each copy says so.
    QFile script(work.filePath("long.tcl"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("wm geometry . 640x200+150+150\n"
                 "text .t -exportselection 0 -width 60 -height 8\n"
                 "pack .t\n"
                 "set line [string repeat {word } 16]\n"
                 "for {set i 0} {$i < 20000} {incr i} { .t insert end \"$line\\n\" }\n"
                 "bind .t <<Copy>> {+puts copied; flush stdout}\n"
                 "focus -force .t\n"
                 "fileevent stdin readable {\n"
                 "  gets stdin command\n"
                 "  .t tag remove sel 1.0 end\n"
                 "  if {$command eq {all}} { .t tag add sel 1.0 end } else { .t tag add sel 1.0 1.14 }\n"
                 "  puts selected; flush stdout\n"
                 "}\n");
    script.close();
    QProcess tk;
    tk.start(wish, {script.fileName()});
    ASSERT_TRUE(tk.waitForStarted(10000));
    // Tk names no process on its window: it is up when its window is active; a click gives
    // the text the focus.
    ASSERT_TRUE(QTest::qWaitFor([] { return X11Workspace().frontWindowFrame().has_value(); }, 10000));
    QTest::qWait(500);
    SelUser::click(QPoint(150 + 320, 150 + 100));
    QTest::qWait(300);
    const auto said = [&](const QByteArray& word) {
        return QTest::qWaitFor(
            [&] {
                while (tk.canReadLine())
                    if (tk.readLine().trimmed() == word) return true;
                return false;
            },
            10000);
    };
    TestUser user;
    ASSERT_TRUE(user.ok());
    const auto ask = [&](const QByteArray& what) {
        tk.write(what + "\n");
        ASSERT_TRUE(said("selected"));
        user.tap(XK_m, {XK_Control_L, XK_Alt_L, XK_Super_L});
        ASSERT_TRUE(said("copied")) << brisel.logText();
    };
    // A few words: the road works here.
    ask("few");
    ASSERT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
    user.tap(XK_Escape);
    ASSERT_TRUE(brisel.waitForNoBar()) << brisel.logText();
    // All of it: read as none, as AT-SPI and PRIMARY read it.
    ask("all");
    QTest::qWait(3000);
    EXPECT_TRUE(brisel.panels().empty()) << "the bar opened on a selection past the bound";
    stop(tk);
}

TEST(OtherAppsRoad, ADoubleClickOnAWordInAGtkEntryOpensTheBarWithTheWordsChips) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const QString zenity = QStandardPaths::findExecutable(QStringLiteral("zenity"));
    if (zenity.isEmpty()) GTEST_SKIP() << "zenity is not installed (scripts/deps.sh --test installs it)";
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(BRISEL_EXE)) << brisel.logText();

    const QString text = QStringLiteral("good morning everyone");
    QProcess dialog;
    dialog.start(zenity, {"--entry", "--title", "Road test", "--text", "Name", "--entry-text", text});
    ASSERT_TRUE(dialog.waitForStarted(10000));
    ASSERT_TRUE(waitForActiveWindow(dialog)) << "the zenity window did not come up active";
    const int offset = int(text.indexOf("morning")) + 3;
    std::optional<QRect> character;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (character = characterOnScreen(dialog.processId(), offset)).has_value(); }, 20000))
        << "zenity's entry is not on the accessibility bus";
    // GTK selected the whole entry when it took the focus; the double click selects one word.
    SelUser::click(character->center(), 2);
    const std::vector<QRect> bars = brisel.waitForBar();
    ASSERT_EQ(bars.size(), 1u) << brisel.logText();
    EXPECT_LT(std::abs(bars.front().center().y() - character->center().y()), 150);
    QStringList chips;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (chips = buttonNames(brisel.pid())).contains("Define"); }, 10000))
        << chips.join(", ").toStdString() << "\n"
        << brisel.logText();
    const QStringList word = {"Define", "Cut", "Copy", "Paste", "Search"};
    EXPECT_EQ(chips.mid(0, word.size()), word) << chips.join(", ").toStdString();
    const QByteArray shot = qgetenv("BRISEL_SHOT");
    if (!shot.isEmpty())
        QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(shot) + "-gtk.png"});
    stop(dialog);
}

} // namespace
