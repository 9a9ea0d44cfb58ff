// The clipboard history on the real desktop: another process owns the clipboard, and the
// model's history, on the production services, records what the user would expect, also
// when the owner misbehaves (a bare Xlib client that never answers or lists a million
// targets), with this process's main thread timed meanwhile.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtCore/qtestsupport_core.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../app/TestApp.h"
#include "../app/TestSupport.h"
#include "DesktopSupport.h"
#include "bar/BarController.h"
#include "bar/ClipPanel.h"
#include "desktop/Clipboard.h"
#include "features/ClipboardHistory.h"
#include "model/BriselModel.h"
#include "shell/LinuxServices.h"

// Last: they bring Xlib's macros.
#include "desktop/x11/X11Selections.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const char* const ownerFlag = "BRISEL_CLIP_OWNER";

// The child: owns the clipboard with the types and data of the files in the folder named
// by the flag (file name = type with "/" written as "%"), says so, and serves until killed.
int runOwner() {
    static int argc = 1;
    static char name[] = "clip-owner";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    auto* mime = new QMimeData;
    const QDir dir(QString::fromLocal8Bit(std::getenv(ownerFlag)));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        f.open(QIODevice::ReadOnly);
        mime->setData(QString(file).replace('%', '/'), f.readAll());
    }
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    std::cout << "owned" << std::endl;
    app.exec();
    std::_Exit(0);
}

const int ownerStarted = std::getenv(ownerFlag) ? runOwner() : 0;

const char* const hostileFlag = "BRISEL_HOSTILE_OWNER";

// The child: takes CLIPBOARD, says so, then behaves as the flag says. "silent" never reads
// a request; "targets:N" lists TARGETS, UTF8_STRING and N more, and gives its text.
int runHostile() {
    const std::string mode = std::getenv(hostileFlag);
    Display* d = XOpenDisplay(nullptr);
    if (!d) std::_Exit(2);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    if (XGetSelectionOwner(d, clipboard) != w) std::_Exit(3);
    std::cout << "owned" << std::endl;
    if (mode == "silent")
        for (;;)
            pause();
    const long extra = std::strtol(mode.c_str() + std::strlen("targets:"), nullptr, 10);
    std::vector<Atom> list = {targets, utf8};
    list.resize(size_t(extra) + 2, XA_STRING);
    std::vector<uint32_t> wire(list.begin(), list.end());
    const std::string text = "words from a long list";
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.requestor = r.requestor;
        answer.selection = r.selection;
        answer.target = r.target;
        answer.time = r.time;
        answer.property = r.property;
        if (r.target == targets)
            // Format 32 data is longs in Xlib's hands.
            XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        else if (r.target == utf8)
            XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        else
            answer.property = None;
        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&answer));
        XFlush(d);
    }
}

const int hostileStarted = std::getenv(hostileFlag) ? runHostile() : 0;

// A child process of this test that owns the clipboard as the flag tells it to.
class Child {
  public:
    bool launch(const char* flag, const QString& value) {
        (void)ownerStarted;
        (void)hostileStarted;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(flag, value);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
        return QTest::qWaitFor([&] { return process.canReadLine(); }, 20000) &&
               process.readLine().trimmed() == "owned";
    }
    ~Child() {
        process.kill();
        process.waitForFinished(5000);
    }

  private:
    QProcess process;
};

class Owner : Child {
  public:
    bool start(const std::vector<std::pair<QString, QByteArray>>& entries) {
        for (const auto& [type, data] : entries) {
            QFile f(folder.filePath(QString(type).replace('/', '%')));
            if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
        }
        return launch(ownerFlag, folder.path());
    }

  private:
    QTemporaryDir folder;
};

// An owner that misbehaves: "silent" or "targets:N" (see runHostile).
class Hostile : Child {
  public:
    bool start(const QString& mode) { return launch(hostileFlag, mode); }
};

class ClipboardRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        auto opened = LinuxServices::open();
        ASSERT_TRUE(opened) << opened.error().toStdString();
        services = std::move(opened).value();
        model = TestApp(services->platform());
        model.clipboardHistory().watchClipboard();
    }
    void TearDown() override {
        model.reset();
        services.reset();
    }

    bool lands(const std::function<bool(const Clip&)>& match) {
        return QTest::qWaitFor([&] { return !model->clips().empty() && match(model->clips().front()); },
                               20000);
    }
    bool landsText(const QString& text) {
        return lands([&](const Clip& c) { return c.text == text; });
    }

    QTemporaryDir config;
    EnvVar configVar{"BRISEL_CONFIG_DIR", config.path().toUtf8()};
    std::unique_ptr<LinuxServices> services;
    TestApp model;
};

} // namespace

