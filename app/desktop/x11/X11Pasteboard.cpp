#include "desktop/x11/X11Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QMimeData* current() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace

PasteSnapshot X11Pasteboard::snapshot() {
    const QMimeData* mime = current();
    if (!mime) return {};
    PasteItem item;
    for (const QString& format : mime->formats()) {
        QByteArray data = mime->data(format);
        // A target the owner could not convert reads as empty; markers are empty by design
        // and are kept: ours, and the transient, concealed and auto-generated types of the
        // pasteboard convention, without which a restored password would lose its mark.
        if (!data.isEmpty() || format.startsWith(QStringLiteral("application/x-brisel")) ||
            format.startsWith(QStringLiteral("org.nspasteboard.")))
            item.entries.emplace_back(format, std::move(data));
    }
    if (mime->hasImage()) item.image = qvariant_cast<QImage>(mime->imageData());
    if (item.entries.empty() && item.image.isNull()) return {};
    return {std::move(item)};
}

void X11Pasteboard::write(const PasteSnapshot& items) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    ++ownWrites;
    if (items.empty()) {
        clipboard->clear(QClipboard::Clipboard);
        return;
    }
    // CLIPBOARD holds one item; the first stands for the list.
    auto* mime = new QMimeData;
    const PasteItem& item = items.front();
    if (!item.image.isNull()) mime->setImageData(item.image);
    for (const auto& [type, data] : item.entries)
        mime->setData(type, data);
    clipboard->setMimeData(mime, QClipboard::Clipboard);
}

uint64_t X11Pasteboard::changeCount() {
    if (!watch.available()) return ownWrites;
    return watch.clipboardChanges();
}

std::optional<QString> X11Pasteboard::text() {
    const QMimeData* mime = current();
    if (!mime || !mime->hasText()) return std::nullopt;
    return mime->text();
}

std::optional<QByteArray> X11Pasteboard::data(const QString& type) {
    const QMimeData* mime = current();
    if (!mime || !mime->hasFormat(type)) return std::nullopt;
    return mime->data(type);
}
