// Reading another application's selection through AT-SPI and the primary selection, with
// the user's gestures played through XTest.
#include "SelTestWindow.h"
#include "desktop/BusBounds.h"
#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/X11Ewmh.h"
#include "desktop/x11/X11Selections.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include "DesktopSupport.h"
#include "DesktopTestWindow.h"

#include <functional>

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>
#include <signal.h>

namespace {

// A program of Debian's, started for one test and ended with it; a stopped one goes on first.
class Program {
  public:
    ~Program() {
        if (process.state() != QProcess::NotRunning) ::kill(pid_t(process.processId()), SIGCONT);
        stop(process);
    }
    // Starts it on a file holding `content`, none when it is not installed.
    bool start(const QString& tool, const QStringList& options, const QByteArray& content,
               const QString& fileName = QStringLiteral("text.txt")) {
        const QString exe = QStandardPaths::findExecutable(tool);
        if (exe.isEmpty() || !work.isValid()) return false;
        file = work.filePath(fileName);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) return false;
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", work.filePath("config"));
        env.remove("QT_NO_GLIB");
        process.setProcessEnvironment(env);
        process.start(exe, QStringList(options).replaceInStrings("%work", work.path()) << file);
        return process.waitForStarted(10000);
    }
    // Its window's frame once the window is in front, after a moment for its accessible
    // tree and focus events. (AT-SPI is not asked here: in a test program the reads' thread
    // is the one that may call it.)
    std::optional<QRect> inFront() {
        const std::optional<QRect> frame = waitForActiveWindow(process);
        if (frame) QTest::qWait(2000);
        return frame;
    }
    qint64 pid() const { return process.processId(); }

    QProcess process;
    QTemporaryDir work;
    QString file;
};

class Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        bus.follow();
        accessibility = std::make_unique<AtspiAccessibility>(bus);
        if (!accessibility->busAvailable()) GTEST_SKIP() << "no accessibility bus";
        ASSERT_TRUE(app.start()) << "the test window did not come up focused";
    }

    std::optional<QString> text(PrimaryUse primary = {}) {
        return QCoro::waitFor(accessibility->selectedText(primary));
    }
    // AT-SPI's events arrive a moment after the gesture.
    std::optional<QString> textOnceSettled(const QString& expected) {
        std::optional<QString> t;
        (void)QTest::qWaitFor([&] { return (t = text()) == expected; });
        return t;
    }

    DBusAccessibilityBus bus;
    std::unique_ptr<AtspiAccessibility> accessibility;
    SelTestWindow app;
};

TEST_F(Selection, ReadsWhatTheUserSelectedByDragDoubleClickAndShiftArrows) {
    const QPoint start = app.textStart;
    // A drag over the first word and a bit.
    SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth, 0));
    auto dragged = textOnceSettled("alpha");
    EXPECT_EQ(dragged, QString("alpha"));
    // Read once the worker made it: no reply past what the bar can use is taken whole.
    EXPECT_EQ(dbus_connection_get_max_message_size(atspi_get_a11y_bus()),
              BusBounds::kMostAccessibilityMessage);

    SelUser::click(start + QPoint(app.firstWordWidth + 30, 0), 2);
    EXPECT_EQ(textOnceSettled("beta"), QString("beta"));

    SelUser::key(XK_Home);
    for (int i = 0; i < 3; ++i)
        SelUser::key(XK_Right, true);
    EXPECT_EQ(textOnceSettled("alp"), QString("alp"));

    auto bounds = QCoro::waitFor(accessibility->selectionBounds());
    ASSERT_TRUE(bounds);
    EXPECT_GT(bounds->width(), 0);
    EXPECT_TRUE(app.line.adjusted(-2, -2, 2, 2).contains(*bounds)) << "bounds in screen coordinates";

    // A caret alone is no selection and has no bounds.
    SelUser::key(XK_End);
    (void)QTest::qWaitFor([&] { return !text(); });
    EXPECT_EQ(text(), std::nullopt);
}

