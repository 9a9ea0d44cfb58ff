#pragma once
// Screen text capture as a whole: the bar out of the way, a region picked on the frozen
// screens, its text recognised, the bar shown for it at the pointer. One capture at a time:
// a capture hot key while one runs is ignored. Made and owned by the application shell,
// which hands it to the model (BriselModel::screenCapture) before the hot keys are on.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class BriselModel;
struct Parts;

class ScreenCapture : public QObject {
    Q_OBJECT
  public:
    ScreenCapture(BriselModel& model, Parts& parts);

    // Picks a region (the overlay) and reads its text (Tesseract); tests put fakes here.
    using Picker = std::function<QCoro::Task<std::optional<QImage>>()>;
    using Reader = std::function<QCoro::Task<std::optional<QString>>(QImage)>;
    void setPicker(Picker picker) { picker_ = std::move(picker); }
    void setReader(Reader reader) { reader_ = std::move(reader); }

    bool running() const { return running_; }
    QCoro::Task<> capture();

  private:
    QCoro::Task<std::optional<QString>> recognise(QImage picture);

    BriselModel& model_;
    Parts& parts_;
    Picker picker_;
    Reader reader_;
    bool running_ = false;
};
