// The tray icon in a real tray host (Debian's trayer, an XEmbed tray) on the test desktop:
// the glyph it shows, its menu opened by a real click, and the menu's shortcuts.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
#include "StatusWatcher.h"
#include "look/Logo.h"
#include "services/SettingsStore.h"

// Last: they bring Xlib's macros.
#include "BriselProcess.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace {

// The tray sits in the screen's top right corner.
const QRect kTray(1600 - 120, 0, 120, 32);

bool trayOwned() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(d));
    const bool owned = XGetSelectionOwner(d, XInternAtom(d, name.constData(), False)) != 0;
    XCloseDisplay(d);
    return owned;
}

// The longs of a window's property (0 without it), and the windows below `w` whose
// _NET_WM_PID is `pid` and that carry _XEMBED_INFO: tray icons of that process.
long propertyLength(Display* d, Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success)
        return 0;
    if (data) XFree(data);
    return type ? long(after / 4) : 0;
}

void trayWindowsOf(Display* d, Window w, qint64 pid, std::vector<Window>& found) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool own = XGetWindowProperty(d, children[i], XInternAtom(d, "_NET_WM_PID", False), 0, 1, False,
                                            XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
                         data && items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        if (own && propertyLength(d, children[i], "_XEMBED_INFO") > 0) found.push_back(children[i]);
        trayWindowsOf(d, children[i], pid, found);
    }
    if (children) XFree(children);
}

QImage screenPixels(const QRect& r) {
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// Whether a pixel of the tray area stands out from its panel (its corner's colour).
bool inked(const QImage& image, int x, int y) {
    return std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(0, 0))) > 90;
}

QRect inkIn(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (inked(image, x, y)) ink |= QRect(x, y, 1, 1);
    return ink;
}

// The share of the ink's bounding box that is ink.
double filled(const QImage& image, const QRect& ink) {
    int n = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            n += inked(image, x, y);
    return double(n) / double(ink.width() * ink.height());
}

// Why the desktop cannot run these tests, or empty.
std::string trayCannotRun() {
    if (!haveDisplay()) return "no X display";
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        return "no trayer (scripts/deps.sh --test installs it)";
    if (trayOwned()) return "another tray runs on this display";
    return {};
}

// trayer in the top right corner; `look` is its panel's: the theme's own colour, or a tint.
void startTrayer(QProcess& host, const QStringList& look = {"--transparent", "false", "--tint", "0x202020"}) {
    host.start(QStringLiteral("trayer"),
               QStringList{"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                           QString::number(kTray.width()), "--heighttype", "pixel", "--height",
                           QString::number(kTray.height()), "--SetDockType", "true", "--expand", "false"} +
                   look);
    ASSERT_TRUE(host.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return trayOwned(); }, 10000)) << "trayer did not take the tray";
}

// A dark and a light trayer panel: a flat tint, not see-through.
QStringList tinted(const char* tint) {
    return {"--transparent", "true", "--alpha", "0", "--tint", tint};
}

class Tray : public ::testing::Test {
  protected:
    void SetUp() override { startTray(); }
    void startTray() {
        if (const std::string why = trayCannotRun(); !why.empty()) GTEST_SKIP() << why;
        startTrayer(host);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    }
    void TearDown() override { stop(host); }
    // Clicks the glyph at `ink` (in the tray; by default where it shows once it does), as a
    // person does: the menu's frame once open.
    std::optional<QRect> openMenu(TestUser& user, QRect ink = {}) {
        if (ink.isEmpty() &&
            !QTest::qWaitFor([&] { return (ink = inkIn(screenPixels(kTray))).width() >= 8; }, 15000))
            return std::nullopt;
        user.moveTo(kTray.topLeft() + ink.center());
        user.click();
        std::vector<QRect> menus;
        if (!QTest::qWaitFor([&] { return !(menus = brisel.panels()).empty(); }, 10000)) return std::nullopt;
        return menus.front();
    }

    QProcess host;
    BriselProcess brisel;
};

// The glyph against its panel: the panel's colour from the tray's far corner, the glyph's
// from the pixel of the tray that differs most from it.
double glyphContrast(const QImage& tray) {
    const QColor panel = tray.pixelColor(1, 1);
    double best = 1;
    for (int y = 0; y < tray.height(); ++y)
        for (int x = 0; x < tray.width(); ++x)
            best = std::max(best, Logo::contrast(tray.pixelColor(x, y), panel));
    return best;
}

