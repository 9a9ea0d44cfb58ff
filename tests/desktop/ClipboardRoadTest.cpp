// The clipboard history on the real desktop: another process owns the clipboard, and the
// model's history, on the production services, records what the user would expect.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QWindow>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "../app/TestSupport.h"
#include "DesktopSupport.h"
#include "bar/BarController.h"
#include "features/ClipboardHistory.h"
#include "model/BriselModel.h"
#include "shell/LinuxServices.h"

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

class Owner {
  public:
    bool start(const std::vector<std::pair<QString, QByteArray>>& entries) {
        (void)ownerStarted;
        for (const auto& [type, data] : entries) {
            QFile f(folder.filePath(QString(type).replace('/', '%')));
            if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ownerFlag, folder.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
        return QTest::qWaitFor([&] { return process.canReadLine(); }, 20000) &&
               process.readLine().trimmed() == "owned";
    }
    ~Owner() {
        process.kill();
        process.waitForFinished(5000);
    }

  private:
    QTemporaryDir folder;
    QProcess process;
};

class ClipboardRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        QString why;
        services = LinuxServices::open(&why);
        ASSERT_TRUE(services) << why.toStdString();
        model = std::make_unique<BriselModel>(services->services());
        model->clipboardHistory().watchClipboard();
    }
    void TearDown() override {
        model.reset();
        services.reset();
    }

    bool lands(const std::function<bool(const Clip&)>& match) {
        return QTest::qWaitFor(
            [&] { return !model->clips().empty() && match(model->clips().front()); }, 20000);
    }
    bool landsText(const QString& text) {
        return lands([&](const Clip& c) { return c.text == text; });
    }

    QTemporaryDir config;
    EnvVar configVar{"BRISEL_CONFIG_DIR", config.path().toUtf8()};
    std::unique_ptr<LinuxServices> services;
    std::unique_ptr<BriselModel> model;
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
        ASSERT_TRUE(files.start({{"text/uri-list", "file:///etc/hostname\r\n"}, {"text/plain", "/etc/hostname"}}));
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
        for (int x = 0; x < noise.width(); ++x) line[x] = rng->generate() | 0xff000000u;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus() || QApplication::focusWidget() == &field; }, 10000));
    field.end(false);

    Clip clip;
    clip.id = QString::fromStdString(Records::newUuid());
    clip.text = QStringLiteral("pasted from the history");
    model->bar().show(QStringLiteral("before"), {200, 200});
    model->clipboardHistory().paste(clip);
    if (model->bar().state() && model->bar().state()->note &&
        model->bar().state()->note->endsWith(QLatin1String("is not built yet.")))
        GTEST_SKIP() << "replacing the selection is not built on this branch";
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == "before pasted from the history"; }, 20000))
        << field.text().toStdString();
}
