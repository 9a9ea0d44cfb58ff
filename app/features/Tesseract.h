#pragma once
// The Tesseract command as the recogniser: the picture goes to its standard input (no
// capture file), the text comes from its standard output. Looked up on PATH at every use;
// a watchdog ends a run that takes too long.

#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace Tesseract {

inline constexpr std::chrono::milliseconds kWatchdog{30'000};

// Where the command is; none when it is not installed.
std::optional<QString> program();
// The installed languages ("eng", "osd"); empty when the command is missing or fails.
// Listed once a run: later calls answer from memory while the command stays the same.
QCoro::Task<QStringList> installedLanguages(std::chrono::milliseconds watchdog = kWatchdog);
// For tests that change the command: the next call lists again.
void forgetLanguages();
// The picture as a binary portable greymap (PGM), which the command reads on its input.
QByteArray portableGreymap(const QImage& picture);
// The raw output for the picture in those languages; none when the command is missing,
// fails, or is still running when the watchdog ends it.
QCoro::Task<std::optional<QString>> read(QImage picture, QStringList languages,
                                         std::chrono::milliseconds watchdog = kWatchdog);

} // namespace Tesseract