TEST_F(Selection, NamesTheRoleUnderAPoint) {
    struct Case {
        const char* name;
        QPoint at;
        std::optional<QString> expected;
        bool nonText;
    };
    const Case cases[] = {
        {"button", app.button.center(), QString("AXButton"), true},
        {"scroll bar", app.scrollBar.center(), QString("AXScrollBar"), true},
        {"line field", app.line.center(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto role = QCoro::waitFor(accessibility->role(c.at));
        ASSERT_TRUE(role);
        if (c.expected) {
            EXPECT_EQ(role, c.expected);
        }
        EXPECT_EQ(Accessibility::nonTextRoles().count(*role) == 1, c.nonText) << role->toStdString();
    }
}

TEST_F(Selection, ThePrimarySelectionCountsWhenTakenSinceThePressOrOwnedByTheFrontWindow) {
    ASSERT_EQ(text(), std::nullopt) << "nothing selected in the field";
    X11SelectionWatch watch;
    const auto before = watch.primaryTaken();
    ASSERT_EQ(app.ask("primary from elsewhere"), "primaried");
    std::optional<X11SelectionWatch::Taken> taken;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        taken = watch.primaryTaken();
        return taken && (!before || taken->time != before->time);
    }));
    // The server's times decide, not when the notice arrived: a press at the moment of the
    // change counts, one a millisecond later does not.
    EXPECT_EQ(text(PrimaryUse::takenSince(taken->time)), QString("from elsewhere"));
    EXPECT_EQ(text(PrimaryUse::takenSince(taken->time - 5000)), QString("from elsewhere"));
    EXPECT_EQ(text(PrimaryUse::takenSince(taken->time + 1)), std::nullopt)
        << "an old primary selection is stale";
    EXPECT_EQ(text(), std::nullopt);
    // The test window is in front and owns it.
    EXPECT_EQ(text(PrimaryUse::ownedByFront()), QString("from elsewhere"));

    // Another client's (ours) is not the front window's, however recent.
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"), QClipboard::Selection);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto now = watch.primaryTaken();
        return now && now->time != taken->time;
    }));
    EXPECT_EQ(text(PrimaryUse::ownedByFront()), std::nullopt);
}

// Of a primary selection of megabytes only what the bar can use is read, from its beginning.
TEST_F(Selection, APrimarySelectionPastWhatTheBarCanUseIsNone) {
    ASSERT_EQ(text(), std::nullopt) << "nothing selected in the field";
    X11SelectionWatch watch;
    struct Case {
        const char* name;
        qsizetype chars;
        bool read;
    };
    // Three bytes a character: the last case is past the byte bound as well.
    const Case cases[] = {
        {"at the bound", AtspiAccessibility::mostSelectedChars, true},
        {"one past", AtspiAccessibility::mostSelectedChars + 1, false},
        {"half as much again", AtspiAccessibility::mostSelectedChars * 3 / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = watch.primaryTaken();
        const QString offered(c.chars, QChar(0x20AC));
        QGuiApplication::clipboard()->setText(offered, QClipboard::Selection);
        std::optional<X11SelectionWatch::Taken> taken;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            taken = watch.primaryTaken();
            return taken && (!before || taken->time != before->time);
        }));
        std::optional<QString> selected;
        (void)QTest::qWaitFor(
            [&] { return (selected = text(PrimaryUse::takenSince(taken->time))).has_value(); },
            c.read ? 5000 : 1000);
        // A cut text would be replaced whole by an edit of its start.
        const qsizetype got = selected ? selected->size() : -1;
        if (c.read)
            EXPECT_TRUE(selected && *selected == offered) << got << " characters";
        else
            EXPECT_FALSE(selected) << got << " characters";
    }
}

TEST_F(Selection, GivesUpOnAnApplicationThatDoesNotAnswerAndAsksItAgainOnceItSendsAnEvent) {
    SelUser::drag(app.textStart - QPoint(2, 0), app.textStart + QPoint(app.firstWordWidth, 0));
    ASSERT_EQ(textOnceSettled("alpha"), QString("alpha"));
    ::kill(pid_t(app.pid()), SIGSTOP);
    QElapsedTimer t;
    struct Case {
        const char* name;
        std::function<bool()> read; // true when the read gave an answer
        // A few 250 ms time-outs; without them D-Bus waits 0.8 s per call, or 25 s.
        int limitMs;
    };
    const Case cases[] = {
        {"text", [&] { return text().has_value(); }, 1200},
        {"bounds", [&] { return QCoro::waitFor(accessibility->selectionBounds()).has_value(); }, 700},
        {"role", [&] { return QCoro::waitFor(accessibility->role(app.line.center())).has_value(); }, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.start();
        EXPECT_FALSE(c.read());
        EXPECT_LT(t.elapsed(), c.limitMs);
    }
    // Once a call to it has run out, it is not asked again: no read waits for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " again");
        t.start();
        EXPECT_FALSE(c.read());
        EXPECT_LT(t.elapsed(), AtspiAccessibility::callTimeout.count() / 2);
    }
    ::kill(pid_t(app.pid()), SIGCONT);
    // A new selection's event says it answers again.
    SelUser::click(app.textStart + QPoint(app.firstWordWidth + 30, 0), 2);
    EXPECT_EQ(textOnceSettled("beta"), QString("beta"));
}

