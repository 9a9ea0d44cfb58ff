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

// Grey, inverted when mostly dark (the recogniser reads dark text on light), and scaled up
// so that screen-sized letters grow to the height it reads best, up to three times.
QImage prepare(const QImage& picture);

// The installed recogniser languages ("eng", "deu") that match the reader's language tags
// ("en", "de-CH"), in the reader's order; English when none match and it is installed, else
// the first installed; "osd" is no language.
QStringList languages(const QStringList& installed, const std::vector<std::string>& reader);

// The lines of the output that hold text, joined by one line feed and trimmed; none when
// no line does.
std::optional<QString> recognised(const QString& output);

} // namespace ScreenText
