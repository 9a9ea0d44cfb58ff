#include "features/ScreenCapture.h"

#include <QPointer>

#include "bar/BarController.h"
#include "base/OffThread.h"
#include "base/Wake.h"
#include "desktop/Pointer.h"
#include "features/CaptureOverlay.h"
#include "features/ScreenText.h"
#include "features/Tesseract.h"
#include "model/BriselModel.h"
#include "model/Parts.h"

void BarController::captureScreenText() {
    if (ScreenCapture* capture = parts_.screenCapture)
        capture->capture();
    else
        model_.services().log->line(QStringLiteral("Brisel: reading text off the screen is not set up."));
}

ScreenCapture::ScreenCapture(BriselModel& model, Parts& parts) : model_(model), parts_(parts) {
    picker_ = [] { return CaptureOverlay::pick(); };
    reader_ = [this](QImage picture) { return recognise(std::move(picture)); };
}

QCoro::Task<> ScreenCapture::capture() {
    Log& log = *model_.services().log;
    if (running_) {
        log.line(QStringLiteral("Brisel: a screen capture is already running."));
        co_return;
    }
    if (!Tesseract::program()) {
        log.line(QStringLiteral("Brisel: reading text off the screen needs the tesseract command "
                                "(package tesseract-ocr)."));
        co_return;
    }
    running_ = true;
    // Listed once a run, while the user drags: the read after the drag finds them known.
    Tesseract::installedLanguages();
    const QPointer<ScreenCapture> self(this);
    BarController& bar = parts_.bar();
    const bool shown = bar.visible();
    bar.hide();
    // Out at once, not faded, so that it is not in the picture; the windows under it
    // repaint before the screens are frozen.
    bar.panel().orderOut();
    if (shown) {
        Wake wake;
        wake.after(std::chrono::milliseconds(150));
        co_await wake.next();
        if (!self) co_return;
    }
    const std::optional<QImage> picture = co_await picker_();
    if (!self) co_return;
    std::optional<QString> text;
    if (picture && !picture->isNull()) text = co_await reader_(*picture);
    if (!self) co_return;
    running_ = false;
    if (!text) co_return;
    model_.countUse("screenText", std::nullopt);
    parts_.bar().show(*text, QPointF(model_.services().pointer->location()), std::nullopt);
}

QCoro::Task<std::optional<QString>> ScreenCapture::recognise(QImage picture) {
    const QPointer<ScreenCapture> self(this);
    const QStringList installed = co_await Tesseract::installedLanguages();
    if (!self) co_return std::nullopt;
    const QStringList langs = ScreenText::languages(installed, model_.services().readerLanguages);
    QFuture<QImage> prepared =
        offThread([picture = std::move(picture)] { return ScreenText::prepare(picture); });
    co_await prepared;
    const auto output = co_await Tesseract::read(prepared.result(), langs);
    if (!output) co_return std::nullopt;
    co_return ScreenText::recognised(*output);
}
