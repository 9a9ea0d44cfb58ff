// The tray icon in a real tray host (Debian's trayer, an XEmbed tray) on the test desktop:
// the glyph it shows, its menu opened by a real click, and the menu's shortcuts.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "DesktopSupport.h"
#include "DesktopTestWindow.h"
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

class Tray : public ::testing::Test {
  protected:
    void SetUp() override { startTray(); }
    void startTray() {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "no trayer (scripts/deps.sh --test installs it)";
        if (trayOwned()) GTEST_SKIP() << "another tray runs on this display";
        host.start(QStringLiteral("trayer"),
                   {"--edge",        "top",   "--align",  "right",
                    "--widthtype",   "pixel", "--width",  QString::number(kTray.width()),
                    "--heighttype",  "pixel", "--height", QString::number(kTray.height()),
                    "--transparent", "false", "--tint",   "0x202020",
                    "--SetDockType", "true",  "--expand", "false"});
        ASSERT_TRUE(host.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([] { return trayOwned(); }, 10000)) << "trayer did not take the tray";
        ASSERT_TRUE(brisel.start(BRISEL_EXE)) << brisel.logText();
    }
    void TearDown() override { stop(host); }

    QProcess host;
    BriselProcess brisel;
};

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
    user.moveTo(kTray.topLeft() + ink.center());
    user.click();
    std::vector<QRect> menus;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(menus = brisel.panels()).empty(); }, 10000))
        << "no menu opened from the tray\n"
        << brisel.logText();
    screenPixels(menus.front()).save(QDir::temp().filePath("brisel-tray-menu.png"));

    user.tap(XK_q, {XK_Control_L});
    EXPECT_TRUE(brisel.process.waitForFinished(10000)) << "Ctrl+Q in the open menu did not quit\n"
                                                       << brisel.logText();
}

namespace {

using TrayBusOff = AccessibilityOff<Tray>;

} // namespace

TEST_F(TrayBusOff, TheMenuWarnsAndItsItemTurnsTheBusOn) {
    QRect ink;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ink = inkIn(screenPixels(kTray))).width() >= 8; }, 15000))
        << brisel.logText();
    TestUser user;
    ASSERT_TRUE(user.ok());
    std::vector<QRect> menus;
    // The first opening asks the bus; the answer changes the open menu in place.
    user.moveTo(kTray.topLeft() + ink.center());
    user.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(menus = brisel.panels()).empty(); }, 10000))
        << brisel.logText();
    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menus = brisel.panels();
            if (menus.empty()) return false;
            shot = screenPixels(menus.front());
            shot.save(QDir::temp().filePath("brisel-tray-menu-bus-off.png"));
            // Two more lines than the usual six items and two dividers.
            return menus.front().height() > 125;
        },
        10000))
        << "the menu did not grow the warning and its item: " << menus.front().height() << "\n"
        << brisel.logText();
    // The notice cannot be chosen: the first item the keys reach turns the bus on.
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
    const bool embedded = QTest::qWaitFor(
        [&] {
            windows.clear();
            trayWindowsOf(d, DefaultRootWindow(d), brisel.process.processId(), windows);
            return !windows.empty();
        },
        15000);
    long icon = -1;
    if (embedded) icon = propertyLength(d, windows.front(), "_NET_WM_ICON");
    XCloseDisplay(d);
    ASSERT_TRUE(embedded) << "no tray window of Brisel's in the tray\n" << brisel.logText();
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
