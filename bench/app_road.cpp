// The main road as the user feels it: from the XTest button release (or the hot key) to the
// bar's window mapped, with the real tray application and a test window in processes of
// their own. Needs the test desktop:
//   bash scripts/with-desktop.sh build/bench/bench_app_road
// Each benchmark reports p50 and p95 in milliseconds over its runs.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

// Last: they bring Xlib's macros.
#include "../tests/desktop/BriselProcess.h"
#include "BenchSupport.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

const char* const windowFlag = "BRISEL_ROAD_BENCH_WINDOW";
const QString lineText = QStringLiteral("alpha beta gamma");

// Text the user selects by dragging and copies with Ctrl+C, with no accessible text and
// no PRIMARY selection: the only way to its text is the copy fallback.
class PlainText : public QWidget {
  public:
    PlainText() {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(40);
    }
    int from = 0, to = 0;
    int indexAt(int x) const {
        const QFontMetrics m(font());
        for (int i = 0; i <= lineText.size(); ++i)
            if (10 + m.horizontalAdvance(lineText.left(i)) >= x) return i;
        return int(lineText.size());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawText(QPoint(10, height() / 2), lineText);
    }
    void mousePressEvent(QMouseEvent* e) override { from = to = indexAt(int(e->position().x())); }
    void mouseMoveEvent(QMouseEvent* e) override { to = indexAt(int(e->position().x())); }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy) && from != to)
            QGuiApplication::clipboard()->setText(lineText.mid(std::min(from, to), std::abs(to - from)));
    }
};

// The child: a window with either a line field (read over AT-SPI) or the plain text above.
int runWindow(const QString& mode) {
    static int argc = 1;
    static char name[] = "road-bench-window";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* field = nullptr;
    if (mode == "copy") {
        field = new PlainText;
    } else {
        auto* line = new QLineEdit(lineText);
        line->setCursorPosition(0); // the caret marks where the text begins
        field = line;
    }
    layout->addWidget(field);
    layout->addStretch();
    window.resize(500, 200);
    window.move(200, 200);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitFor(
        [&] {
            if (window.isActiveWindow() && field->hasFocus()) return true;
            window.activateWindow();
            field->setFocus();
            return false;
        },
        10000);
    QTest::qWait(300); // the accessibility bridge registers the new application
    const QFontMetrics m(field->font());
    const int left =
        mode == "copy" ? 10 : field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const QPoint start = field->mapToGlobal(QPoint(left, field->height() / 2));
    std::cout << "text " << start.x() << " " << start.y() << " " << m.horizontalAdvance("alpha") << " "
              << window.mapToGlobal(QPoint(window.width() / 2, window.height() - 20)).y() << std::endl;
    app.exec();
    std::_Exit(0);
}

const int windowStarted =
    std::getenv(windowFlag) ? runWindow(QString::fromLocal8Bit(std::getenv(windowFlag))) : 0;

Display* xtest() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

void moveTo(QPoint at) {
    XTestFakeMotionEvent(xtest(), -1, at.x(), at.y(), CurrentTime);
    XSync(xtest(), False);
    QThread::msleep(10);
}

// Restarted right before each button event goes to the server: the figures run from the
// release as sent, not from the round trip after it.
QElapsedTimer lastButton;

void button(bool down) {
    lastButton.start();
    XTestFakeButtonEvent(xtest(), 1, down, CurrentTime);
    XSync(xtest(), False);
}

void drag(QPoint from, QPoint to) {
    moveTo(from);
    button(true);
    for (int i = 1; i <= 8; ++i)
        moveTo(from + (to - from) * i / 8);
    button(false);
}

void click(QPoint at) {
    moveTo(at);
    button(true);
    button(false);
}

void hotKey() {
    Display* d = xtest();
    const unsigned long chord[] = {XK_Control_L, XK_Alt_L, XK_Super_L, XK_m};
    for (unsigned long k : chord)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
    XSync(d, False);
}

