// The keyboard on a real desktop, with the running application and a GTK entry in a
// process of its own: typed triggers expand there (not in a password field), the bar's
// number keys are taken from the window, and any other key closes the bar and reaches it.
#include <QProcess>
#include <QStandardPaths>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "records/Snippet.h"

// Last: it brings Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

struct Entry {
    QProcess dialog;
    // A zenity entry (or password) dialog holding `text`, in front with the focus.
    bool open(const QStringList& kind, const QString& text = {}) {
        const QString zenity = QStandardPaths::findExecutable(QStringLiteral("zenity"));
        if (zenity.isEmpty()) return false;
        QStringList args = kind;
        args << "--title"
             << "Key road";
        if (!text.isEmpty()) args << "--entry-text" << text;
        dialog.start(zenity, args);
        if (!dialog.waitForStarted(10000) || !waitForActiveWindow(dialog)) return false;
        // Active is not yet focused: GTK gives the entry the focus a moment later.
        if (!QTest::qWaitFor([&] { return fieldState(dialog.processId()).focused; }, 20000))
            ADD_FAILURE() << "the entry did not get the focus";
        return true;
    }
    // Once the field holds `text` (with the caret at `caret`, when given), as a person
    // looks before typing on; how long that takes on a loaded machine is no fixed time.
    bool waitFor(const QString& text, int caret = -1) {
        return QTest::qWaitFor(
            [&] {
                const FieldState now = fieldState(dialog.processId());
                return now.text == text && (caret < 0 || now.caret == caret);
            },
            20000);
    }
    QString text() { return fieldState(dialog.processId()).text; }
    // Return ends the dialog, which prints what its field held.
    QString finish(TestUser& user) {
        user.tap(XK_Return);
        if (!dialog.waitForFinished(10000)) return QStringLiteral("(the dialog did not end)");
        return QString::fromUtf8(dialog.readAllStandardOutput()).trimmed();
    }
    ~Entry() { stop(dialog); }
};

void type(TestUser& user, const char* ascii) {
    for (const char* c = ascii; *c; ++c) {
        if (*c == ';')
            user.tap(XK_semicolon);
        else if (*c >= 'A' && *c <= 'Z')
            user.tap(XK_a + (*c - 'A'), {XK_Shift_L});
        else
            user.tap(XK_a + (*c - 'a'));
        QTest::qWait(15);
    }
}

bool withSnippets(BriselProcess& brisel) {
    return brisel.start(BRISEL_EXE, [](SettingsStore& store) {
        store.setData(QStringLiteral("snippets"),
                      QByteArray::fromStdString(Snippet::encodeList(
                          {Snippet(";shrug", "¯\\_(ツ)_/¯"), Snippet(";sig", "Best,{cursor} Ann")})));
    });
}

} // namespace

TEST(KeyRoad, ATriggerTypedInAnotherApplicationExpandsThereWithTheCaretAtItsMark) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    BriselProcess brisel;
    ASSERT_TRUE(withSnippets(brisel)) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    {
        Entry entry;
        if (!entry.open({"--entry"}))
            GTEST_SKIP() << "zenity is not installed (scripts/deps.sh --test installs it)";
        type(user, "x;shrug");
        EXPECT_TRUE(entry.waitFor(QStringLiteral("x¯\\_(ツ)_/¯")))
            << entry.text().toStdString() << brisel.logText();
        EXPECT_EQ(entry.finish(user), QStringLiteral("x¯\\_(ツ)_/¯")) << brisel.logText();
    }
    {
        Entry entry;
        ASSERT_TRUE(entry.open({"--entry"}));
        type(user, ";sig");
        // The caret goes back to the mark after the paste.
        EXPECT_TRUE(entry.waitFor(QStringLiteral("Best, Ann"), 5))
            << entry.text().toStdString() << brisel.logText();
        type(user, "X");
        EXPECT_EQ(entry.finish(user), QStringLiteral("Best,X Ann")) << brisel.logText();
    }
}

TEST(KeyRoad, ATriggerTypedInAPasswordFieldStaysAsTyped) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    BriselProcess brisel;
    ASSERT_TRUE(withSnippets(brisel)) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    Entry entry;
    if (!entry.open({"--password"})) GTEST_SKIP() << "zenity is not installed";
    QTest::qWait(500); // the focus event reaches the application over the accessibility bus
    type(user, ";shrug");
    QTest::qWait(1500);
    EXPECT_EQ(entry.finish(user), QStringLiteral(";shrug")) << brisel.logText();
}

TEST(KeyRoad, NumberKeysAreTakenFromTheWindowAndAnyOtherKeyClosesTheBarAndReachesIt) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(BRISEL_EXE)) << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    const QString text = QStringLiteral("good morning everyone");
    const auto selectAll = [&] {
        user.tap(XK_End);
        user.tap(XK_Home, {XK_Shift_L});
        return !brisel.waitForBar().empty();
    };
    {
        Entry entry;
        if (!entry.open({"--entry"}, text)) GTEST_SKIP() << "zenity is not installed";
        ASSERT_TRUE(selectAll()) << brisel.logText();
        // The second action runs, and the digit never reaches the window.
        user.tap(XK_2);
        EXPECT_TRUE(brisel.waitForLog("was pressed.")) << brisel.logText();
        user.tap(XK_Escape);
        EXPECT_TRUE(brisel.waitForNoBar());
        EXPECT_FALSE(entry.finish(user).contains(u'2')) << brisel.logText();
    }
    {
        Entry entry;
        ASSERT_TRUE(entry.open({"--entry"}, text));
        ASSERT_TRUE(selectAll()) << brisel.logText();
        user.tap(XK_x);
        EXPECT_TRUE(brisel.waitForNoBar());
        EXPECT_EQ(entry.finish(user), QStringLiteral("x"));
    }
}