// Whether the glyph comes to stand out from its panel by 3:1; the tray's picture is kept as
// brisel-tray-<name>.png in the temporary folder.
::testing::AssertionResult glyphReads(const char* name) {
    QImage tray;
    double contrast = 1;
    const bool reads = QTest::qWaitFor(
        [&] {
            tray = screenPixels(kTray);
            contrast = glyphContrast(tray);
            return contrast >= 3;
        },
        15000);
    tray.save(QDir::temp().filePath(QStringLiteral("brisel-tray-%1.png").arg(QLatin1String(name))));
    if (reads) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the glyph's contrast with the panel "
                                         << tray.pixelColor(1, 1).name().toStdString() << " is " << contrast;
}

} // namespace

TEST_F(Tray, ShowsTheGlyphOpensItsMenuOnAClickAndQuitsOnCtrlQWhileOpen) {
    QRect ink;
    QImage tray;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tray = screenPixels(kTray);
            ink = inkIn(tray);
            return ink.width() >= 8 && ink.height() >= 8;
        },
        15000))
        << "no glyph in the tray\n"
        << brisel.logText();
    tray.save(QDir::temp().filePath("brisel-tray.png"));
    // The mark alone in the panel's foreground: the tile logo would stand out as a whole
    // square with the mark inside it.
    EXPECT_LE(ink.width(), 24);
    EXPECT_LE(ink.height(), 24);
    EXPECT_LT(filled(tray, ink), 0.65) << "a filled square: the tile, not the glyph";

    TestUser user;
    ASSERT_TRUE(user.ok());
    const std::optional<QRect> menu = openMenu(user, ink);
    ASSERT_TRUE(menu) << "no menu opened from the tray\n" << brisel.logText();
    screenPixels(*menu).save(QDir::temp().filePath("brisel-tray-menu.png"));

    user.tap(XK_q, {XK_Control_L});
    EXPECT_TRUE(brisel.process.waitForFinished(10000)) << "Ctrl+Q in the open menu did not quit\n"
                                                       << brisel.logText();
    EXPECT_NE(brisel.logText().find("Brisel: quitting (Quit Brisel in the menu)"), std::string::npos)
        << brisel.logText();
}

namespace {

using TrayBusOff = AccessibilityOff<Tray>;

} // namespace

// Off from the start, the switch waits for the user: the menu begins with the item that asks
// for it, and choosing that item turns it on.
TEST_F(TrayBusOff, TheMenuAsksAndItsItemTurnsTheBusOn) {
    TestUser user;
    ASSERT_TRUE(user.ok());
    ASSERT_TRUE(openMenu(user)) << brisel.logText();
    std::vector<QRect> menus;
    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menus = brisel.panels();
            if (menus.empty()) return false;
            shot = screenPixels(menus.front());
            shot.save(QDir::temp().filePath("brisel-tray-menu-bus-off.png"));
            // One more line and divider than the usual six items and two dividers (90 px).
            return menus.front().height() > 100;
        },
        10000))
        << "the menu does not ask for accessibility: " << menus.front().height() << "\n"
        << brisel.logText();
    // Started, shown and asked, never switched: that is the user's press.
    EXPECT_EQ(accessibilityBusEnabled(), false);
    user.tap(XK_Down);
    user.tap(XK_Return);
    EXPECT_TRUE(QTest::qWaitFor([] { return accessibilityBusEnabled() == true; }, 10000)) << brisel.logText();
}

TEST_F(Tray, ItsWindowKeepsAOnePixelIconOfItsOwn) {
    // The tray host shows what the window draws: the application's icon (every listed size up
    // to 512 px, over a megabyte) would be sent to it for nothing.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    std::vector<Window> windows;
    long icon = -1;
    // The window can be embedded a moment before its icon is set.
    const bool embedded = QTest::qWaitFor(
        [&] {
            windows.clear();
            trayWindowsOf(d, DefaultRootWindow(d), brisel.process.processId(), windows);
            if (windows.empty()) return false;
            icon = propertyLength(d, windows.front(), "_NET_WM_ICON");
            return icon > 0;
        },
        15000);
    XCloseDisplay(d);
    ASSERT_TRUE(embedded) << "no tray window of Brisel's with an icon in the tray\n" << brisel.logText();
    // Width, height and one pixel.
    EXPECT_EQ(icon, 3);
}