// The test window in a process of its own, and where its text is.
struct Window {
    QProcess process;
    QPoint textStart, empty;
    int wordWidth = 0;
    bool start(const char* mode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(windowFlag, mode);
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", QString(mode) == "copy" ? "0" : "1");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
        if (!process.waitForStarted(10000) || !QTest::qWaitFor([&] { return process.canReadLine(); }, 20000))
            return false;
        const QStringList p = QString::fromUtf8(process.readLine()).trimmed().split(' ');
        if (p.size() != 5) return false;
        textStart = QPoint(p[1].toInt(), p[2].toInt());
        wordWidth = p[3].toInt();
        empty = QPoint(textStart.x() + 100, p[4].toInt());
        return true;
    }
    ~Window() {
        process.kill();
        process.waitForFinished(5000);
    }
};

QString briselExe() {
    const QByteArray given = qgetenv("BRISEL_EXE");
    if (!given.isEmpty()) return QString::fromLocal8Bit(given);
    return QCoreApplication::applicationDirPath() + "/../app/brisel";
}

// Milliseconds until Brisel maps a panel, polled every millisecond; -1 after 10 s.
double msUntilBar(const BriselProcess& brisel, const QElapsedTimer& since) {
    while (since.elapsed() < 10000) {
        if (!brisel.panels().empty()) return double(since.nsecsElapsed()) / 1e6;
        QThread::usleep(1000);
    }
    return -1;
}

void report(benchmark::State& state, std::vector<double> ms) {
    BenchSupport::reportPercentiles(state, std::move(ms));
}

// One gesture per run: a plain click clears the selection and closes the bar, then the
// gesture; the time runs from its last XTest event to the bar mapped.
template <typename Gesture>
void measure(benchmark::State& state, const char* mode, bool automatic, Gesture gesture) {
    Window window;
    BriselProcess brisel;
    if (!window.start(mode)) return state.SkipWithError("the test window did not come up");
    if (!brisel.start(briselExe(),
                      [&](SettingsStore& s) { s.setBool(QStringLiteral("automatic"), automatic); }))
        return state.SkipWithError(("Brisel did not start: " + brisel.logText()).c_str());
    std::vector<double> ms;
    for (auto _ : state) {
        click(window.empty);
        if (!brisel.waitForNoBar()) return state.SkipWithError("the bar did not close");
        QThread::msleep(600); // past the double-click interval: the next press is a new gesture
        QElapsedTimer since;
        gesture(window, since);
        const double t = msUntilBar(brisel, since);
        if (t < 0) return state.SkipWithError(("no bar: " + brisel.logText()).c_str());
        state.SetIterationTime(t / 1000);
        ms.push_back(t);
        brisel.logText(); // keep its pipe drained
    }
    report(state, ms);
}

void dragFirstWord(Window& w, QElapsedTimer& since) {
    const QPoint from = w.textStart - QPoint(2, 0);
    drag(from, from + QPoint(w.wordWidth + 2, 0));
    since = lastButton;
}

void BM_ReleaseToBarOverAccessibility(benchmark::State& state) {
    measure(state, "a11y", true, dragFirstWord);
}
BENCHMARK(BM_ReleaseToBarOverAccessibility)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReleaseToBarThroughCopy(benchmark::State& state) {
    measure(state, "copy", true, dragFirstWord);
}
BENCHMARK(BM_ReleaseToBarThroughCopy)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HotKeyToBar(benchmark::State& state) {
    measure(state, "a11y", false, [](Window& w, QElapsedTimer& since) {
        dragFirstWord(w, since); // automatic opening is off: no bar from the drag
        QThread::msleep(300);
        since.start();
        hotKey();
    });
}
BENCHMARK(BM_HotKeyToBar)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    (void)windowStarted;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::cerr << "bench_app_road needs an X display: run it through scripts/with-desktop.sh\n";
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
