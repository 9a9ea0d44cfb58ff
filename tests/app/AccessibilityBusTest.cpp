// The accessibility bus's state, asked of a bus service of our own, and what the page shows.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "desktop/AccessibilityBus.h"

using State = AccessibilityBus::State;

namespace {

// org.a11y.Status as the accessibility bus launcher offers it, with its change notice.
class StatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled WRITE setIsEnabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ screenReader WRITE setScreenReader)
  public:
    StatusAdaptor(QObject* parent, QDBusConnection connection, bool on, bool screenReader)
        : QDBusAbstractAdaptor(parent), connection_(std::move(connection)), on_(on),
          screenReader_(screenReader) {}
    bool isEnabled() const { return on_; }
    void setIsEnabled(bool on) {
        on_ = on;
        changed(QStringLiteral("IsEnabled"), on);
    }
    bool screenReader() const { return screenReader_; }
    void setScreenReader(bool on) {
        screenReader_ = on;
        changed(QStringLiteral("ScreenReaderEnabled"), on);
    }

  private:
    void changed(const QString& name, bool on) {
        QDBusMessage notice = QDBusMessage::createSignal(QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        notice << QStringLiteral("org.a11y.Status") << QVariantMap{{name, on}} << QStringList();
        connection_.send(notice);
    }
    QDBusConnection connection_;
    bool on_;
    bool screenReader_;
};

// One that answers in a type nobody expects.
class OddAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(QString IsEnabled READ isEnabled)
  public:
    explicit OddAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QString isEnabled() const { return QStringLiteral("yes"); }
};

// A bus service of its own connection, so that calls really cross the bus.
class FakeA11yBus {
  public:
    enum class Kind { on, off, screenReader, odd, hanging };
    explicit FakeA11yBus(Kind kind)
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name())),
          object_(new QObject) {
        if (kind == Kind::odd)
            new OddAdaptor(object_);
        else
            status_ = new StatusAdaptor(object_, connection_, kind == Kind::on, kind == Kind::screenReader);
        // Served on a thread of its own, as by another process: a call that blocks this
        // thread is still answered. A hanging one keeps that thread busy.
        busy_.start();
        object_->moveToThread(&busy_);
        if (kind == Kind::hanging) QMetaObject::invokeMethod(object_, [this] { release_.acquire(); });
        connection_.registerObject(QStringLiteral("/org/a11y/bus"), object_, QDBusConnection::ExportAdaptors);
        connection_.registerService(service());
    }
    ~FakeA11yBus() {
        connection_.unregisterObject(QStringLiteral("/org/a11y/bus"));
        connection_.unregisterService(service());
        // Gone before its connection, in its own thread.
        if (busy_.isRunning()) {
            release_.release();
            QMetaObject::invokeMethod(
                object_, [o = object_] { delete o; }, Qt::BlockingQueuedConnection);
            busy_.quit();
            busy_.wait();
        } else {
            delete object_;
        }
        QDBusConnection::disconnectFromBus(name());
    }
    FakeA11yBus(const FakeA11yBus&) = delete;
    FakeA11yBus& operator=(const FakeA11yBus&) = delete;

    static QString service() {
        return QStringLiteral("app.brisel.test.A11yBus%1").arg(QCoreApplication::applicationPid());
    }
    bool live() const { return connection_.isConnected(); }
    bool enabled() const { return status_ && status_->isEnabled(); }
    // As another program would switch them.
    void setEnabled(bool on) {
        QMetaObject::invokeMethod(
            object_, [this, on] { status_->setIsEnabled(on); }, Qt::BlockingQueuedConnection);
    }
    void setScreenReader(bool on) {
        QMetaObject::invokeMethod(
            object_, [this, on] { status_->setScreenReader(on); }, Qt::BlockingQueuedConnection);
    }

  private:
    static QString name() { return QStringLiteral("fake-a11y-bus"); }
    QDBusConnection connection_;
    QObject* object_;
    StatusAdaptor* status_ = nullptr;
    QThread busy_;
    QSemaphore release_;
};