TEST_F(ClipboardRoad, AnotherProcessesCopiesLandOrNotAsTheyShould) {
    {
        Owner owner;
        ASSERT_TRUE(owner.start({{"text/plain", "copied in another app"}, {"text/html", "<b>copied</b>"}}));
        ASSERT_TRUE(landsText("copied in another app"));
    }
    {
        Owner secret;
        ASSERT_TRUE(secret.start({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}));
        Owner files;
        ASSERT_TRUE(
            files.start({{"text/uri-list", "file:///etc/hostname\r\n"}, {"text/plain", "/etc/hostname"}}));
        // Something that does land comes after both, so they have been looked at.
        Owner after;
        ASSERT_TRUE(after.start({{"text/plain", "after them"}}));
        ASSERT_TRUE(landsText("after them"));
    }
    for (const Clip& c : model->clips()) {
        EXPECT_NE(c.text, QString("hunter2")) << "a password manager's copy";
        EXPECT_NE(c.text, QString("/etc/hostname")) << "a file copy";
    }
}

TEST_F(ClipboardRoad, ALargePictureIsKeptOnceAndSmall) {
    // About 10 MB of PNG: noise does not compress.
    QImage noise(2400, 1500, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = rng->generate() | 0xff000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "png"));
    ASSERT_GT(png.size(), 9 << 20);
    Owner owner;
    ASSERT_TRUE(owner.start({{"image/png", png}, {"image/bmp", QByteArray(100, 'x')}}));
    ASSERT_TRUE(lands([](const Clip& c) { return c.image.has_value(); }));
    EXPECT_EQ(model->clips().size(), 1u);
    QBuffer stored;
    stored.setData(*model->clips().front().image);
    stored.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader(&stored, "png").size(), QSize(1200, 750));
}

TEST_F(ClipboardRoad, PastingAClipPutsItIntoTheFocusedTextField) {
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Paste target"));
    field.setText(QStringLiteral("before "));
    field.show();
    field.activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return field.hasFocus() || QApplication::focusWidget() == &field; }, 10000));
    field.end(false);

    Clip clip;
    clip.id = QString::fromStdString(Records::newUuid());
    clip.text = QStringLiteral("pasted from the history");
    model.bar().show(QStringLiteral("before"), {200, 200});
    ClipPanel::paste(model.bar(), model.clipboardHistory(), clip);
    if (model.bar().state() && model.bar().state()->note &&
        model.bar().state()->note->endsWith(QLatin1String("is not built yet.")))
        GTEST_SKIP() << "replacing the selection is not built on this branch";
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == "before pasted from the history"; }, 20000))
        << field.text().toStdString();
}

// We own the clipboard (as after a put-back or a paste), then an owner that never answers
// takes it: the history's look at the new offer must not wait on the main thread.
TEST_F(ClipboardRoad, AnOwnerThatNeverAnswersDoesNotFreezeTheMainThread) {
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"), QClipboard::Clipboard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->clips().empty(); }, 10000)) << "our own text is a clip";
    Hostile silent;
    const qint64 stall = longestStall([&] {
        ASSERT_TRUE(silent.start(QStringLiteral("silent")));
        QTest::qWait(2500);
    });
    std::cout << "longest main-thread stall: " << stall << " ms" << std::endl;
    EXPECT_LT(stall, 1000);
    EXPECT_EQ(model->clips().front().text, QString("ours"));
}

// A list of a million targets is cut to its first ones, read within the deadline, and its
// text still lands.
TEST_F(ClipboardRoad, AMillionTargetsAreCutAndReadWithinTheDeadline) {
    Hostile lister;
    ASSERT_TRUE(lister.start(QStringLiteral("targets:1000000")));
    X11Selection::Reader reader;
    ASSERT_TRUE(reader.connected());
    QElapsedTimer timer;
    timer.start();
    auto outcome = X11Selection::Reader::Outcome::refused;
    const auto names = reader.targets(
        "CLIPBOARD", std::chrono::steady_clock::now() + std::chrono::milliseconds(500), &outcome);
    const qint64 took = timer.elapsed();
    ASSERT_EQ(outcome, X11Selection::Reader::Outcome::answered);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "TARGETS");
    EXPECT_EQ(names[1], "UTF8_STRING");
    EXPECT_LE(names.size(), 1024u);
    EXPECT_LT(took, 1500);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !model->clips().empty() &&
                   model->clips().front().text == QString("words from a long list");
        },
        10000));
}

// We own the clipboard (as after a paste), then an owner that never answers takes it: the
// clipboard's text, read for a snippet's {clipboard} or the pasted API key, is asked of that
// owner off the main thread, never through Qt's clipboard, which would convert its offer here.
TEST_F(ClipboardRoad, TheTextOfAnOwnerThatNeverAnswersIsNotAwaitedOnTheMainThread) {
    PasteItem ours;
    ours.entries.emplace_back(QStringLiteral("text/plain"), QByteArrayLiteral("ours"));
    services->platform().pasteboard->write({ours});
    ASSERT_EQ(QCoro::waitFor(services->platform().clipboard->text()), QString("ours"));
    Hostile silent;
    ASSERT_TRUE(silent.start(QStringLiteral("silent")));
    const qint64 stall = longestStall([&] {
        EXPECT_EQ(QCoro::waitFor(services->platform().clipboard->text()), std::nullopt);
        model.commands().pasteAPIKey();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.commands().keyMessage().has_value(); }, 5000));
    });
    std::cout << "longest main-thread stall: " << stall << " ms" << std::endl;
    EXPECT_LT(stall, 100);
}