// With an editor stopped behind it, reads of the front window never wait for the editor,
// even though it had the focus when it stopped: neither in a window that tells AT-SPI its
// text nor in xterm, which tells nothing.
TEST_F(Selection, AStoppedApplicationBehindTheFrontOneCostsItsReadsNothing) {
    Program editor;
    if (!editor.start(QStringLiteral("mousepad"), {}, "behind the test window\n"))
        GTEST_SKIP() << "mousepad is not installed (scripts/deps.sh --test installs it)";
    ASSERT_TRUE(editor.inFront().has_value());
    ::kill(pid_t(editor.pid()), SIGSTOP);
    SelUser::click(app.line.center());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto front = accessibility->frontWindowFrame();
        return front && front->contains(app.window);
    }));
    SelUser::drag(app.textStart - QPoint(2, 0), app.textStart + QPoint(app.firstWordWidth, 0));
    ASSERT_EQ(textOnceSettled("alpha"), QString("alpha"));
    struct Case {
        const char* name;
        std::function<bool()> read; // true when the read gave what the front window holds
    };
    // Each read twice: the first is as quick as the second.
    const auto readQuickly = [](std::initializer_list<Case> cases) {
        QElapsedTimer t;
        for (int round = 0; round < 2; ++round)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (round ? " again" : ""));
                t.start();
                EXPECT_TRUE(c.read());
                EXPECT_LT(t.elapsed(), AtspiAccessibility::callTimeout.count())
                    << "waited for the stopped editor";
            }
    };
    readQuickly({
        {"text", [&] { return text() == QString("alpha"); }},
        {"bounds", [&] { return QCoro::waitFor(accessibility->selectionBounds()).has_value(); }},
        {"role", [&] { return QCoro::waitFor(accessibility->role(app.line.center())).has_value(); }},
    });

    Program terminal;
    if (!terminal.start(QStringLiteral("xterm"), {"-geometry", "60x4+100+100", "-hold", "-e", "cat"}, {}))
        GTEST_SKIP() << "xterm is not installed (scripts/deps.sh --test installs it)";
    const std::optional<QRect> frame = waitForActiveWindow(terminal.process);
    ASSERT_TRUE(frame);
    readQuickly({
        {"text in xterm", [&] { return !text(); }},
        {"bounds in xterm", [&] { return !QCoro::waitFor(accessibility->selectionBounds()); }},
        {"role in xterm", [&] { return !QCoro::waitFor(accessibility->role(frame->center())); }},
    });
}

