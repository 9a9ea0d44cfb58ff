// Reading another application's selection through AT-SPI and the primary selection, with
// the user's gestures played through XTest.
#include "SelTestWindow.h"
#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/X11Selections.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include "DesktopSupport.h"

#include <functional>

#include <X11/keysym.h>
#include <signal.h>

// Readable failures for the texts compared below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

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

TEST_F(Selection, GivesUpOnAnApplicationThatDoesNotAnswer) {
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
    ::kill(pid_t(app.pid()), SIGCONT);
}

TEST_F(Selection, ReadsTheFrontWindowsFrameWithItsDecorations) {
    auto frame = accessibility->frontWindowFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->contains(app.window)) << "the client area lies inside the frame";
    EXPECT_TRUE(accessibility->trusted());
}

} // namespace
