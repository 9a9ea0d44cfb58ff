#include "model/SettingsTransfer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Disk.h"
#include "model/BriselModel.h"
#include "model/SettingForms.h"
#include "model/SettingKeys.h"

namespace {

const QString kMarker = QStringLiteral("BriselSettings");
const QString kNotOurs = QStringLiteral("That is not a Brisel settings file.");

// Whether the reader that loads the setting takes the value stored under its key.
using Reads = std::function<bool(const SettingsStore&, const QString&)>;

const std::map<QString, Reads>& readers() {
    static const std::map<QString, Reads> table = {
#define BRISEL_UNTIL_LOADED(start, fallback) start
#define BRISEL_READS(Type, field, Field, key, transfer, Form, fallback, trigger)                             \
    {QStringLiteral(key), [](const SettingsStore& store, const QString& k) {                                 \
         return SettingForms::Form::decode(store, k).isOk();                                                 \
     }},
        BRISEL_SETTINGS(BRISEL_READS)
#undef BRISEL_READS
#undef BRISEL_UNTIL_LOADED
    };
    return table;
}

Plist::Value toPlist(const SettingsValue& v) {
    return std::visit(
        [](const auto& x) -> Plist::Value {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QStringList>) {
                Plist::Array a;
                for (const auto& s : x)
                    a.emplace_back(s);
                return a;
            } else if constexpr (std::is_same_v<T, SettingsDict>) {
                Plist::Dict d;
                for (const auto& [k, e] : x)
                    d.emplace(k, toPlist(e));
                return d;
            } else {
                return Plist::Value(x);
            }
        },
        v.value);
}

// Whether the reader kept only the size of the value, or of a part of it.
bool oversized(const Plist::Value& v) {
    if (std::holds_alternative<Plist::Oversized>(v.value)) return true;
    if (const auto* a = std::get_if<Plist::Array>(&v.value))
        return std::any_of(a->begin(), a->end(), oversized);
    if (const auto* d = std::get_if<Plist::Dict>(&v.value))
        return std::any_of(d->begin(), d->end(), [](const auto& e) { return oversized(e.second); });
    return false;
}

// The value as the store keeps it; none for an array of anything but texts, which no
// setting holds, and for what the reader did not keep.
std::optional<SettingsValue> fromPlist(const Plist::Value& v) {
    return std::visit(
        [](const auto& x) -> std::optional<SettingsValue> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Plist::Array>) {
                QStringList list;
                for (const auto& e : x) {
                    const auto* s = std::get_if<QString>(&e.value);
                    if (!s) return std::nullopt;
                    list.push_back(*s);
                }
                return SettingsValue(list);
            } else if constexpr (std::is_same_v<T, Plist::Dict>) {
                SettingsDict d;
                for (const auto& [k, e] : x) {
                    auto value = fromPlist(e);
                    if (!value) return std::nullopt;
                    d.emplace(k, std::move(*value));
                }
                return SettingsValue(d);
            } else if constexpr (std::is_same_v<T, Plist::Oversized>) {
                return std::nullopt;
            } else {
                return SettingsValue(x);
            }
        },
        v.value);
}

// A regular file read through its descriptor a piece at a time, never past `cap` bytes
// (it may grow while it is read), so the parser never needs the whole file in memory.
class CappedFile : public QIODevice {
  public:
    CappedFile(int fd, qint64 cap) : fd_(fd), cap_(cap) { open(QIODevice::ReadOnly); }
    ~CappedFile() override { ::close(fd_); }
    bool isSequential() const override { return true; }
    bool grew() const { return grew_; }

