#pragma once
// Screen text capture as a whole: the caller's windows out of the way, a region picked on
// the frozen screens, its text recognised and handed back to the caller. One capture at a time:
// a capture hot key while one runs is ignored. Made and owned by shell/App, which hands it
// to the bar as its TextCapture, before the hot keys are on.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "features/TextCapture.h"

class BriselModel;
class Log;

class ScreenCapture : public QObject, public TextCapture {
    Q_OBJECT
  public:
    struct Context {
        // Where a capture that read text is counted.
        BriselModel& model;
        Log& log;
        // The reader's languages, first the ones the recognition tries.
        std::vector<std::string> readerLanguages;
    };
    explicit ScreenCapture(Context context);

    // Picks a region (the overlay) and reads its text (Tesseract); tests put fakes here.
    using Picker = std::function<QCoro::Task<std::optional<QImage>>()>;
    using Reader = std::function<QCoro::Task<std::optional<QString>>(QImage)>;
    void setPicker(Picker picker) { picker_ = std::move(picker); }
    void setReader(Reader reader) { reader_ = std::move(reader); }

    bool running() const { return running_; }
    QCoro::Task<std::optional<QString>> capture(Clear clear) override;

  private:
    QCoro::Task<std::optional<QString>> recognise(QImage picture);

    Context c_;
    Picker picker_;
    Reader reader_;
    bool running_ = false;
};