// GTK's notebook tells no element at a point of its page: the role under the pointer over
// an editor's blank lines is still its text's.
TEST_F(Selection, NamesTheTextUnderAPointInsideANotebook) {
    Program editor;
    if (!editor.start(QStringLiteral("mousepad"), {}, "first line\n\n\n\n\nlast line\n"))
        GTEST_SKIP() << "mousepad is not installed (scripts/deps.sh --test installs it)";
    const std::optional<QRect> frame = editor.inFront();
    ASSERT_TRUE(frame);
    struct Case {
        const char* name;
        QPoint at;
    };
    // Below the menus and the tool bar, the page holds the text.
    const Case cases[] = {
        {"on the blank lines", QPoint(frame->center().x(), frame->top() + frame->height() / 3)},
        {"at the blank lines' start", QPoint(frame->left() + 60, frame->top() + frame->height() / 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Until the editor has joined the accessibility bus nothing is told.
        std::optional<QString> role;
        (void)QTest::qWaitFor([&] { return (role = QCoro::waitFor(accessibility->role(c.at))).has_value(); },
                              20000);
        // After earlier tests, this process's AT-SPI may not hear of a program started later.
        if (!role) GTEST_SKIP() << "the editor never showed to this process's AT-SPI";
        EXPECT_EQ(role, QString("AXTextArea"));
    }
}

// LibreOffice Writer says its document's frame has the focus as well as the paragraph that
// holds the caret: a selection by the keyboard is read from the paragraph.
TEST_F(Selection, ReadsAKeyboardSelectionInLibreOfficeWriter) {
    Program writer;
    // A flat document opens without an import dialog; the profile is the test's own, without
    // the first start's tip.
    const QByteArray document =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" )"
        R"(office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>)"
        R"(<text:p>Write something here</text:p></office:text></office:body></office:document>)";
    if (!QDir().mkpath(writer.work.filePath("lo/user"))) FAIL();
    QFile settings(writer.work.filePath("lo/user/registrymodifications.xcu"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                   R"(<oor:items xmlns:oor="http://openoffice.org/2001/registry" )"
                   R"(xmlns:xs="http://www.w3.org/2001/XMLSchema">)"
                   R"(<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" )"
                   R"(oor:op="fuse"><value>false</value></prop></item></oor:items>)");
    settings.close();
    if (!writer.start(QStringLiteral("soffice"),
                      {"-env:UserInstallation=file://%work/lo", "--norestore", "--nologo", "--writer"},
                      document, QStringLiteral("words.fodt")))
        GTEST_SKIP() << "LibreOffice Writer is not installed (scripts/deps.sh --test installs it)";
    // soffice starts another process that shows the window; its document comes up slowly,
    // and the focus may go back to the test window meanwhile.
    const auto connection = X11Ewmh::Connection::open();
    ASSERT_TRUE(connection);
    const auto writerInFront = [&] {
        const auto front = accessibility->frontWindow();
        return front && X11Ewmh::describe(*connection, uint32_t(*front))
                            .wmClass.contains("libreoffice", Qt::CaseInsensitive);
    };
    ASSERT_TRUE(QTest::qWaitFor(writerInFront, 90000)) << "Writer's window did not come to the front";
    QTest::qWait(3000);
    QString selected;
    // The caret starts at the document's beginning; Writer may still be busy at the first presses.
    for (int attempt = 0; attempt < 6 && selected != QString("Write"); ++attempt) {
        // Its document window may come after another one of its own, and the focus meanwhile
        // goes back to the window before: the user clicks Writer's window in the task bar.
        if (!writerInFront())
            QProcess::execute(QStringLiteral("xdotool"),
                              {"search", "--onlyvisible", "--class", "libreoffice", "windowactivate"});
        if (!QTest::qWaitFor(writerInFront, 20000)) GTEST_SKIP() << "Writer's window did not stay in front";
        SelUser::key(XK_Home);
        for (int i = 0; i < 5; ++i)
            SelUser::key(XK_Right, true);
        (void)QTest::qWaitFor([&] { return (selected = text().value_or(QString())) == QString("Write"); },
                              10000);
    }
    EXPECT_EQ(selected, QString("Write"));
    // A call Writer let run out (a loaded machine) is not repeated until Writer tells of a
    // change: the selection is changed and changed back, as a user would.
    bool bounded = false;
    for (int attempt = 0; attempt < 4 && !bounded; ++attempt) {
        bounded = QCoro::waitFor(accessibility->selectionBounds()).has_value();
        if (bounded) break;
        SelUser::key(XK_Left, true);
        SelUser::key(XK_Right, true);
        QTest::qWait(500);
    }
    EXPECT_TRUE(bounded);
}

// A selection of megabytes is read up to what the bar can use, from its beginning.
TEST_F(Selection, ASelectionPastWhatTheBarCanUseIsNoneAndNeverReadWhole) {
    QByteArray content;
    for (int line = 0; content.size() < 4 * AtspiAccessibility::mostSelectedChars; ++line)
        content += QByteArray::number(line).rightJustified(7, '0') + " alpha beta gamma delta epsilon\n";
    Program viewer;
    if (!viewer.start(QStringLiteral("zenity"),
                      {"--text-info", "--width", "600", "--height", "400", "--filename"}, content))
        GTEST_SKIP() << "zenity is not installed (scripts/deps.sh --test installs it)";
    const std::optional<QRect> frame = viewer.inFront();
    ASSERT_TRUE(frame);
    SelUser::click(frame->center());
    QTest::qWait(300);
    TestUser user;
    ASSERT_TRUE(user.ok());
    // The view may still be taking in the file: all of it is selected again while a read
    // gives a text, until two reads a second apart give none.
    user.tap(XK_a, {XK_Control_L});
    qsizetype got = 0;
    int nones = 0;
    const bool none = QTest::qWaitFor(
        [&] {
            const std::optional<QString> selected = text();
            got = selected ? selected->size() : 0;
            if (selected) user.tap(XK_a, {XK_Control_L});
            nones = selected ? 0 : nones + 1;
            if (nones == 1) QTest::qWait(1000);
            return nones >= 2;
        },
        30000);
    EXPECT_TRUE(none) << "read " << got << " characters";
}

TEST_F(Selection, ReadsTheFrontWindowsFrameWithItsDecorations) {
    auto frame = accessibility->frontWindowFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->contains(app.window)) << "the client area lies inside the frame";
    EXPECT_TRUE(accessibility->trusted());
}

} // namespace
