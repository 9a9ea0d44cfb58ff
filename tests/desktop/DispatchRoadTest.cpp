// Bar actions taking effect on the test desktop: the running application opens a link
// through GIO into a handler registered in private XDG folders, and a timer's notification
// reaches a notification server on the private session bus.
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <memory>

#include "../app/TestSupport.h"
#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "NotificationServer.h"
#include "SelTestWindow.h"
#include "desktop/DBusNotifier.h"
#include "desktop/EdsTaskList.h"
#include "features/Timers.h"
#include "model/Services.h"

#include <qcoro/qcorodbuspendingcall.h>

#undef signals
#include <gio/gio.h>

// Last: it brings Xlib's macros.
#include "BriselProcess.h"

namespace {

// Sets an environment variable while it lives.
class Env {
  public:
    Env(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~Env() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

bool write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The desktop's handler for https links is a script that writes down what it was given.
struct RecordingHandler {
    QTemporaryDir xdg;
    QString log = xdg.path() + "/opened.log";
    std::unique_ptr<Env> data, config;

    bool install() {
        const QString script = xdg.path() + "/record.sh";
        if (!write(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + log.toUtf8() + "\"\n")) return false;
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!write(xdg.path() + "/data/applications/brisel-recorder.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recording Handler\nExec=" + script.toUtf8() +
                       " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n"))
            return false;
        if (!write(xdg.path() + "/config/mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=brisel-recorder.desktop\n"))
            return false;
        data = std::make_unique<Env>("XDG_DATA_HOME", (xdg.path() + "/data").toUtf8());
        config = std::make_unique<Env>("XDG_CONFIG_HOME", (xdg.path() + "/config").toUtf8());
        return true;
    }
};

class DispatchRoad : public ::testing::Test {
  protected:
    void startWith(const QString& line) {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(handler.install());
        ASSERT_TRUE(app.start(line)) << "the test window did not come up focused";
        ASSERT_TRUE(brisel.start(BRISEL_EXE)) << brisel.logText();
        const QPoint start = app.textStart;
        SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth + 4, 0));
        ASSERT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
    }

    RecordingHandler handler;
    SelTestWindow app;
    BriselProcess brisel;
};

TEST_F(DispatchRoad, OpenHandsTheLinkToTheDesktopsHandler) {
    startWith(QStringLiteral("https://example.com/brisel?q=a+b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressOverAtspi(brisel.pid(), "Open"); }, 10000))
        << brisel.logText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !readAll(handler.log).isEmpty(); }, 20000)) << brisel.logText();
    EXPECT_EQ(readAll(handler.log), "https://example.com/brisel?q=a+b\n");
    EXPECT_TRUE(brisel.waitForNoBar()) << brisel.logText();
}

TEST_F(DispatchRoad, ATimersNotificationReachesTheServer) {
    NotificationServer server;
    if (!server.start()) GTEST_SKIP() << "another notification server owns the name";
    startWith(QStringLiteral("2sec"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressOverAtspi(brisel.pid(), "Start timer"); }, 10000))
        << brisel.logText();
    const QByteArray shot = qgetenv("BRISEL_SHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(500); // the note drawn
        QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(shot)});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 20000)) << brisel.logText();
    EXPECT_EQ(server.shown[0].app, "Brisel");
    EXPECT_EQ(server.shown[0].summary, "Time's up");
    EXPECT_EQ(server.shown[0].body, "2 s timer finished.");
}

TEST(DBusNotifier, SaysWhetherAServerAnswersAndSendsPlainText) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    DBusNotifier notifier;
    NotificationServer server;
    if (!server.start()) GTEST_SKIP() << "another notification server owns the name";
    std::optional<bool> up, shown;
    [](DBusNotifier& n, std::optional<bool>& up, std::optional<bool>& shown) -> QCoro::Task<> {
        up = co_await n.available();
        shown = co_await n.notify("Time's up", "<b>5 min</b> & done");
    }(notifier, up, shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 10000));
    EXPECT_TRUE(*up);
    EXPECT_TRUE(*shown);
    ASSERT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(server.shown[0].body, "&lt;b&gt;5 min&lt;/b&gt; &amp; done");
}

