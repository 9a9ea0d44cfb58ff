/*
 * Starts the test program a second time as a window in a process of its own, and drives that
 * window from the test. The parent passes the field's text in an environment variable; the child
 * notices it before main, prints its widgets' geometry line by line, closes with a ready line,
 * then answers commands from standard input one at a time. Start turns those lines into screen
 * positions, and ask relies on one reply per command to stay in step. The input functions at the
 * end send XTest events to screen coordinates over their own X connection.
 */
#include "SelTestWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWindow>
#include <QtCore/qtestsupport_core.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <signal.h>
#include <unistd.h>

namespace {

// A plain pointer to a literal, so it is set before the dynamic initialisation that reads it.
// Being set is what makes the process a child; an empty text counts too.
const char* const childFlag = "BRISEL_SEL_TEST_WINDOW";

QString rect(const QWidget* w) {
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1 %2 %3 %4").arg(p.x()).arg(p.y()).arg(w->width()).arg(w->height());
}

// The flush matters: output to a pipe is held back in blocks, and the parent would wait for the
// line until its timeout.
void say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// The child: runs before main and never returns to it.
int runChild() {
    // QApplication keeps referring to argc and argv for its whole life, hence static storage.
    static int argc = 1;
    static char name[] = "sel-test-window";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Selection test window"));
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(qEnvironmentVariable(childFlag));
    auto* row = new QHBoxLayout;
    auto* button = new QPushButton(QStringLiteral("Press"));
    auto* area = new QPlainTextEdit;
    QString lines;
    // Far more lines than a 300 pixel high window can hold, so the vertical scroll bar has a real
    // place to report.
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    area->setPlainText(lines);
    layout->addWidget(line);
    row->addWidget(button);
    row->addWidget(area);
    layout->addLayout(row);
    window.resize(500, 300);
    window.move(200, 200);
    window.show();
    window.raise();
    window.activateWindow();
    (void)QTest::qWaitFor(
        [&] {
            // The window manager may ignore or delay an activation, so each poll asks again. The
            // wait's result is dropped because the ready line tells how it ended.
            if (window.isActiveWindow() && line->hasFocus()) return true;
            window.activateWindow();
            line->setFocus();
            return false;
        },
        5000);
    line->deselect();
    // With the cursor at 0, the rectangle asked for below marks the left edge of the first
    // character, where a drag over the first word begins.
    line->setCursorPosition(0);
    QFontMetrics metrics(line->font());
    const QRect text = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint start = line->mapToGlobal(QPoint(text.center().x(), line->height() / 2));
    say(QStringLiteral("window %1").arg(rect(&window)));
    say(QStringLiteral("line %1").arg(rect(line)));
    say(QStringLiteral("button %1").arg(rect(button)));
    say(QStringLiteral("scroll %1").arg(rect(area->verticalScrollBar())));
    say(QStringLiteral("text %1 %2 %3")
            .arg(start.x())
            .arg(start.y())
            .arg(metrics.horizontalAdvance(line->text().section(' ', 0, 0))));
    // Must stay the last line of the greeting: start stops reading here, and a later line would be
    // taken for the reply to the first command.
    say(QStringLiteral("ready %1").arg(window.isActiveWindow() ? "focused" : "unfocused"));

    // Commands arrive through the event loop, so the window goes on painting and serving its
    // clipboard data between them.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        // Null at end of input, so the child also leaves when its parent is gone. Only one line is
        // taken per wake-up, and lines already read ahead by stdio cause no new one: send the next
        // command after the reply.
        if (!fgets(buffer, sizeof buffer, stdin)) {
            app.quit();
            return;
        }
        const QString command = QString::fromUtf8(buffer).trimmed();
        // "own a b" gives the word "own" and the rest "a b".
        const QString word = command.section(' ', 0, 0), rest = command.section(' ', 1);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (word == "own") { // the user's clipboard: several targets
            auto* mime = new QMimeData;
            mime->setData("text/plain", rest.toUtf8());
            mime->setData("text/html", "<b>" + rest.toUtf8() + "</b>");
            mime->setData("application/x-sel-test", "raw\x01\x02");
            clipboard->setMimeData(mime, QClipboard::Clipboard);
            say("owned");
        } else if (word == "secret") { // a password manager's item
            auto* mime = new QMimeData;
            mime->setData("text/plain", rest.toUtf8());
            mime->setData("x-kde-passwordManagerHint", "secret");
            clipboard->setMimeData(mime, QClipboard::Clipboard);
            say("secreted");
        } else if (word == "conceal") { // the macOS convention's concealed item, its marker empty
            auto* mime = new QMimeData;
            mime->setData("text/plain", rest.toUtf8());
            mime->setData("org.nspasteboard.ConcealedType", QByteArray());
            clipboard->setMimeData(mime, QClipboard::Clipboard);
            say("concealed");
        } else if (word == "formats") {
            const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
            say("formats " + (mime ? mime->formats().join(' ') : QString()));
        } else if (word == "copy") { // what Ctrl+C does
            clipboard->setText(rest, QClipboard::Clipboard);
            say("copied");
        } else if (word == "primary") {
            clipboard->setText(rest, QClipboard::Selection);
            say("primaried");
        } else if (word == "dump") { // what another application reads from the clipboard
            const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
            // Hex keeps control bytes and spaces from breaking the one-line reply: the custom item
            // "raw\x01\x02" reads 7261770102. A format that is absent leaves nothing after its
            // "=".
            QStringList parts;
            if (mime)
                for (const QString& f : {QStringLiteral("text/plain"), QStringLiteral("text/html"),
                                         QStringLiteral("application/x-sel-test")})
                    parts << f + "=" + QString::fromLatin1(mime->data(f).toHex());
            say("dump " + parts.join(' '));
        } else if (word == "focused") {
            say(QStringLiteral("focused %1").arg(window.isActiveWindow() ? 1 : 0));
        } else if (word == "focus") {
            // Only a request; the reply does not mean the focus has arrived, which "focused"
            // tells.
            window.activateWindow();
            line->setFocus();
            say("focusing");
        } else if (word == "quit") {
            app.quit();
        }
    });
    app.exec();
    // Ends the process in the middle of static initialisation, without destructors and without
    // going on to main.
    std::_Exit(0);
}

