/*
 * Draws the clipboard history as a reused set of rows under a search line, and sends what the user
 * does back to the history or the bar. Each draw reads the shown clips, starts a decode for a
 * picture it has no entry for, and fills the rows by position. A decode runs on the thread pool
 * and comes back through the event loop to the row that holds the clip by then. A pin or search
 * change goes to the history before the bar renders, so that render already sees it.
 */
#include "bar/ClipPanel.h"
#include "look/Widgets.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "bar/AskField.h"
#include "bar/BarSurface.h"
#include "features/BarClips.h"
#include "look/Look.h"
#include "model/BriselModel.h"

namespace {

constexpr double kPinSide = 10;
constexpr double kGlassSide = 11;

} // namespace

ClipThumbnail::ClipThumbnail(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Image"));
}

void ClipThumbnail::setImage(const QImage& image) {
    // Copies of a QImage share their cache key, so redrawing a row with the same picture costs no
    // layout and no repaint. Two null images also compare equal.
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
    updateGeometry();
    update();
}

QSize ClipThumbnail::sizeHint() const {
    // The size is in logical pixels: an image of 160 by 80 pixels at ratio 2 asks for 80 by 40. A
    // null image gives an invalid size, which means no preference.
    return image_.isNull() ? QSize() : image_.deviceIndependentSize().toSize();
}

void ClipThumbnail::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At the left edge and centred vertically: an image 30 high in a widget 40 high starts at 5.
    const QRectF box(QPointF(0, (height() - image_.deviceIndependentSize().height()) / 2),
                     image_.deviceIndependentSize());
    painter.setClipPath(Look::continuousRect(box, 4));
    painter.drawImage(box, image_);
}

ClipRow::ClipRow(BarSurface& bar, BarClips& clips, QWidget* parent)
    : QWidget(parent), bar_(bar), clips_(clips) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 0, 0, 0);
    line->setSpacing(8);
    // The row is reused for other clips, so its callbacks read clip_ when they run and don't
    // capture a clip when they are made.
    pin_ = new SymbolButton(
        kPinSide,
        [this] {
            clips_.togglePin(clip_);
            bar_.render();
        },
        this);
    auto* content = new QWidget(this);
    // The same width whether text or picture is inside, so the Paste chips line up from row to
    // row.
    content->setFixedWidth(int(kContentWidth));
    auto* inside = new QHBoxLayout(content);
    inside->setContentsMargins(0, 0, 0, 0);
    text_ = RowParts::label(Look::font(), content);
    thumbnail_ = new ClipThumbnail(content);
    inside->addWidget(text_);
    inside->addWidget(thumbnail_);
    inside->addStretch(1);
    line->addWidget(pin_);
    line->addWidget(content);
    line->addItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    chips_ = RowParts::chipStrip(line, this);
    chips_->set({RowParts::chip(QStringLiteral("Paste"), Chip::Style::smart(),
                                [this] { ClipPanel::paste(bar_, clips_, clip_); })});
}

Chip* ClipRow::paste() const {
    const std::vector<Chip*> chips = chips_->chips();
    return chips.empty() ? nullptr : chips.front();
}

void ClipRow::draw(const Clip& clip, const QImage& thumbnail) {
    // Kept before anything is drawn, as the pin and Paste act on this copy.
    clip_ = clip;
    const bool light = Look::isLight();
    pin_->set(clip.pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
              clip.pinned ? Look::accent() : Look::secondary(light));
    const QString name = clip.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    // The accessible name doubles as the record of the pin state last drawn, so name and tooltip
    // change together and only when that state does.
    if (pin_->accessibleName() != name) {
        pin_->setAccessibleName(name);
        pin_->setToolTip(clip.pinned ? QStringLiteral("Unpin")
                                     : QStringLiteral("Pin: keep it at the top, also after a restart"));
    }
    // Null covers a text clip, a picture still being decoded and one that does not read. All three
    // take the text label, which says "Image" when the clip has no text.
    const bool image = !thumbnail.isNull();
    thumbnail_->setImage(thumbnail);
    thumbnail_->setVisible(image);
    text_->setVisible(!image);
    if (!image) {
        const QString shown = clip.text
                                  ? RowParts::fitted(*clip.text, Look::font(), kContentWidth, Qt::ElideRight)
                                  : QStringLiteral("Image");
        if (text_->text() != shown) text_->setText(shown);
        RowParts::setTextColor(text_, Look::base(light));
    }
}

ClipPanel::ClipPanel(Context context, QWidget* parent) : QWidget(parent), c_(context) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    auto* searchLine = new QHBoxLayout();
    searchLine->setContentsMargins(6, 0, 0, 0);
    searchLine->setSpacing(6);
    glass_ = new SymbolView(QStringLiteral("magnifyingglass"), kGlassSide, this);
    search_ = new AskField(this);
    search_->setFixedSize(330, 20);
    searchLine->addWidget(glass_);
    searchLine->addWidget(search_);
    searchLine->addStretch(1);
    layout_->addLayout(searchLine);
    hint_ = RowParts::label(Look::small(), this);
    hint_->setContentsMargins(6, 0, 6, 0);
    hint_->hide();
    layout_->addWidget(hint_);
}

QImage ClipPanel::thumbnail(const QByteArray& data, double pixelRatio) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    // The reader checks the size in the header against Qt's allocation limit before it
    // allocates, so a small file claiming a huge image is refused, not decoded.
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return {};
    // The box in device pixels: at ratio 2 it is 240 by 80, so a picture of 1000 by 500 becomes
    // 160 by 80 and shows as 80 by 40. A picture smaller than the box is scaled up.
    const QSize box = (QSizeF(kThumbnailBox) * pixelRatio).toSize();
    QImage out = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Without the ratio on the image, sizeHint() and paintEvent() would take device pixels for
    // logical ones and show it too large.
    out.setDevicePixelRatio(pixelRatio);
    return out;
}

