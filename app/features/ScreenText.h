#pragma once
// Reading text off a picture of the screen: how the picture is prepared for the recogniser,
// which installed languages match the reader's, and the text taken from its output.

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace ScreenText {

// Lines of at least this many pixels (top of the tallest letter to the bottom of the
// lowest) the recogniser reads as they are (from 11 px letters on); smaller ones are
// enlarged towards kEnlargedLine, at most three times. Enlarging larger ones reads no better
// and costs time in proportion to the pixels.
inline constexpr int kReadableLine = 11;
inline constexpr int kEnlargedLine = 22;

// Grey, inverted when mostly dark (the recogniser reads dark text on light), and scaled up
// when its lines are small.
QImage prepare(const QImage& picture);
// The median height of the picture's lines of dark ink (grey, dark on light); none when
// it has none.
std::optional<int> lineHeight(const QImage& grey);

// The installed recogniser languages ("eng", "deu") that match the reader's language tags
// ("en", "de-CH"), in the reader's order; English when none match and it is installed, else
// the first installed; "osd" is no language.
QStringList languages(const QStringList& installed, const std::vector<std::string>& reader);

// The lines of the output that hold text, joined by one line feed and trimmed; none when
// no line does.
std::optional<QString> recognised(const QString& output);

} // namespace ScreenText
