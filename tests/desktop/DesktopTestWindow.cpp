/*
 * Gives desktop tests a real window to type into and a synthetic user to drive it. The window side
 * first waits for a window manager, then shows itself until the line field has the focus, while an
 * event filter collects key presses. The user side sends XTest events over its own X connection,
 * so they come back to the window through the server like real input. Xlib is included halfway
 * down, which splits the Qt half from the X half.
 */
#include "DesktopTestWindow.h"

#include "SelTestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <QtCore/qtestsupport_core.h>

DesktopTestWindow::DesktopTestWindow() : line_(new QLineEdit(this)), area_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Brisel desktop test"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(line_);
    layout->addWidget(area_);
    resize(420, 240);
    line_->installEventFilter(this);
    area_->installEventFilter(this);
    installEventFilter(this);
}

// The base class returns false, so a recorded press still goes on to the field and types its
// character.
bool DesktopTestWindow::eventFilter(QObject* watched, QEvent* event) {
    // Each press is seen once, at the widget that has the focus.
    if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget())
        keys_.append(static_cast<QKeyEvent*>(event)->key());
    return QWidget::eventFilter(watched, event);
}

namespace {
// Declared ahead because its body needs Xlib, which is included further down.
bool windowManagerRunning();
}

bool DesktopTestWindow::showAndFocus(int timeoutMs) {
    // The desktop script starts the window manager just before the tests: a window shown
    // before it runs is framed late and may never get the focus, so show it again.
    QElapsedTimer t;
    // Started before the wait for the window manager, so both share one budget; even when that
    // wait uses it all, one attempt to show follows.
    t.start();
    (void)QTest::qWaitFor(windowManagerRunning, timeoutMs);
    while (true) {
        show();
        raise();
        activateWindow();
        const bool ok = QTest::qWaitFor(
            [&] {
                if (!windowHandle() || !windowHandle()->isExposed()) return false;
                if (!isActiveWindow()) activateWindow();
                line_->setFocus();
                return isActiveWindow() && line_->hasFocus();
            },
            1500);
        // Checked only after a full attempt, so the call can overrun: with 5000 ms, failed
        // attempts end near 1500, 3100, 4700 and 6300 ms, and the last returns false.
        if (ok || t.elapsed() > timeoutMs) {
            QTest::qWait(50);
            return ok;
        }
        hide();
        QTest::qWait(100);
    }
}

bool DesktopTestWindow::focusTextArea(int timeoutMs) {
    area_->setFocus();
    // A widget has the focus only in the active window, so showAndFocus must have succeeded first.
    return QTest::qWaitFor([&] { return area_->hasFocus(); }, timeoutMs);
}

QPoint DesktopTestWindow::centre() const {
    return mapToGlobal(rect().center());
}

// Xlib last: its macros (KeyPress, None) clash with the Qt code above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

TestUser::TestUser() : display_(XOpenDisplay(nullptr)) {}

TestUser::~TestUser() {
    if (display_) XCloseDisplay(display_);
}

unsigned TestUser::keycode(unsigned long keysym) const {
    return XKeysymToKeycode(display_, keysym);
}

// For Control and C the server gets Control down, C down, C up, Control up.
void TestUser::tap(unsigned long keysym, std::initializer_list<unsigned long> modifiers) {
    for (auto m : modifiers)
        XTestFakeKeyEvent(display_, keycode(m), True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode(keysym), True, CurrentTime);
    SelUser::sendingInput();
    XTestFakeKeyEvent(display_, keycode(keysym), False, CurrentTime);
    for (auto m : modifiers)
        XTestFakeKeyEvent(display_, keycode(m), False, CurrentTime);
    XSync(display_, False);
}

void TestUser::hold(unsigned long keysym, bool down) {
    SelUser::sendingInput();
    XTestFakeKeyEvent(display_, keycode(keysym), down ? True : False, CurrentTime);
    XSync(display_, False);
}

void TestUser::moveTo(QPoint p) {
    SelUser::sendingInput();
    XTestFakeMotionEvent(display_, -1, p.x(), p.y(), CurrentTime);
    XSync(display_, False);
}

void TestUser::click(int button, int times) {
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(display_, unsigned(button), True, CurrentTime);
        SelUser::sendingInput();
        XTestFakeButtonEvent(display_, unsigned(button), False, CurrentTime);
    }
    XSync(display_, False);
}

namespace {
// At namespace scope because an Xlib error handler is a plain function with no user data.
bool grabRefused = false;
int noteGrabError(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) grabRefused = true;
    return 0;
}
} // namespace

bool TestUser::grab(unsigned long keysym, unsigned modifierMask) {
    grabRefused = false;
    // Errors of earlier requests reach the old handler here; the second sync brings in the grab's
    // own error before that handler returns.
    XSync(display_, False);
    auto old = XSetErrorHandler(noteGrabError);
    XGrabKey(display_, int(keycode(keysym)), modifierMask, DefaultRootWindow(display_), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(old);
    return !grabRefused;
}

namespace {
bool windowManagerRunning() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    // True means look up only: the result is 0 if no client ever interned the name.
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool running = false;
    if (check != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success) {
            running = count == 1;
            if (data) XFree(data);
        }
    }
    XCloseDisplay(d);
    return running;
}
} // namespace
