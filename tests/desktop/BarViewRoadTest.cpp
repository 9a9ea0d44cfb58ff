// The bar view in the running tray application, clicked and typed into as the user does,
// while another process's window has the focus.
#include "DesktopTestWindow.h"
#include "SelTestWindow.h"

#include <QProcess>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <optional>

#include "BriselAtspi.h"
#include "DesktopSupport.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/keysym.h>

namespace {

// Where the application's control of this name and role is on the screen, over AT-SPI.
std::optional<QRect> controlOnScreen(qint64 pid, const QString& name,
                                     AtspiRole role = ATSPI_ROLE_PUSH_BUTTON) {
    std::optional<QRect> out;
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* control = findAccessible(app, [&](AtspiAccessible* node) {
        const AtspiRole is = atspi_accessible_get_role(node, nullptr);
        // Qt calls a line field a text or an entry, by version.
        const bool fits = is == role || (role == ATSPI_ROLE_ENTRY && is == ATSPI_ROLE_TEXT);
        return fits && accessibleName(node) == name;
    });
    if (control) {
        if (AtspiComponent* component = atspi_accessible_get_component_iface(control)) {
            if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                if (r->width > 0 && r->height > 0) out = QRect(r->x, r->y, r->width, r->height);
                g_free(r);
            }
            g_object_unref(component);
        }
        g_object_unref(control);
    }
    if (app) g_object_unref(app);
    return out;
}

std::optional<QRect> waitForControl(qint64 pid, const QString& name,
                                    AtspiRole role = ATSPI_ROLE_PUSH_BUTTON) {
    std::optional<QRect> found;
    (void)QTest::qWaitFor([&] { return (found = controlOnScreen(pid, name, role)).has_value(); }, 10000);
    return found;
}

// The text of the application's first text field of this name (any name when empty).
QString fieldText(qint64 pid, const QString& name = {}) {
    QString out;
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* field = findAccessible(app, [&](AtspiAccessible* node) {
        const AtspiRole role = atspi_accessible_get_role(node, nullptr);
        return (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) &&
               (name.isEmpty() || accessibleName(node) == name);
    });
    if (field) {
        if (AtspiText* text = atspi_accessible_get_text_iface(field)) {
            gchar* all = atspi_text_get_text(text, 0, -1, nullptr);
            out = QString::fromUtf8(all ? all : "");
            g_free(all);
            g_object_unref(text);
        }
        g_object_unref(field);
    }
    if (app) g_object_unref(app);
    return out;
}

class BarViewRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(app.start()) << "the test window did not come up focused";
        ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
        // "alpha beta" in the other application's line field.
        const QPoint start = app.textStart;
        SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth * 2 + 8, 0));
        ASSERT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
    }

    void shoot(const char* suffix) {
        const QByteArray shot = qgetenv("BRISEL_SHOT");
        if (!shot.isEmpty())
            QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(shot) + suffix});
    }

    SelTestWindow app;
    // Declared after the window, so it quits first.
    BriselProcess brisel;
};

TEST_F(BarViewRoad, TheFirstClickOnAChipWorksAndLeavesTheFocusWhereItWas) {
    const std::optional<QRect> more = waitForControl(brisel.pid(), QStringLiteral("More"));
    ASSERT_TRUE(more) << buttonNames(brisel.pid()).join(", ").toStdString();
    SelUser::click(more->center());
    EXPECT_TRUE(waitForControl(brisel.pid(), QStringLiteral("Pin")))
        << "the first click did not open the More panel: "
        << buttonNames(brisel.pid()).join(", ").toStdString();
    shoot("-more.png");
    EXPECT_EQ(app.ask(QStringLiteral("focused")), QStringLiteral("focused 1")) << "the click took the focus";
    EXPECT_EQ(brisel.panels().size(), 1u) << "the click on the bar closed it";

    const std::optional<QRect> ai = waitForControl(brisel.pid(), QStringLiteral("✦ AI ▾"));
    ASSERT_TRUE(ai);
    SelUser::click(ai->center());
    EXPECT_TRUE(waitForControl(brisel.pid(), QStringLiteral("Ask Claude anything about this…")));
    EXPECT_EQ(app.ask(QStringLiteral("focused")), QStringLiteral("focused 1"));
    shoot("-ai.png");
}