TEST_F(Tray, TheStartLeavesTheSoundLibraryForTheFirstSound) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return inkIn(screenPixels(kTray)).width() >= 8; }, 15000))
        << "no glyph in the tray\n"
        << brisel.logText();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(brisel.process.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libcanberra")) << "libcanberra is loaded before any sound";
}

// The glyph reads on whatever panel the tray has: drawn in the ink that stands out from the
// pixels around it.
TEST(TrayPanel, TheGlyphStandsOutOnALightAndADarkPanel) {
    if (const std::string why = trayCannotRun(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        const char* tint;
    };
    for (const Case c : {Case{"light", "0xf0f0f0"}, Case{"dark", "0x0f0f0f"}}) {
        SCOPED_TRACE(c.name);
        QProcess host;
        startTrayer(host, tinted(c.tint));
        if (HasFatalFailure()) return;
        {
            BriselProcess brisel;
            ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
            EXPECT_TRUE(glyphReads(c.name)) << brisel.logText();
        }
        stop(host);
        ASSERT_TRUE(QTest::qWaitFor([] { return !trayOwned(); }, 10000));
    }
}

namespace {

// Sets (or with none, removes) the tray's _NET_SYSTEM_TRAY_COLORS, as a panel does when its
// theme changes: the foreground, then the error, warning and success colours.
void setTrayColors(std::optional<QColor> foreground) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(d));
    const Window tray = XGetSelectionOwner(d, XInternAtom(d, name.constData(), False));
    const Atom colors = XInternAtom(d, "_NET_SYSTEM_TRAY_COLORS", False);
    if (tray && foreground) {
        long values[12] = {};
        const QColor all[4] = {*foreground, Qt::red, QColor(255, 165, 0), Qt::green};
        for (int i = 0; i < 4; ++i) {
            values[i * 3] = all[i].red() * 257;
            values[i * 3 + 1] = all[i].green() * 257;
            values[i * 3 + 2] = all[i].blue() * 257;
        }
        XChangeProperty(d, tray, colors, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values), 12);
    } else if (tray) {
        XDeleteProperty(d, tray, colors);
    }
    XCloseDisplay(d);
}

// Whether some pixel of the tray is within a few steps of `color`.
bool shows(const QImage& tray, const QColor& color) {
    for (int y = 0; y < tray.height(); ++y)
        for (int x = 0; x < tray.width(); ++x) {
            const QColor c = tray.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <=
                12)
                return true;
        }
    return false;
}

} // namespace

// A tray that names the colour of its icons gets it, and when it takes the colour back, the
// glyph follows the panel again.
TEST(TrayPanel, TheTraysOwnColourIsTheGlyphsWhileItSetsOne) {
    if (const std::string why = trayCannotRun(); !why.empty()) GTEST_SKIP() << why;
    QProcess host;
    startTrayer(host, tinted("0x0f0f0f"));
    if (HasFatalFailure()) return;
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(screenPixels(kTray), Qt::white); }, 15000))
        << "no white glyph on the dark panel\n"
        << brisel.logText();
    const QColor amber(255, 176, 0);
    setTrayColors(amber);
    QImage tray;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(tray = screenPixels(kTray), amber); }, 10000))
        << "the glyph did not take the tray's colour";
    tray.save(QDir::temp().filePath("brisel-tray-colors.png"));
    setTrayColors(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            tray = screenPixels(kTray);
            return shows(tray, Qt::white) && !shows(tray, amber);
        },
        10000))
        << "the glyph kept the colour the tray took back";
    stop(host);
}

namespace {

// The length of the _NET_WM_ICON of the process's first window in the tray, -1 without one.
long trayIconLength(qint64 pid) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    std::vector<Window> windows;
    trayWindowsOf(d, DefaultRootWindow(d), pid, windows);
    const long length = windows.empty() ? -1 : propertyLength(d, windows.front(), "_NET_WM_ICON");
    XCloseDisplay(d);
    return length;
}

} // namespace

