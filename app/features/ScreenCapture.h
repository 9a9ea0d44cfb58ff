#pragma once
// Screen text capture as a whole: the caller's windows out of the way, a region picked on
// the frozen screens, its text recognised and handed back to the caller. One capture at a time:
// a capture hot key while one runs is ignored. Made and owned by shell/App before the hot
// keys are on.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

class BriselModel;
class Log;

class ScreenCapture : public QObject {
    Q_OBJECT
  public:
    struct Context {
        // Where a capture that read text is counted.
        BriselModel& settings;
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
    // Takes the caller's windows off the screen before the picture; whether one was shown.
    using Clear = std::function<bool()>;
    // The text of the region picked; none when nothing was picked or read, or a capture runs.
    QCoro::Task<std::optional<QString>> capture(Clear clear);

  private:
    QCoro::Task<std::optional<QString>> recognise(QImage picture);

    Context c_;
    Picker picker_;
    Reader reader_;
    bool running_ = false;
};