  protected:
    qint64 readData(char* data, qint64 most) override {
        if (grew_) return -1;
        for (;;) {
            const ssize_t n = ::read(fd_, data, size_t(std::min(most, cap_ + 1 - done_)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if ((done_ += n) <= cap_) return n;
            grew_ = true;
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    int fd_;
    qint64 cap_, done_ = 0;
    bool grew_ = false;
};

// A regular file of at most the reader's bound, opened without waiting (a FIFO would block).
std::unique_ptr<CappedFile> openBounded(const QString& path, QString& why) {
    using Kind = Disk::ReadFailure::Kind;
    const auto failed = [&](Kind kind, int error = 0) -> std::unique_ptr<CappedFile> {
        const Disk::ReadFailure failure{{kind, error, Plist::kMaxBytes}};
        why = kind == Kind::missing  ? QStringLiteral("the file does not exist")
              : kind == Kind::system ? failure.why()
                                     : QStringLiteral("the file is ") + failure.why();
        return nullptr;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed(errno == ENOENT ? Kind::missing : Kind::system, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(Kind::notRegular);
    }
    if (st.st_size > Plist::kMaxBytes) {
        ::close(fd);
        return failed(Kind::tooLarge);
    }
    return std::make_unique<CappedFile>(fd, Plist::kMaxBytes);
}

// Replaces the file in one step, readable by the user alone; the error, or none.
std::optional<QString> writePrivately(const QString& path, const QByteArray& bytes) {
    if (const Outcome written = Disk::replace(path, bytes, Disk::Replace{0600, true, {}}); !written)
        return written.error();
    return std::nullopt;
}

QString backupPath(const SettingsStore& store, Instant now) {
    const QDir folder = QFileInfo(store.filePath()).absoluteDir();
    const QString stem = QStringLiteral("backup-before-import-") +
                         QDateTime::fromMSecsSinceEpoch(now.time_since_epoch().count(), Qt::UTC)
                             .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString path = folder.filePath(stem + QStringLiteral(".plist"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".plist"));
    return path;
}

// A file that is no settings file of ours says so; one the reader refused says why, so a
// file too large, too deep or of another kind is not taken for someone else's.
SettingsTransfer::Imported refused(QString why) {
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return {QStringLiteral("Could not import: %1. Nothing was changed.").arg(why), false, why, {}};
}

SettingsTransfer::Imported notOurs(const QString& why) {
    return {kNotOurs, false, why, {}};
}

SettingsTransfer::Imported notWritten(const QString& why) {
    return {QStringLiteral("Could not import: %1. Nothing was changed.").arg(why), false, why, {}};
}

} // namespace

const QStringList& SettingsTransfer::exportedKeys() {
    static const QStringList keys = [] {
        QStringList out;
        for (const SettingKeys::Row& row : SettingKeys::rows)
            if (row.transfer == Transfer::exported) out.push_back(SettingKeys::of(row.key));
        return out;
    }();
    return keys;
}

namespace {

SettingsDict exportedValues(const SettingsStore& store) {
    SettingsDict values;
    for (const QString& key : SettingsTransfer::exportedKeys())
        if (auto v = store.value(key)) values.emplace(key, std::move(*v));
    return values;
}

Plist::Dict rootOf(const SettingsDict& values) {
    Plist::Dict root{{kMarker, Plist::Value(1)}};
    for (const auto& [key, v] : values)
        root.emplace(key, toPlist(v));
    return root;
}

Plist::Written documentOf(const SettingsDict& values) {
    return Plist::write(rootOf(values));
}

// What the file for these values would take, without making it; nothing when it cannot be made.
std::optional<qint64> sizeOf(const SettingsDict& values) {
    return Plist::writtenSize(rootOf(values));
}

} // namespace

Plist::Written SettingsTransfer::document(const SettingsStore& store) {
    return documentOf(exportedValues(store));
}

QString SettingsTransfer::exportTo(const SettingsStore& store, const QString& path) {
    const Plist::Written file = document(store);
    if (!file.error.isEmpty()) return QStringLiteral("Could not save: ") + file.error;
    if (auto why = writePrivately(path, file.bytes)) return QStringLiteral("Could not save: ") + *why;
    return QStringLiteral("Saved to ") + QFileInfo(path).fileName() + QLatin1Char('.');
}

SettingsTransfer::Imported SettingsTransfer::importFrom(SettingsStore& store, const QString& path,
                                                        Instant now) {
    QString why;
    const auto file = openBounded(path, why);
    if (!file) return refused(why);
    // Texts and data no setting could hold are not decoded.
    const Plist::Read parsed =
        Plist::read(*file, {SettingsStore::kMaxInlineBytes, SettingsStore::kMaxValueBytes});
    if (file->grew()) {
        Disk::ReadFailure failure{{Disk::ReadFailure::Kind::tooLarge, 0, Plist::kMaxBytes}};
        return refused(QStringLiteral("the file is ") + failure.why());
    }
    if (!parsed.value) return refused(parsed.error);
    const auto* root = std::get_if<Plist::Dict>(&parsed.value->value);
    if (!root || !root->count(kMarker)) return notOurs(QStringLiteral("no dictionary with the marker"));

    // Each value as the store would keep it, checked by the setting's own reader.
    SettingsDict candidates;
    QStringList unread, tooLarge;
    for (const QString& key : exportedKeys()) {
        const auto it = root->find(key);
        if (it == root->end()) continue;
        if (oversized(it->second))
            tooLarge.push_back(key);
        else if (auto v = fromPlist(it->second))
            candidates.emplace(key, std::move(*v));
        else
            unread.push_back(key);
    }
    const SettingsStore preview = SettingsStore::inMemory(candidates);
    SettingsDict accepted;
    for (const QString& key : exportedKeys()) {
        if (!candidates.count(key)) continue;
        const SettingsValue& v = candidates.at(key);
        // Bounded as every setting is: the store would refuse it, so it stays as it was.
        if (SettingsStore::storedSize(v) > SettingsStore::boundOf(v))
            tooLarge.push_back(key);
        else if (readers().at(key)(preview, key))
            accepted.emplace(key, v);
        else
            unread.push_back(key);
    }
    // What is accepted must export and import again.
    SettingsDict after = exportedValues(store);
    for (const auto& [key, v] : accepted)
        after.insert_or_assign(key, v);
    for (const QString& key : unread)
        after.erase(key);
    if (const auto size = sizeOf(after); !size || *size > Plist::kMaxBytes)
        return notWritten(QStringLiteral("the settings would be larger than a settings file may be"));
    // A value that does not read gives its setting the default, as a stored value of the
    // wrong type does when the settings are loaded.
    Imported out{QStringLiteral("Settings imported."), true, {}, {}};
    if (!tooLarge.isEmpty())
        out.message +=
            QStringLiteral(" Too large to keep, so unchanged: %1.").arg(tooLarge.join(QStringLiteral(", ")));
    if (accepted.empty() && unread.isEmpty()) return out;
    // The values about to be replaced, as a file that imports them back.
    const Plist::Written previous = document(store);
    if (!previous.error.isEmpty())
        return notWritten(
            QStringLiteral("the current settings could not be kept aside (%1)").arg(previous.error));
    out.backup = backupPath(store, now);
    QDir().mkpath(QFileInfo(out.backup).absolutePath());
    if (auto failed = writePrivately(out.backup, previous.bytes))
        return notWritten(QStringLiteral("the current settings could not be kept aside (%1)").arg(*failed));
    if (const Outcome written = store.setAll(accepted, unread); !written) {
        QFile::remove(out.backup);
        return notWritten(written.error());
    }
    return out;
}