// A question with a button: only a press of that button on that notification, sent by the
// server itself, answers it, once; asking again shows it in place; a server without buttons
// gets the text that says where the switch is.
TEST(DBusNotifier, AsksWithAButtonThatOnlyTheServersPressAnswers) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const auto asking = [](DBusNotifier& n, int& presses) {
        return n.ask({QStringLiteral("q"), QStringLiteral("Title"), QStringLiteral("With <b>a</b> button"),
                      QStringLiteral("Alone"), QStringLiteral("Turn On"), [&presses] { ++presses; }});
    };
    {
        DBusNotifier notifier;
        NotificationServer server(true);
        if (!server.start()) GTEST_SKIP() << "another notification server owns the name";
        int presses = 0;
        EXPECT_TRUE(finished(asking(notifier, presses)));
        ASSERT_EQ(server.shown.size(), 1u);
        const NotificationServer::Shown first = server.shown[0];
        ASSERT_EQ(first.actions.size(), 2);
        EXPECT_EQ(first.actions[1], QStringLiteral("Turn On"));
        EXPECT_EQ(first.body, QStringLiteral("With &lt;b&gt;a&lt;/b&gt; button"));
        EXPECT_EQ(first.timeout, 0) << "a question must stay until it is answered";
        // Another program's signal, another key, another notification: no answer.
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
        server.press(first.id, first.actions[0], impostor);
        server.press(first.id + 100, first.actions[0]);
        QTest::qWait(300);
        EXPECT_EQ(presses, 0);
        // Asked again: in the place of the first.
        EXPECT_TRUE(finished(asking(notifier, presses)));
        ASSERT_EQ(server.shown.size(), 2u);
        EXPECT_EQ(server.shown[1].replaced, first.id);
        EXPECT_EQ(server.shown[1].id, first.id);
        server.press(first.id, QStringLiteral("default"), QDBusConnection::sessionBus(), true);
        QTest::qWait(200);
        EXPECT_EQ(presses, 0);
        server.press(first.id, first.actions[0]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 5000));
        server.press(first.id, first.actions[0]);
        QTest::qWait(200);
        EXPECT_EQ(presses, 1) << "answered twice";
        // A withdrawn question goes from the screen and no longer answers.
        EXPECT_TRUE(finished(asking(notifier, presses)));
        const uint third = server.shown.back().id;
        notifier.withdraw(QStringLiteral("q"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !server.find(third)->open; }, 5000));
        server.press(third, first.actions[0]);
        QTest::qWait(200);
        EXPECT_EQ(presses, 1);
        QDBusConnection::disconnectFromBus("impostor");
    }
    DBusNotifier notifier;
    NotificationServer plain(false);
    ASSERT_TRUE(plain.start());
    int presses = 0;
    EXPECT_TRUE(finished(asking(notifier, presses)));
    ASSERT_EQ(plain.shown.size(), 1u);
    EXPECT_TRUE(plain.shown[0].actions.isEmpty());
    EXPECT_EQ(plain.shown[0].body, QStringLiteral("Alone"));
}

// What the user manager runs when a handed-over timer ends: gdbus, whose arguments are
// GVariant text, reaches the notification server with the title and body as they are.
TEST(TimerHandOff, TheCommandTheManagerRunsReachesTheServer) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const QString gdbus = QStandardPaths::findExecutable("gdbus");
    if (gdbus.isEmpty()) GTEST_SKIP() << "no gdbus (package libglib2.0-bin)";
    NotificationServer server;
    if (!server.start()) GTEST_SKIP() << "another notification server owns the name";
    const QString body = "1 h 30 min timer finished. <i>&</i>";
    QStringList args =
        Timers::handOffArguments(std::chrono::seconds(5400), body, "brisel-timer-test", gdbus, QString());
    ASSERT_TRUE(args.contains("--"));
    args = args.mid(args.indexOf("--") + 1);
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(args.takeFirst(), args);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 20000));
    EXPECT_EQ(server.shown[0].app, "Brisel");
    EXPECT_EQ(server.shown[0].summary, "Time's up");
    EXPECT_EQ(server.shown[0].body, "1 h 30 min timer finished. &lt;i&gt;&amp;&lt;/i&gt;");
    EXPECT_EQ(server.shown[0].hints.value("sound-name").toString(), "alarm-clock-elapsed");
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(run.exitCode(), 0);
}

class FixedClock : public Clock {
  public:
    Instant now() override { return Instants::fromUnixSeconds(1'780'000'000); }
};

// Runs a coroutine to its end on the event loop, waiting at most `timeoutMs`; the result
// lives as long as the coroutine, which may answer after the wait has given up.
template <class T> std::optional<T> finish(QCoro::Task<T> task, int timeoutMs = 60000) {
    const auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
        *o = co_await std::move(t);
    }(std::move(task), out);
    (void)QTest::qWaitFor([&] { return out->has_value(); }, timeoutMs);
    return *out;
}

// The objects of one task list, as iCalendar text.
QString objectsOf(const QString& uid) {
    const auto opened = finish(EdsTaskList::openList(uid));
    if (!opened || !*opened) return QStringLiteral("(the list did not open)");
    QDBusMessage get = QDBusMessage::createMethodCall(
        (*opened)->second, (*opened)->first, "org.gnome.evolution.dataserver.Calendar", "GetObjectList");
    get << QStringLiteral("#t");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage) return reply.errorMessage();
    return reply.arguments().value(0).toStringList().join("\n");
}