// Before main: the child never reaches the tests.
const int childStarted = std::getenv(childFlag) ? runChild() : 0;

QRect parseRect(const QString& line) {
    const QStringList p = line.split(' ');
    if (p.size() < 5) return {};
    return {p[1].toInt(), p[2].toInt(), p[3].toInt(), p[4].toInt()};
}

} // namespace

SelTestWindow::SelTestWindow() = default;

// A child stopped by a signal could not read the quit command, so it is continued first. It then
// has two seconds to leave before it is killed.
SelTestWindow::~SelTestWindow() {
    if (!process) return;
    ::kill(pid_t(process->processId()), SIGCONT);
    process->write("quit\n");
    if (!process->waitForFinished(2000)) {
        process->kill();
        process->waitForFinished(2000);
    }
}

qint64 SelTestWindow::pid() const {
    return process ? process->processId() : 0;
}

// Waits with the event loop running and gives up early when the child exits. Empty means a
// timeout, an exit or a blank line.
QString SelTestWindow::readLine(int timeoutMs) {
    (void)QTest::qWaitFor([&] { return process->canReadLine() || process->state() != QProcess::Running; },
                          timeoutMs);
    if (!process->canReadLine()) return {};
    return QString::fromUtf8(process->readLine()).trimmed();
}

bool SelTestWindow::start(const QString& lineText) {
    (void)childStarted;
    process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childFlag, lineText);
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), {});
    if (!process->waitForStarted(5000)) return false;
    for (;;) {
        // The child may spend 5 seconds on getting the focus before its first line, so the limit
        // for each line has to be longer.
        const QString l = readLine(8000);
        if (l.isEmpty()) return false;
        if (l.startsWith("window "))
            window = parseRect(l);
        else if (l.startsWith("line "))
            line = parseRect(l);
        else if (l.startsWith("button "))
            button = parseRect(l);
        else if (l.startsWith("scroll "))
            scrollBar = parseRect(l);
        else if (l.startsWith("text ")) {
            const QStringList p = l.split(' ');
            textStart = QPoint(p[1].toInt(), p[2].toInt());
            firstWordWidth = p[3].toInt();
        } else if (l.startsWith("ready ")) {
            // Give the accessibility bridge a moment to register the new application.
            QTest::qWait(300);
            return l == "ready focused";
        }
    }
}

QString SelTestWindow::ask(const QString& command, int timeoutMs) {
    process->write(command.toUtf8() + "\n");
    return readLine(timeoutMs);
}

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace SelUser {

namespace {
Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}
// The receivers' turn to handle the events.
void flush() {
    // Returns once the server has processed the requests; False leaves queued events alone.
    XSync(display(), False);
    QTest::qWait(30);
}
QElapsedTimer lastInput;
} // namespace

QElapsedTimer sinceLastInput() {
    return lastInput;
}

void sendingInput() {
    lastInput.start();
}

void moveTo(QPoint at) {
    sendingInput();
    XTestFakeMotionEvent(display(), -1, at.x(), at.y(), CurrentTime);
    flush();
}

void press(QPoint at) {
    moveTo(at);
    // Started again, since moveTo has already waited in flush: the time counts from the button,
    // not from the motion.
    sendingInput();
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    flush();
}

void release() {
    sendingInput();
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    flush();
}

void drag(QPoint from, QPoint to) {
    press(from);
    // From x 100 to 180 the pointer stops at 110, 120 and so on up to 180. Multiplying comes
    // before dividing, as i / 8 alone would be 0 until the last step.
    for (int i = 1; i <= 8; ++i)
        moveTo(from + (to - from) * i / 8);
    release();
}

void click(QPoint at, int times) {
    moveTo(at);
    // No flush between the clicks, so they come fast enough to count as a double or triple click.
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(display(), 1, True, CurrentTime);
        sendingInput();
        XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    }
    flush();
}

// The keysym only picks a physical key: XK_A and XK_a press the same one, so a capital needs shift
// as well. Shift goes down first and comes up last, to cover the whole press.
void key(unsigned long keysym, bool shift) {
    Display* d = display();
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), True, CurrentTime);
    sendingInput();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    flush();
}

} // namespace SelUser
