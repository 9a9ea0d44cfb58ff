#pragma once
// The [Desktop Entry] group of a desktop file (applications, autostart entries): read once
// here, bounded and without waiting on a FIFO, for every place that looks a key up.

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

class DesktopEntry {
  public:
    // A desktop file is small; a larger file is no desktop entry.
    static constexpr qint64 kMaxBytes = 1 << 20;

    // None when the file is missing, is no regular file or is larger than kMaxBytes.
    static std::optional<DesktopEntry> read(const QString& path);
    // The group of a desktop file's text.
    static DesktopEntry parse(QByteArrayView text);

    // The first value of `key` in the group (spaces around "=" do not count, the string
    // escapes are undone); empty when absent.
    QString value(QStringView key) const;
    const std::vector<std::pair<QString, QString>>& keys() const { return keys_; }

  private:
    std::vector<std::pair<QString, QString>> keys_;
};