// The user's choice of default task list, as Evolution writes it.
void chooseTaskList(const QString& uid) {
    GSettings* settings = g_settings_new("org.gnome.Evolution.DefaultSources");
    g_settings_set_string(settings, "default-task-list", uid.toUtf8().constData());
    g_settings_sync();
    g_object_unref(settings);
}

// Evolution Data Server, started by activation on the private bus with private folders:
// the to-do lands in its default list with its due date and alarm.
TEST(EdsTaskList, AddsTheToDoToTheDefaultList) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    if (!QFile::exists("/usr/libexec/evolution-calendar-factory")) GTEST_SKIP() << "no Evolution Data Server";
    static QTemporaryDir home; // the servers keep running on the bus after the test
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage env = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "UpdateActivationEnvironment");
    env << QVariant::fromValue(QMap<QString, QString>{{"XDG_DATA_HOME", home.path() + "/data"},
                                                      {"XDG_CONFIG_HOME", home.path() + "/config"},
                                                      {"XDG_CACHE_HOME", home.path() + "/cache"}});
    ASSERT_EQ(QDBusConnection::sessionBus().call(env).type(), QDBusMessage::ReplyMessage);

    // The test's own choice of default list, in memory only.
    qputenv("GSETTINGS_BACKEND", "memory");
    chooseTaskList(EdsTaskList::listId);
    FixedClock clock;
    EdsTaskList list(clock);
    const Instant due = Instants::fromUnixSeconds(1'804'084'200);
    const auto timed = finish(list.add("Call Ana", due, true));
    ASSERT_TRUE(timed);
    EXPECT_TRUE(timed->added) << timed->line.toStdString();
    EXPECT_TRUE(timed->line.startsWith("Added to Personal: \u201CCall Ana\u201D, "))
        << timed->line.toStdString();
    const auto allDay = finish(list.add("Pay rent", due, false));
    ASSERT_TRUE(allDay && allDay->added) << (allDay ? allDay->line.toStdString() : "");

    const auto opened = finish(EdsTaskList::openList());
    ASSERT_TRUE(opened && *opened);
    QDBusMessage get = QDBusMessage::createMethodCall(
        (*opened)->second, (*opened)->first, "org.gnome.evolution.dataserver.Calendar", "GetObjectList");
    get << QStringLiteral("#t");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 20000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString objects = reply.arguments().value(0).toStringList().join("\n");
    EXPECT_TRUE(objects.contains("SUMMARY:Call Ana")) << objects.toStdString();
    EXPECT_TRUE(objects.contains("DUE:20270303T143000Z")) << objects.toStdString();
    EXPECT_TRUE(objects.contains("TRIGGER;VALUE=DATE-TIME:20270303T143000Z")) << objects.toStdString();
    EXPECT_TRUE(objects.contains("SUMMARY:Pay rent")) << objects.toStdString();
    EXPECT_TRUE(objects.contains("DUE;VALUE=DATE:")) << objects.toStdString();

    // A second list, made the default as Evolution or GNOME's to-do application does: the
    // next to-do goes there and not to the built-in list.
    QDBusMessage create = QDBusMessage::createMethodCall(
        "org.gnome.evolution.dataserver.Sources5", "/org/gnome/evolution/dataserver/SourceManager",
        "org.gnome.evolution.dataserver.SourceManager", "CreateSources");
    create << QVariant::fromValue(QMap<QString, QString>{
        {"brisel-work-list", "[Data Source]\nDisplayName=Work\nEnabled=true\nParent=local-stub\n\n"
                             "[Task List]\nBackendName=local\n"}});
    const QDBusMessage made = QDBusConnection::sessionBus().call(create, QDBus::Block, 20000);
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    chooseTaskList("brisel-work-list");
    const auto work = finish(list.add("Send the report", std::nullopt, false));
    ASSERT_TRUE(work);
    EXPECT_EQ(work->line, QStringLiteral("Added to Work: \u201CSend the report\u201D."));
    EXPECT_TRUE(objectsOf("brisel-work-list").contains("SUMMARY:Send the report"));
    EXPECT_FALSE(objectsOf(EdsTaskList::listId).contains("SUMMARY:Send the report"));

    // A choice that names no list (removed since) leaves the built-in one.
    chooseTaskList("a-removed-list");
    const auto fallback = finish(list.add("Water the plants", std::nullopt, false));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->line, QStringLiteral("Added to Personal: \u201CWater the plants\u201D."));
}

} // namespace
