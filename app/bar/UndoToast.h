#pragma once
// The small card that confirms a replaced selection and offers to undo it. A pure view: it
// keeps no state and only calls the undo it was made with.

#include <QString>
#include <QWidget>

#include <functional>

class Chip;

class UndoToast : public QWidget {
  public:
    static inline const QString text = QStringLiteral("Replaced");
    // Two spaces before the chord, as the chip reads.
    static inline const QString undoTitle = QStringLiteral("Undo  Ctrl+Z");

    // Without an undo the toast only confirms: where the undo chord cannot reach the paste,
    // offering it would be a button that does nothing. `opaque`: no compositor, so the
    // card's corners are filled too.
    UndoToast(std::function<void()> undo, bool opaque, QWidget* parent = nullptr);

    // The Undo chip; none when the toast only confirms.
    Chip* undoChip() const { return chip_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Chip* chip_ = nullptr;
    bool opaque_;
};