bool haveBus() {
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

TEST(AccessibilityBus, StateIsAskedWithinItsLimit) {
    if (!haveBus()) GTEST_SKIP() << "no session bus";
    struct Case {
        const char* name;
        std::optional<FakeA11yBus::Kind> service;
        State state;
    };
    const std::vector<Case> cases = {
        {"on", FakeA11yBus::Kind::on, State::on},
        {"off", FakeA11yBus::Kind::off, State::off},
        {"only the screen reader's switch on", FakeA11yBus::Kind::screenReader, State::on},
        {"an answer of another type", FakeA11yBus::Kind::odd, State::unknown},
        {"no accessibility bus", std::nullopt, State::unknown},
        {"a bus that never answers", FakeA11yBus::Kind::hanging, State::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FakeA11yBus> fake;
        if (c.service) fake.emplace(*c.service);
        if (fake) {
            ASSERT_TRUE(fake->live());
        }
        // Short only where nothing will answer; the others get the whole limit.
        const auto limit = c.service == FakeA11yBus::Kind::hanging ? std::chrono::milliseconds(300)
                                                                   : DBusAccessibilityBus::kLimit;
        DBusAccessibilityBus bus(QDBusConnection::sessionBus(), FakeA11yBus::service(), limit);
        EXPECT_EQ(finished(bus.state()), c.state);
    }
    DBusAccessibilityBus unconnected(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_EQ(finished(unconnected.state()), State::unknown);
}

TEST(AccessibilityBus, TurnOnEnablesItOrSaysWhyNot) {
    if (!haveBus()) GTEST_SKIP() << "no session bus";
    {
        FakeA11yBus fake(FakeA11yBus::Kind::off);
        DBusAccessibilityBus bus(QDBusConnection::sessionBus(), FakeA11yBus::service());
        EXPECT_TRUE(finished(bus.turnOn()));
        EXPECT_TRUE(fake.enabled());
        EXPECT_EQ(finished(bus.state()), State::on);
    }
    DBusAccessibilityBus missing(QDBusConnection::sessionBus(), FakeA11yBus::service());
    EXPECT_EQ(finished(missing.turnOn()),
              QStringLiteral("This desktop has no accessibility bus (at-spi2-core is not installed)."));
    FakeA11yBus hanging(FakeA11yBus::Kind::hanging);
    DBusAccessibilityBus slow(QDBusConnection::sessionBus(), FakeA11yBus::service(),
                              std::chrono::milliseconds(300));
    EXPECT_EQ(finished(slow.turnOn()), QStringLiteral("The accessibility bus did not answer."));
}

TEST(AccessibilityBus, TheFollowedSwitchIsReadOnceAndKeptByItsChangeNotice) {
    if (!haveBus()) GTEST_SKIP() << "no session bus";
    const auto follows = [](std::chrono::milliseconds limit = DBusAccessibilityBus::kFollowLimit) {
        auto bus =
            std::make_unique<DBusAccessibilityBus>(QDBusConnection::sessionBus(), FakeA11yBus::service());
        bus->follow(limit);
        return bus;
    };
    {
        FakeA11yBus fake(FakeA11yBus::Kind::off);
        DBusAccessibilityBus unfollowed(QDBusConnection::sessionBus(), FakeA11yBus::service());
        EXPECT_FALSE(unfollowed.switchedOn());
        const auto bus = follows();
        EXPECT_FALSE(bus->switchedOn());
        // Its listeners hear of each change of the switch, while their context lives.
        int notices = 0;
        QObject context;
        bus->onSwitch(&context, [&] { ++notices; });
        {
            QObject gone;
            bus->onSwitch(&gone, [] { ADD_FAILURE() << "told after its context went"; });
        }
        EXPECT_TRUE(finished(bus->turnOn()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bus->switchedOn(); }, 2000));
        EXPECT_EQ(notices, 1);
        // Either switch keeps it on.
        fake.setScreenReader(true);
        fake.setEnabled(false);
        QTest::qWait(100);
        EXPECT_TRUE(bus->switchedOn());
        EXPECT_EQ(notices, 1);
        fake.setScreenReader(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bus->switchedOn(); }, 2000));
        EXPECT_EQ(notices, 2);
    }
    {
        FakeA11yBus fake(FakeA11yBus::Kind::screenReader);
        const auto bus = follows();
        EXPECT_TRUE(bus->switchedOn());
        fake.setScreenReader(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bus->switchedOn(); }, 2000));
    }
    {
        FakeA11yBus hanging(FakeA11yBus::Kind::hanging);
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(follows(std::chrono::milliseconds(300))->switchedOn());
        EXPECT_LT(waited.elapsed(), 2000);
    }
    EXPECT_FALSE(follows()->switchedOn()); // no accessibility bus
}

TEST(AccessibilityBus, WhatThePageShows) {
    struct Case {
        const char* name;
        State state;
        bool trusted, wayland;
        bool on, offerTurnOn;
        const char* subtitle;
    };
    const std::vector<Case> cases = {
        {"on", State::on, true, false, true, false, "On. Brisel can read your selection and paste edits."},
        {"off", State::off, true, false, false, true,
         "Off. Needed to read the text you select and paste edits back."},
        {"no answer", State::unknown, true, false, false, true,
         "Unknown. The desktop's accessibility bus did not answer."},
        {"a display without the input extensions", State::on, false, false, false, false,
         "Off. This display lacks the XTest, XInput 2 or XFixes extension."},
        {"on in a Wayland session", State::on, true, true, true, false,
         "On. Brisel can read your selection and paste edits."},
    };
    const QString restart = QStringLiteral("Applications started before accessibility was turned on must be "
                                           "restarted before Brisel can read them.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = AccessibilityStatus::of(c.state, c.trusted, c.wayland);
        EXPECT_EQ(s.on, c.on);
        EXPECT_EQ(s.offerTurnOn, c.offerTurnOn);
        EXPECT_EQ(s.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(s.note,
                  c.wayland
                      ? restart + QStringLiteral(" In a Wayland session only X11 applications can be read.")
                      : restart);
    }
}

TEST(AccessibilityBus, WaylandSessionsAreToldFromTheEnvironment) {
    {
        EnvVar type("XDG_SESSION_TYPE", "wayland");
        EXPECT_TRUE(AccessibilityStatus::inWaylandSession());
    }
    {
        EnvVar type("XDG_SESSION_TYPE", "x11");
        EnvVar display("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_FALSE(AccessibilityStatus::inWaylandSession());
    }
}

#include "AccessibilityBusTest.moc"