// At login the panel often comes up after the programs started with the session: the icon
// docks once the tray announces itself, and again when the tray restarts, each time in the
// ink its panel asks for.
TEST(TrayPanel, ATrayThatComesUpLaterGetsTheIcon) {
    if (const std::string why = trayCannotRun(); !why.empty()) GTEST_SKIP() << why;
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    EXPECT_TRUE(brisel.waitForLog("no system tray on this desktop yet", 5000)) << brisel.logText();
    QTest::qWait(1000);
    struct Round {
        const char* name;
        const char* tint;
    };
    for (const Round round : {Round{"late-dark", "0x0f0f0f"}, Round{"restarted-light", "0xf0f0f0"},
                              Round{"restarted-dark", "0x0f0f0f"}}) {
        SCOPED_TRACE(round.name);
        QProcess host;
        startTrayer(host, tinted(round.tint));
        if (HasFatalFailure()) return;
        EXPECT_TRUE(glyphReads(round.name)) << brisel.logText();
        // The window the tray embedded is one the application looks after: it keeps its
        // one-pixel icon (width, height and one pixel).
        EXPECT_EQ(trayIconLength(brisel.process.processId()), 3);
        stop(host);
        ASSERT_TRUE(QTest::qWaitFor([] { return !trayOwned(); }, 10000));
    }
    EXPECT_TRUE(brisel.waitForLog("a system tray came up; docked in it", 1000)) << brisel.logText();
}

// A panel that shows StatusNotifierItems and comes up later gets the icon as one: it is made
// only once there is a tray, so Qt settles on the kind of icon the tray shows.
TEST(TrayPanel, AStatusNotifierHostThatComesUpLaterGetsTheIcon) {
    if (const std::string why = trayCannotRun(); !why.empty()) GTEST_SKIP() << why;
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.kde.StatusNotifierWatcher"))
        GTEST_SKIP() << "another StatusNotifierWatcher runs on this bus";
    BriselProcess brisel;
    ASSERT_TRUE(brisel.start(briselUnderTest())) << brisel.logText();
    EXPECT_TRUE(brisel.waitForLog("no system tray on this desktop yet", 5000)) << brisel.logText();
    QTest::qWait(1000);
    StatusWatcher watcher;
    ASSERT_TRUE(watcher.start());
    emit watcher.StatusNotifierHostRegistered();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, 10000))
        << "no StatusNotifierItem registered with the watcher that came up\n"
        << brisel.logText();
    EXPECT_TRUE(brisel.waitForLog("a system tray came up; docked in it", 1000)) << brisel.logText();
}

// The menu changes in place while open (here: the accessibility switch goes off, and its
// warning row, wider than the rest, comes in); it grows away from the tray's corner and
// stays whole on the screen.
TEST_F(Tray, AMenuThatGrowsWhileOpenStaysOnTheScreen) {
    const std::optional<bool> wasOn = accessibilityBusEnabled();
    if (wasOn != true) GTEST_SKIP() << "the session's accessibility switch is not on";
    const auto restore = qScopeGuard([&] { setAccessibilityBusEnabled(*wasOn); });
    TestUser user;
    ASSERT_TRUE(user.ok());
    struct Round {
        const char* name;
        bool offBeforeOpening; // else switched off while the menu is open
    };
    for (const Round round :
         {Round{"switched off, then opened", true}, Round{"switched off while open", false}}) {
        SCOPED_TRACE(round.name);
        setAccessibilityBusEnabled(!round.offBeforeOpening);
        QTest::qWait(300);
        const std::optional<QRect> opened = openMenu(user);
        ASSERT_TRUE(opened) << brisel.logText();
        // Its first answer from the bus is in: grown already, or not yet switched.
        QTest::qWait(500);
        const QRect before = round.offBeforeOpening ? *opened : brisel.panels().front();
        if (!round.offBeforeOpening) setAccessibilityBusEnabled(false);
        QRect after;
        std::vector<QRect> menus;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                menus = brisel.panels();
                // The warning row and the item that turns the switch on (90 px without them).
                return !menus.empty() && (after = menus.front()).height() > 130;
            },
            10000))
            << "the open menu did not take the warning in\n"
            << brisel.logText();
        QTest::qWait(300);
        after = brisel.panels().front();
        screenPixels(QRect(after.left() - 20, 0, after.width() + 20, after.bottom() + 20))
            .save(QDir::temp().filePath(
                QStringLiteral("brisel-tray-menu-grown-%1.png").arg(round.offBeforeOpening)));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_TRUE(screen.contains(after))
            << "the menu " << after.x() << "," << after.y() << " " << after.width() << "x" << after.height()
            << " runs off the screen";
        EXPECT_EQ(after.top(), before.top()) << "it should grow downward from the top panel";
        user.tap(XK_Escape);
        ASSERT_TRUE(brisel.waitForNoBar()) << "the menu did not close";
    }
}