TEST_F(BarViewRoad, TypingInTheAskFieldReachesTheFieldAndNotTheOtherWindow) {
    const std::optional<QRect> ai = waitForControl(brisel.pid(), QStringLiteral("✦ AI ▾"));
    ASSERT_TRUE(ai);
    SelUser::click(ai->center());
    const std::optional<QRect> header =
        waitForControl(brisel.pid(), QStringLiteral("Ask Claude anything about this…"));
    ASSERT_TRUE(header) << buttonNames(brisel.pid()).join(", ").toStdString();
    SelUser::click(header->center());
    const QString placeholder = QStringLiteral("Ask Claude to do anything with the selection…");
    if (!waitForControl(brisel.pid(), placeholder, ATSPI_ROLE_ENTRY)) {
        if (brisel.logText().find("Ask… was pressed; the bar's actions are not built yet") !=
            std::string::npos)
            GTEST_SKIP() << "the header's action (asking) is not built yet";
        FAIL() << "no ask field: " << brisel.logText();
    }
    // The panel takes the keyboard while asking; the field has it once it shows.
    (void)QTest::qWaitFor([&] { return app.ask(QStringLiteral("focused")) == QStringLiteral("focused 0"); },
                          5000);
    TestUser user;
    ASSERT_TRUE(user.ok());
    for (const unsigned long key : {XK_w, XK_h, XK_y, XK_1})
        user.tap(key);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return fieldText(brisel.pid(), placeholder) == QStringLiteral("why1"); }, 10000))
        << fieldText(brisel.pid(), placeholder).toStdString() << "\n"
        << brisel.logText();
    EXPECT_EQ(fieldText(app.pid()), QStringLiteral("alpha beta gamma"))
        << "the keys reached the other window";
    EXPECT_EQ(brisel.panels().size(), 1u);
    shoot("-ask.png");

    // Escape in the field closes the bar and gives the keyboard back.
    user.tap(XK_Escape);
    EXPECT_TRUE(brisel.waitForNoBar()) << brisel.logText();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app.ask(QStringLiteral("focused")) == QStringLiteral("focused 1"); }, 10000));
}

// A tap (press and release in the same instant) on the AI panel's header, opened from the
// keyboard, is a press on the bar, even though the bar has already changed its size in answer to it by the
// time the press is judged: the bar stays and the ask field takes the keys, never the other window.
TEST_F(BarViewRoad, ATapOnTheAskHeaderIsAPressOnTheBar) {
    TestUser user;
    ASSERT_TRUE(user.ok());
    const QPoint start = app.textStart;
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt > 0) {
            SelUser::drag(start - QPoint(2, 0), start + QPoint(app.firstWordWidth * 2 + 8, 0));
            ASSERT_EQ(brisel.waitForBar().size(), 1u) << brisel.logText();
        }
        ASSERT_TRUE(waitForControl(brisel.pid(), QStringLiteral("✦ AI ▾")));
        // From the keyboard: back over More to the AI chip, and Return opens its panel.
        user.tap(XK_Tab, {XK_Shift_L});
        user.tap(XK_Tab, {XK_Shift_L});
        user.tap(XK_Return);
        const std::optional<QRect> header =
            waitForControl(brisel.pid(), QStringLiteral("Ask Claude anything about this…"));
        ASSERT_TRUE(header) << buttonNames(brisel.pid()).join(", ").toStdString();
        SelUser::click(header->center());
        const QString placeholder = QStringLiteral("Ask Claude to do anything with the selection…");
        EXPECT_TRUE(waitForControl(brisel.pid(), placeholder, ATSPI_ROLE_ENTRY)) << brisel.logText();
        QTest::qWait(300);
        ASSERT_EQ(brisel.panels().size(), 1u) << "the tap on the bar closed it: " << brisel.logText();
        (void)QTest::qWaitFor(
            [&] { return app.ask(QStringLiteral("focused")) == QStringLiteral("focused 0"); }, 5000);
        user.tap(XK_q);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return fieldText(brisel.pid(), placeholder) == QStringLiteral("q"); }, 5000));
        EXPECT_EQ(fieldText(app.pid()), QStringLiteral("alpha beta gamma"))
            << "the key reached the other window";
        user.tap(XK_Escape);
        ASSERT_TRUE(brisel.waitForNoBar()) << brisel.logText();
        (void)QTest::qWaitFor(
            [&] { return app.ask(QStringLiteral("focused")) == QStringLiteral("focused 1"); }, 5000);
    }
}

} // namespace
