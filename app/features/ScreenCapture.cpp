/*
 * Runs one screen text capture as a coroutine: the caller's windows are cleared, a region is
 * picked, its picture is read and the text is returned. Picking and reading go through two
 * replaceable functions, by default the overlay and recognise(). The object may be destroyed
 * during a wait, so a QPointer is checked before a member is touched again. running_ spans all the
 * waits and turns away a second capture.
 */
#include "features/ScreenCapture.h"

#include <QPointer>

#include "base/OffThread.h"
#include "base/Wake.h"
#include "features/CaptureOverlay.h"
#include "features/ScreenText.h"
#include "features/Tesseract.h"
#include "model/BriselModel.h"

ScreenCapture::ScreenCapture(Context context) : c_(std::move(context)) {
    picker_ = [] { return CaptureOverlay::pick(); };
    reader_ = [this](QImage picture) { return recognise(std::move(picture)); };
}

QCoro::Task<std::optional<QString>> ScreenCapture::capture(Clear clear) {
    Log& log = c_.log;
    if (running_) {
        log.line(QStringLiteral("Brisel: a screen capture is already running."));
        co_return std::nullopt;
    }
    // Checked before clear() is called, so the caller's windows stay up when no text could be read
    // anyway.
    if (!Tesseract::program()) {
        log.line(QStringLiteral("Brisel: reading text off the screen needs the tesseract command "
                                "(package tesseract-ocr)."));
        co_return std::nullopt;
    }
    running_ = true;
    // Listed once a run, while the user drags: the read after the drag finds them known.
    Tesseract::installedLanguages();
    const QPointer<ScreenCapture> self(this);
    // What was on the screen of ours goes; the windows under it repaint before the screens
    // are frozen.
    if (clear && clear()) {
        Wake wake;
        wake.after(std::chrono::milliseconds(150));
        co_await wake.next();
        if (!self) co_return std::nullopt;
    }
    const std::optional<QImage> picture = co_await picker_();
    if (!self) co_return std::nullopt;
    std::optional<QString> text;
    if (picture && !picture->isNull()) text = co_await reader_(*picture);
    if (!self) co_return std::nullopt;
    // Reached also when nothing was picked or read: a cancelled capture must not block the next
    // one.
    running_ = false;
    if (!text) co_return std::nullopt;
    c_.model.countUse("screenText", std::nullopt);
    co_return text;
}

QCoro::Task<std::optional<QString>> ScreenCapture::recognise(QImage picture) {
    const QPointer<ScreenCapture> self(this);
    const QStringList installed = co_await Tesseract::installedLanguages();
    if (!self) co_return std::nullopt;
    const QStringList langs = ScreenText::languages(installed, c_.readerLanguages);
    // The last use of a member is above, so the waits from here on need no check of self.
    QFuture<QImage> prepared =
        offThread([picture = std::move(picture)] { return ScreenText::prepare(picture); });
    co_await prepared;
    const auto output = co_await Tesseract::read(prepared.result(), langs);
    if (!output) co_return std::nullopt;
    co_return ScreenText::recognised(*output);
}
