#pragma once
// The clipboard history's decisions, as functions of what the owner offers: which offers
// are skipped, which type is read, the picture's stored form and the new list of clips.

#include <QByteArray>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

#include "desktop/ClipboardOffers.h"
#include "model/Clip.h"
#include "services/SettingsStore.h"

namespace ClipCapture {

inline constexpr int kMaxUnpinned = 30;
inline constexpr int kMaxImages = 8;
// The most text the unpinned clips older than the newest hold together, in UTF-16 units
// (16 MB): with the newest at the size cap and a capture under way, the history stays
// within a few tens of megabytes.
inline constexpr qsizetype kMostText = qsizetype(8) << 20;
inline constexpr double kMaxSide = 1200;

// Text is answered at once by any owner; a picture may first be encoded by its owner. A
// text is kept up to what a pinned clip can be stored with (the settings' bound of one
// value); a larger copy is not recorded.
inline constexpr ClipboardOffers::Bound textBound{std::chrono::milliseconds(500),
                                                  qsizetype(SettingsStore::kMaxValueBytes)};
inline constexpr ClipboardOffers::Bound imageBound{std::chrono::milliseconds(3000), qsizetype(64) << 20};
// A hint or a list of URIs is short.
inline constexpr ClipboardOffers::Bound smallBound{std::chrono::milliseconds(500), qsizetype(1) << 20};
// Qt's image allocation limit for a decoded picture, in megabytes: 4000 × 3000 fits many
// times, a file that declares 30000 × 30000 does not.
inline constexpr int kAllocationLimitMB = 256;
// The most pixels a picture may declare, at 4 bytes a pixel under that limit.
inline constexpr qint64 kMaxPixels = (qint64(kAllocationLimitMB) << 20) / 4;

// Ours, and the transient, concealed and auto-generated markers of the other convention.
bool marked(const QStringList& types);
inline const QString passwordHint = QStringLiteral("x-kde-passwordManagerHint");
// The hint's value, none when it could not be read: only a readable value other than
// "secret" lets the copy through.
bool hintSecret(const std::optional<QByteArray>& value);
// The file managers' copied-files types.
bool filesCopied(const QStringList& types);
// A text/uri-list that names only files.
bool onlyFileUris(const QByteArray& uriList);
// GNOME Files offers a copy of files as text that begins with this line.
bool filesAsText(const QString& text);

// The best offered type of plain text, and the text its data stands for.
std::optional<QString> textType(const QStringList& types);
QString textOf(const QString& type, const QByteArray& data);
// PNG, else JPEG, BMP, TIFF or WebP.
std::optional<QString> imageType(const QStringList& types);

// A key or token, also with white space around it.
bool isCredential(const QString& text);

// PNG of the image scaled down to at most maxSide pixels on its longer side (never up, at
// least one pixel a side); none when it cannot be drawn or encoded.
std::optional<QByteArray> png(const QImage& image, double maxSide);
// The same from encoded data, decoded under the allocation limit; none when its header
// declares more than kMaxPixels (base/PictureBudget's bounds for a decoder that makes it
// whole and for a progressive JPEG) or cannot be read. A PNG is read row by row into the small
// picture (features/PngShrink), never whole.
std::optional<QByteArray> png(const QByteArray& encoded, double maxSide);

// The list with `clip` at the front: an earlier clip of the same content gives up its pin
// and its place, then the unpinned ones are pruned to 30, of which 8 pictures, and the
// older ones past kMostText of text.
std::vector<Clip> withNew(std::vector<Clip> clips, Clip clip);

// Full case folding ("STRASSE" matches "straße"), Turkic in Turkish and Azeri.
QString folded(const QString& text, const QLocale& locale);
// Without the spaces and tabs (of any script) at either end; line breaks stay.
QString trimmedOfSpaces(const QString& text);

} // namespace ClipCapture
