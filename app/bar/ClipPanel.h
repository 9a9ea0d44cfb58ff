#pragma once
// The clipboard sub-panel of the bar: the search line, a hint, and one row per shown clip.
// Long-lived, owned by the bar view, so that the search field keeps its text and cursor
// across renders. Thumbnails are decoded once per clip, not per render, off the main
// thread: a screenshot takes tens of milliseconds, and nine of them would stall the bar.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "bar/RowParts.h"
#include "look/Chip.h"
#include "model/BarState.h"
#include "model/Clip.h"

class AskField;
class BarClips;
class BarSurface;
class BriselModel;
class QLabel;
class QVBoxLayout;

// A clip's image, scaled to fit its box, with rounded corners.
class ClipThumbnail : public QWidget {
  public:
    explicit ClipThumbnail(QWidget* parent);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
};

// One clip: its pin button, its image or one line of its text, and Paste.
class ClipRow : public QWidget {
  public:
    static constexpr double kContentWidth = 310;

    // Its pin goes to the history, its Paste to the bar.
    ClipRow(BarSurface& bar, BarClips& clips, QWidget* parent);
    // `thumbnail` is the clip's decoded image, null when it has none that reads.
    void draw(const Clip& clip, const QImage& thumbnail);

    const Clip& clip() const { return clip_; }
    SymbolButton* pin() const { return pin_; }
    QLabel* text() const { return text_; }
    ClipThumbnail* thumbnail() const { return thumbnail_; }
    Chip* paste() const;

  private:
    BarSurface& bar_;
    BarClips& clips_;
    Clip clip_;
    SymbolButton* pin_;
    QLabel* text_;
    ClipThumbnail* thumbnail_;
    ChipStrip* chips_ = nullptr;
};

class ClipPanel : public QWidget {
  public:
    static constexpr QSize kThumbnailBox{120, 40};

    // The model for the clips it holds, the bar the controls change, and the history's search.
    struct Context {
        BriselModel& model;
        BarSurface& bar;
        BarClips& clips;
    };

    ClipPanel(Context context, QWidget* parent);

    // Shows the panel for `state` (the bar view shows it only while the clips panel is open).
    void draw(const BarState& state);

    // A clip in place of the selection (a text as any replacement, undo toast included),
    // or a picture pasted with the bar out of the way.
    static void paste(BarSurface& bar, BarClips& clips, const Clip& clip);

    AskField* search() const { return search_; }
    // The hint shown when no clip is listed; hidden otherwise.
    QLabel* hint() const { return hint_; }
    std::vector<ClipRow*> rows() const;
    // Whether a thumbnail is still being decoded; its row shows the clip's text meanwhile.
    bool decoding() const;

    // PNG (or any image) data scaled to fit `kThumbnailBox` at `pixelRatio`; a null image
    // when the data does not read, or would take more memory than Qt's image allocation
    // limit allows.
    static QImage thumbnail(const QByteArray& data, double pixelRatio);

  private:
    struct Thumbnail {
        QImage image;
        bool ready = false;
    };
    void decode(const QString& id, const QByteArray& data, double pixelRatio);
    void decoded(const QString& id, const QImage& image);

    Context c_;
    QVBoxLayout* layout_;
    SymbolView* glass_;
    AskField* search_;
    QLabel* hint_;
    std::vector<QPointer<ClipRow>> rows_;
    // By clip id; kept while the clip is in the history.
    QHash<QString, Thumbnail> thumbnails_;
};