void ClipPanel::decode(const QString& id, const QByteArray& data, double pixelRatio) {
    // The panel may be gone when the image is ready: the answer goes through the
    // application object, which outlives the pool's work, and checks the panel there.
    QThreadPool::globalInstance()->start([panel = QPointer<ClipPanel>(this), id, data, pixelRatio] {
        const QImage image = thumbnail(data, pixelRatio);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [panel, id, image] {
                if (panel) panel->decoded(id, image);
            },
            Qt::QueuedConnection);
    });
}

// Marks the entry ready even when the image is null, so data that does not read is not decoded
// again at the next draw. If a search hides the clip now, no row matches and the image waits in
// the map.
void ClipPanel::decoded(const QString& id, const QImage& image) {
    const auto it = thumbnails_.find(id);
    if (it == thumbnails_.end()) return; // the clip left the history meanwhile
    *it = {image, true};
    for (ClipRow* row : rows())
        if (row->clip().id == id) row->draw(row->clip(), image);
}

bool ClipPanel::decoding() const {
    return std::any_of(thumbnails_.begin(), thumbnails_.end(), [](const Thumbnail& t) { return !t.ready; });
}

void ClipPanel::draw(const BarState&) {
    const bool light = Look::isLight();
    BarClips& history = c_.clips;
    BarSurface& bar = c_.bar;

    glass_->setColor(Look::secondary(light));
    RowParts::setTextColor(search_, Look::base(light));
    QPalette palette = search_->palette();
    // The palette is set only when a colour differs, since setting it makes the widget handle a
    // palette change.
    if (palette.color(QPalette::Base) != Qt::transparent ||
        palette.color(QPalette::PlaceholderText) != Look::secondary(light)) {
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::PlaceholderText, Look::secondary(light));
        search_->setPalette(palette);
    }
    // The field keeps these callbacks after draw() returns. They refer to the history and the bar
    // themselves, not to locals of this call, so both must outlive the field's use of them.
    search_->update(history.clipSearch(), QStringLiteral("Search the clipboard…"),
                    {[this, &history, &bar](const QString& text) {
                         history.setClipSearch(text);
                         bar.render();
                     },
                     [&history, &bar] {
                         // Asks the history again, so the first clip is the one that matches the
                         // search now, not at the last draw. With no match nothing is pasted.
                         const std::vector<Clip> shown = history.shownClips();
                         if (!shown.empty()) paste(bar, history, shown.front());
                     },
                     [&bar] { bar.hide(); }});
    // Typing goes to the field once the panel is key, which the controller makes it after
    // this draw; so the field asks for the focus on the next turn.
    QTimer::singleShot(0, search_, [field = search_] {
        if (field->isVisible() && field->window()->focusWidget() != field)
            field->setFocus(Qt::OtherFocusReason);
    });

    const std::vector<Clip> shown = history.shownClips();
    if (shown.empty()) {
        const QString text = c_.model.clips().empty()
                                 ? QStringLiteral("Nothing copied yet. Copies show up here.")
                                 : QStringLiteral("No match.");
        if (hint_->text() != text) hint_->setText(text);
        RowParts::setTextColor(hint_, Look::secondary(light));
    }
    hint_->setVisible(shown.empty());

    // Thumbnails live as long as their clip does.
    std::set<QString> ids;
    // Taken from the whole history, not from the shown clips: otherwise each search would drop the
    // pictures it filters out and decode them again afterwards.
    for (const Clip& clip : c_.model.clips())
        ids.insert(clip.id);
    thumbnails_.removeIf(
        [&ids](const QHash<QString, Thumbnail>::iterator it) { return !ids.contains(it.key()); });

    const double ratio = devicePixelRatioF();
    for (size_t i = 0; i < shown.size(); ++i) {
        const Clip& clip = shown[i];
        QImage image;
        if (clip.image) {
            auto it = thumbnails_.find(clip.id);
            if (it == thumbnails_.end()) {
                // The empty entry goes in before the decode starts, so renders that come meanwhile
                // find it and don't start a second one.
                it = thumbnails_.insert(clip.id, {});
                decode(clip.id, *clip.image, ratio);
            }
            image = it->image;
        }
        // Rows are matched by position, not by clip: with 3 rows and 5 clips, the first 3 are
        // redrawn and 2 are added. A row widget deleted elsewhere leaves a null pointer, and its
        // slot is filled again.
        if (i == rows_.size() || !rows_[i]) {
            auto* row = new ClipRow(c_.bar, c_.clips, this);
            if (i == rows_.size())
                rows_.emplace_back(row);
            else
                rows_[i] = row;
            // The search line and the hint are layout items 0 and 1, so row i belongs at 2 + i.
            // Another item above the rows must change this offset.
            layout_->insertWidget(int(2 + i), row);
            row->show();
        }
        rows_[i]->draw(clip, image);
    }
    while (rows_.size() > shown.size()) {
        Widgets::discard(layout_, rows_.back());
        rows_.pop_back();
    }
}

void ClipPanel::paste(BarSurface& bar, BarClips& clips, const Clip& clip) {
    // Text wins when a clip has both. A clip with neither does nothing and leaves the bar open.
    if (clip.text) {
        bar.replace(*clip.text);
        return;
    }
    if (!clip.image) return;
    bar.hide();
    clips.pasteImage(*clip.image);
}

std::vector<ClipRow*> ClipPanel::rows() const {
    std::vector<ClipRow*> out;
    // Skips rows whose widget is gone, so an index here need not be the same index in rows_.
    for (const QPointer<ClipRow>& row : rows_)
        if (row) out.push_back(row);
    return out;
}
