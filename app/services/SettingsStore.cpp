#include "services/SettingsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <memory>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Disk.h"
#include "base/JsonMembers.h"

using nlohmann::json;

namespace {

// Data and dictionaries are tagged objects so that a dictionary never reads back as data
// and a text list stays distinct from a dictionary.
constexpr const char* kData = "$data";
constexpr const char* kFile = "$file";
constexpr const char* kDict = "$dict";

std::string utf8(const QString& s) {
    return s.toStdString();
}
QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

json SettingsValue::toJson(Form form) const {
    return std::visit(
        [form](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64> || std::is_same_v<T, double>)
                return json(x);
            else if constexpr (std::is_same_v<T, QString>)
                return json(utf8(x));
            else if constexpr (std::is_same_v<T, QStringList>) {
                json a = json::array();
                for (const auto& s : x)
                    a.push_back(utf8(s));
                return a;
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                json b64 = x.toBase64().toStdString();
                return form == Form::tagged ? json{{kData, b64}} : b64;
            } else {
                json o = json::object();
                for (const auto& [k, e] : x)
                    o[utf8(k)] = e.toJson(form);
                return form == Form::tagged ? json{{kDict, o}} : o;
            }
        },
        value);
}

namespace {

json encode(const SettingsValue& v) {
    return v.toJson(SettingsValue::Form::tagged);
}

// Dictionaries nest no deeper than this; a hand-made file with deeper ones would overflow
// the stack of every process that reads it.
constexpr int kMaxDictDepth = 64;

std::optional<SettingsValue> decode(const json& j, int depth, bool& tooDeep);

// A dictionary nested deeper than kMaxDictDepth sets `tooDeep`, and the whole value is
// dropped rather than cut short.
std::optional<SettingsDict> decodeDict(const json& o, int depth, bool& tooDeep) {
    if (!o.is_object()) return std::nullopt;
    if (depth > kMaxDictDepth) {
        tooDeep = true;
        return std::nullopt;
    }
    SettingsDict d;
    for (const auto& [k, v] : o.items()) {
        auto value = decode(v, depth, tooDeep);
        if (tooDeep) return std::nullopt;
        if (value) d.emplace(qstr(k), *value);
    }
    return d;
}

std::optional<SettingsValue> decode(const json& j, int depth, bool& tooDeep) {
    if (j.is_boolean()) return SettingsValue(j.get<bool>());
    if (j.is_number_integer()) return SettingsValue(qint64(j.get<int64_t>()));
    if (j.is_number_float()) return SettingsValue(j.get<double>());
    if (j.is_string()) return SettingsValue(qstr(j.get<std::string>()));
    if (j.is_array()) {
        QStringList list;
        for (const auto& e : j) {
            if (!e.is_string()) return std::nullopt;
            list.push_back(qstr(e.get<std::string>()));
        }
        return SettingsValue(list);
    }
    if (j.is_object() && j.size() == 1) {
        if (auto it = j.find(kData); it != j.end() && it->is_string())
            return SettingsValue(QByteArray::fromBase64(QByteArray::fromStdString(it->get<std::string>())));
        if (auto it = j.find(kDict); it != j.end())
            if (auto d = decodeDict(*it, depth + 1, tooDeep)) return SettingsValue(*d);
    }
    return std::nullopt;
}

std::optional<SettingsValue> decode(const json& j) {
    bool tooDeep = false;
    auto value = decode(j, 0, tooDeep);
    return tooDeep ? std::nullopt : value;
}

bool finite(const SettingsValue& v) {
    if (const auto* d = std::get_if<double>(&v.value)) return std::isfinite(*d);
    if (const auto* dict = std::get_if<SettingsDict>(&v.value))
        for (const auto& [k, e] : *dict)
            if (!finite(e)) return false;
    return true;
}

// As the reader counts: a dictionary at the top is level 1.
bool tooDeep(const SettingsValue& v, int depth = 1) {
    const auto* dict = std::get_if<SettingsDict>(&v.value);
    if (!dict) return false;
    if (depth > kMaxDictDepth) return true;
    for (const auto& [k, e] : *dict)
        if (tooDeep(e, depth + 1)) return true;
    return false;
}

// The first few names, so that one line stays one line however many went.
QString named(const QStringList& names) {
    constexpr int kNamed = 5;
    QString out = names.mid(0, kNamed).join(QStringLiteral(", "));
    if (names.size() > kNamed) out += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return out;
}

// Keeps the newest copies named `prefix`* in `folder`, at most kKeptCopies of them within
// kKeptCopyBytes (the newest always), and removes the rest with one line.
void prune(const QString& folder, const QString& prefix) {
    const QFileInfoList copies =
        QDir(folder).entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Time);
    qint64 bytes = 0;
    QStringList removed;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const QFileInfo& copy = copies[i];
        if (copy.isSymLink()) continue;
        bytes += copy.size();
        const bool keep =
            i == 0 || (i < SettingsStore::kKeptCopies && bytes <= SettingsStore::kKeptCopyBytes);
        if (!keep && QFile::remove(copy.filePath())) removed << copy.fileName();
    }
    if (!removed.isEmpty())
        qInfo("Brisel: removed %d old copies beside the settings, keeping the newest of %s*: %s",
              int(removed.size()), qPrintable(prefix), qPrintable(named(removed)));
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An exclusive lock on a file beside the settings, held across reload, merge and write, so
// that the application, the hook and the ask mode never drop each other's keys.
} // namespace

class SettingsStore::WriteLock {
  public:
    explicit WriteLock(const QString& folder) {
        Disk::makeFolder(folder, 0700);
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/settings.lock"));
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            why_ = QStringLiteral("the lock file cannot be opened: %1").arg(errnoText(errno));
            return;
        }
        // Bounded: a process that holds the lock and hangs must not freeze every writer.
        for (int waited = 0; waited < kWaitMs; waited += kStepMs) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            QThread::msleep(kStepMs);
        }
        why_ = QStringLiteral("another process holds the settings lock");
    }
    ~WriteLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return held_; }
    const QString& why() const { return why_; }

  private:
    static constexpr int kWaitMs = 5000;
    static constexpr int kStepMs = 5;
    int fd_ = -1;
    bool held_ = false;
    QString why_;
};

qint64 SettingsStore::boundOf(const SettingsValue& v) {
    return std::holds_alternative<QByteArray>(v.value) ? kMaxValueBytes : kMaxInlineBytes;
}

qint64 SettingsStore::storedSize(const SettingsValue& v) {
    if (const auto* bytes = std::get_if<QByteArray>(&v.value)) return bytes->size();
    return qint64(encode(v).dump(-1, ' ', false, json::error_handler_t::replace).size());
}

QString SettingsStore::defaultFolder() {
    const QString own = qEnvironmentVariable("BRISEL_CONFIG_DIR");
    if (!own.isEmpty()) return own;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG path is invalid and must be ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/brisel");
}

SettingsStore::SettingsStore(QString folder)
    : folder_(std::move(folder)), file_(folder_ + QStringLiteral("/settings.json")) {}

SettingsStore SettingsStore::inMemory(const SettingsDict& values) {
    SettingsStore store{QString()};
    store.memoryOnly_ = true;
    store.loaded_ = true;
    for (const auto& [key, v] : values)
        store.entries_[key] = Entry{v, {}, {}};
    return store;
}

QString SettingsStore::writePath() const {
    // Write through a symbolic link, so that a settings file kept elsewhere (dotfiles)
    // stays linked instead of being replaced by a plain file.
    QFileInfo info(file_);
    if (!info.isSymLink()) return file_;
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    return info.symLinkTarget(); // dangling: its folder must exist already
}

QString SettingsStore::sideFolder() const {
    return QFileInfo(writePath()).absolutePath() + QStringLiteral("/settings.data");
}

void SettingsStore::ensureLoaded() const {
    if (!loaded_) reload();
}

void SettingsStore::reload() const {
    if (memoryOnly_) return;
    sideCache_.clear();
    load();
}

namespace {

// The text with every number outside a string that a double cannot hold (1e400) written
// as 0: valid JSON the parser refuses, which must cost its one value, not the whole file.
QByteArray withFiniteNumbers(const QByteArray& bytes) {
    QByteArray out = bytes;
    bool inString = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9')) continue;
        qsizetype end = i + 1;
        while (end < out.size() && (std::isdigit(uchar(out[end])) || std::strchr(".eE+-", out[end])))
            ++end;
        const std::string number(out.constData() + i, size_t(end - i));
        if (!std::isfinite(std::strtod(number.c_str(), nullptr)))
            for (qsizetype k = i; k < end; ++k)
                out[k] = k == end - 1 ? '0' : ' ';
        i = end - 1;
    }
    return out;
}

bool parses(const QByteArray& bytes) {
    // Checked without building the document: a large file would cost many times its size.
    if (bytes.trimmed().isEmpty()) return false;
    if (!json::accept(bytes.begin(), bytes.end())) {
        const QByteArray finite = withFiniteNumbers(bytes);
        if (finite == bytes || !json::accept(finite.begin(), finite.end())) return false;
    }
    return JsonMembers::scan(std::string_view(bytes.constData(), size_t(bytes.size()))).has_value();
}

// The file as it stands once it parses, or once it has stopped changing: an editor that
// saves in place truncates it first, and a half-written file must not count as unreadable.
Result<Disk::Read, Disk::ReadFailure> settledRead(const QString& path, qint64 cap, bool settle) {
    auto read = Disk::read(path, cap);
    if (!read || !settle || parses(read->bytes)) return read;
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    while (clock.elapsed() < SettingsStore::kSettleLimitMs &&
           quiet.elapsed() < SettingsStore::kSettleQuietMs) {
        QThread::msleep(25);
        auto again = Disk::read(path, cap);
        if (!again || parses(again->bytes)) return again;
        if (again->bytes != read->bytes) {
            read = std::move(again);
            quiet.restart();
        }
    }
    return read;
}

} // namespace

void SettingsStore::load() const {
    loaded_ = true;
    unreadableOnDisk_ = false;
    refused_.clear();
    if (!tightened_) tighten();
    stamp_ = stampNow();
    // A file already found unreadable, and not changed since, is not waited on again.
    const bool settle = !(stamp_.size >= 0 && stamp_ == unreadableStamp_);
    const auto read = settledRead(file_, kMaxSettingsBytes, settle);
    if (!read && read.error().kind == Disk::ReadFailure::Kind::tooLarge) {
        // Not settings but something else, or settings grown past all use: read as an
        // unreadable file is, without reading it at all.
        unreadableOnDisk_ = true;
        unreadableStamp_ = stamp_;
        return;
    }
    if (!read && !read.error().missing()) {
        // There, but it does not open: never taken for missing, never written over.
        refused_ = read.error().why();
        return;
    }
    if (!read) { // missing: a first start
        entries_.clear();
        return;
    }
    const QByteArray& bytes = read->bytes;
    if (!parses(bytes)) {
        // An unreadable file reads as what the store held before (nothing on a first start:
        // the defaults apply). It is kept aside before the first write replaces it.
        unreadableOnDisk_ = !bytes.trimmed().isEmpty();
        unreadableStamp_ = stampNow();
        return;
    }
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    const auto object = JsonMembers::scan(text);
    if (object->members.size() > kMaxSettings) {
        unreadableOnDisk_ = true;
        unreadableStamp_ = stamp_;
        return;
    }
    entries_.clear();
    for (const JsonMembers::Member& m : object->members) {
        // Each member is kept as its text and decoded when first asked for: reading costs
        // about the file's size, and a member written back unchanged keeps its bytes.
        const std::string_view span = m.value(text);
        Entry entry{std::nullopt, {}, QByteArray(span.data(), qsizetype(span.size()))};
        // Side references are read at once, so that no write drops a file still in use.
        if (span.size() < 4096 && span.starts_with('{')) {
            const json v = json::parse(span, nullptr, false);
            if (v.is_object() && v.size() == 1)
                if (auto it = v.find(kFile); it != v.end() && it->is_string()) {
                    const QString name = qstr(it->get<std::string>());
                    // Only plain names: a reference must not reach outside the side folder.
                    if (!name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')))
                        entry = Entry{std::nullopt, name, {}};
                }
        }
        entries_[qstr(m.key)] = std::move(entry);
    }
}

const std::optional<SettingsValue>& SettingsStore::decoded(const Entry& e) const {
    if (e.raw.isEmpty() || e.decoded) return e.inlineValue;
    e.decoded = true;
    // A member past the bound, or one this version cannot read, is written back as it was.
    if (e.raw.size() > kMaxInlineBytes) return e.inlineValue;
    const std::string_view span(e.raw.constData(), size_t(e.raw.size()));
    // Parsing and freeing do not recurse; decoding stops at kMaxDictDepth.
    const json v = json::parse(span, nullptr, false);
    // An integer past 64 bits parses as a double: its digits are kept instead.
    const bool wideInteger = v.is_number_float() && span.find_first_of(".eE") == std::string_view::npos;
    if (!wideInteger) e.inlineValue = decode(v);
    return e.inlineValue;
}

void SettingsStore::tighten() const {
    tightened_ = true;
    QDir folder(folder_);
    if (!folder.exists()) return;
    Disk::tighten(folder_, 0700);
    for (const QFileInfo& f :
         folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (f.isSymLink()) continue;
        if (f.isDir()) {
            if (f.fileName() != QStringLiteral("settings.data")) continue;
            Disk::tighten(f.filePath(), 0700);
            for (const QFileInfo& side : QDir(f.filePath()).entryInfoList(QDir::Files | QDir::Hidden))
                if (!side.isSymLink()) Disk::tighten(side.filePath(), 0600);
        } else {
            Disk::tighten(f.filePath(), 0600);
        }
    }
    // A settings file kept elsewhere through a link is the user's own: it is left as it is.
}

SettingsStore::Stamp SettingsStore::stampNow() const {
    struct stat st {};
    if (::stat(QFile::encodeName(file_).constData(), &st) != 0) return {};
    return {quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<QByteArray> SettingsStore::readSide(const QString& name) const {
    if (name.isEmpty()) return std::nullopt; // a member kept as written
    if (auto it = sideCache_.constFind(name); it != sideCache_.constEnd()) return *it;
    const auto read = Disk::read(sideFolder() + QLatin1Char('/') + name, kMaxValueBytes);
    if (!read) return std::nullopt;
    sideCache_.insert(name, read->bytes);
    return read->bytes;
}

bool SettingsStore::contains(const QString& key) const {
    return value(key).has_value();
}

std::optional<SettingsValue> SettingsStore::value(const QString& key) const {
    ensureLoaded();
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    if (const auto& v = decoded(it->second)) return v;
    if (auto bytes = readSide(it->second.sideFile)) return SettingsValue(*bytes);
    return std::nullopt;
}

template <typename T> static std::optional<T> as(const std::optional<SettingsValue>& v) {
    if (!v) return std::nullopt;
    if (const auto* x = std::get_if<T>(&v->value)) return *x;
    return std::nullopt;
}

std::optional<bool> SettingsStore::boolean(const QString& key) const {
    return as<bool>(value(key));
}
std::optional<qint64> SettingsStore::integer(const QString& key) const {
    return as<qint64>(value(key));
}
std::optional<QString> SettingsStore::text(const QString& key) const {
    return as<QString>(value(key));
}
std::optional<QString> SettingsStore::text(const QString& key, qsizetype mostBytes) const {
    ensureLoaded();
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // The quotes around the text are no part of it.
    if (!it->second.decoded && it->second.raw.size() > mostBytes + 2) return std::nullopt;
    auto found = text(key);
    if (found && found->toUtf8().size() > mostBytes) return std::nullopt;
    return found;
}
std::optional<QStringList> SettingsStore::textList(const QString& key) const {
    return as<QStringList>(value(key));
}
std::optional<SettingsDict> SettingsStore::dictionary(const QString& key) const {
    return as<SettingsDict>(value(key));
}

std::optional<QByteArray> SettingsStore::data(const QString& key) const {
    ensureLoaded();
    // Side-file data is read here without going through a copy of every entry.
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    if (const auto& v = decoded(it->second)) return as<QByteArray>(v);
    return readSide(it->second.sideFile);
}

std::optional<double> SettingsStore::number(const QString& key) const {
    const auto v = value(key);
    if (auto d = as<double>(v)) return d;
    if (auto i = as<qint64>(v)) return double(*i);
    return std::nullopt;
}

QStringList SettingsStore::keys() const {
    ensureLoaded();
    QStringList out;
    for (const auto& [k, e] : entries_)
        if (decoded(e) || !e.sideFile.isEmpty()) out.push_back(k);
    return out;
}

Outcome SettingsStore::write(const std::map<QString, Entry>& entries) const {
    // Compact, one member a line: what the store wrote always reads back within its cap.
    const auto dumped = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
    std::string text = "{";
    for (const auto& [k, e] : entries) {
        text += text.size() == 1 ? "\n" : ",\n";
        text += dumped(json(utf8(k))) + ":";
        if (!e.raw.isEmpty())
            text.append(e.raw.constData(), size_t(e.raw.size()));
        else if (e.inlineValue)
            text += dumped(encode(*e.inlineValue));
        else
            text += dumped(json{{kFile, utf8(e.sideFile)}});
    }
    text += text.size() == 1 ? "}\n" : "\n}\n";
    // What a read would refuse is never written: the next read would drop every setting.
    if (qint64(text.size()) > kMaxSettingsBytes)
        return QStringLiteral("the file would be larger than %1 MiB").arg(kMaxSettingsBytes >> 20);
    if (entries.size() > kMaxSettings)
        return QStringLiteral("the file would hold more than %1 settings").arg(kMaxSettings);
    const QString path = writePath();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);
    if (unreadableOnDisk_) {
        if (Outcome kept = keepUnreadable(path); !kept) return kept;
        unreadableOnDisk_ = false;
    }
    // The file about to be replaced, held open: an in-place save still under way lands there.
    int replaced = -1;
    qint64 readSize = -1, readMtime = 0;
    if (editorKept_ && editorContext_) {
        replaced = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat held {};
        if (replaced >= 0 && (::fstat(replaced, &held) != 0 || !S_ISREG(held.st_mode))) {
            ::close(replaced);
            replaced = -1;
        } else if (replaced >= 0) {
            // As it was read; one replaced since then is new to us as it is now.
            const bool asRead = quint64(held.st_ino) == stamp_.inode;
            readSize = asRead ? stamp_.size : qint64(held.st_size);
            readMtime =
                asRead ? stamp_.mtimeNs : qint64(held.st_mtim.tv_sec) * 1'000'000'000 + held.st_mtim.tv_nsec;
        }
    }
    if (const Outcome written = Disk::replace(path, QByteArrayView(text.data(), qsizetype(text.size())));
        !written) {
        if (replaced >= 0) ::close(replaced);
        return written.error();
    }
    stamp_ = stampNow();
    if (replaced >= 0) watchReplaced(replaced, readSize, readMtime, path);
    return Done{};
}

Outcome SettingsStore::keepUnreadable(const QString& path) const {
    const QFileInfo file(path);
    const QString prefix = file.fileName() + QStringLiteral(".unreadable-");
    // Another process (a hook, --ask) may have kept this very file already.
    const QByteArray bytes = [&] {
        QFile f(path);
        return f.size() <= kMaxSettingsBytes && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    if (!bytes.isEmpty())
        for (const QFileInfo& copy : file.dir().entryInfoList({prefix + QLatin1Char('*')}, QDir::Files)) {
            if (copy.size() != bytes.size()) continue;
            QFile f(copy.filePath());
            if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes) return Done{};
        }
    // Once a start: a file that goes on turning unreadable is left for the user to mend.
    if (!keptAside_.isEmpty())
        return QStringLiteral("%1 does not read, so it is left as it is").arg(file.fileName());
    const QString base =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
    QString aside = base;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    // A copy as it is now (an editor may go on writing the file); the bytes read above go
    // through a temporary file that a start clears should the copy be stopped.
    const bool copied = bytes.isEmpty()
                            ? QFile::copy(path, aside)
                            : Disk::replace(aside, bytes, {.newMode = 0600, .forceMode = true}).ok();
    if (!copied) return QStringLiteral("the unreadable settings file could not be kept aside");
    QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    keptAside_ = aside;
    qWarning("Brisel: the settings file could not be read; it was kept as %s", qPrintable(aside));
    prune(file.absolutePath(), prefix);
    return Done{};
}

void SettingsStore::tidy() {
    if (memoryOnly_) return;
    const QFileInfo file(writePath());
    const QString folder = file.absolutePath();
    // Under the lock no other store is between making a temporary file and renaming it; the
    // age keeps clear of writers that take no lock (a backup being written).
    if (const WriteLock lock(folder_); lock.held()) {
        const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-kStaleTemporarySeconds);
        QStringList removed;
        for (const QString& where : {folder, sideFolder()})
            for (const QFileInfo& temporary :
                 QDir(where).entryInfoList({QStringLiteral(".*.brisel-*")}, QDir::Files | QDir::Hidden)) {
                if (temporary.isSymLink() || temporary.ownerId() != ::getuid() ||
                    temporary.lastModified().toUTC() > stale)
                    continue;
                if (QFile::remove(temporary.filePath())) removed << temporary.fileName();
            }
        if (!removed.isEmpty())
            qInfo("Brisel: removed %d temporary files that stopped writes left beside the settings: %s",
                  int(removed.size()), qPrintable(named(removed)));
    }
    for (const QString& kind : {QStringLiteral(".editor-"), QStringLiteral(".unreadable-")})
        prune(folder, file.fileName() + kind);
    // The backups of unreadable values, one kind a key.
    static const QRegularExpression backup(QStringLiteral(R"(^(backup-.+-)\d{8}T\d{6}Z(-\d+)?\.json$)"));
    const QString own = QFileInfo(file_).absolutePath();
    QSet<QString> keys;
    for (const QString& name : QDir(own).entryList({QStringLiteral("backup-*.json")}, QDir::Files))
        if (const auto match = backup.match(name); match.hasMatch()) keys.insert(match.captured(1));
    for (const QString& prefix : keys)
        prune(own, prefix);
}

void SettingsStore::watchEditorSaves(QObject* context, std::function<void(const QString&)> kept) {
    editorContext_ = context;
    editorKept_ = std::move(kept);
}

namespace {

// A file replaced by a write, watched for a save that lands in it after all.
struct Replaced {
    int fd = -1;
    qint64 size = -1, mtimeNs = 0; // as read
    qint64 seenSize = -1, seenMtimeNs = 0;
    QElapsedTimer since, quiet;
    QString path;
    std::function<void(const QString&)> kept;
    ~Replaced() {
        if (fd >= 0) ::close(fd);
    }
    // Whether the watch is over.
    bool check() {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return true;
        const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        const bool changed = qint64(st.st_size) != size || mtime != mtimeNs;
        const bool over = since.elapsed() >= SettingsStore::kSettleLimitMs;
        if (!changed) return over;
        if (qint64(st.st_size) != seenSize || mtime != seenMtimeNs) {
            seenSize = qint64(st.st_size);
            seenMtimeNs = mtime;
            quiet.restart();
            if (!over) return false;
        }
        if (!over && quiet.elapsed() < SettingsStore::kSettleQuietMs) return false;
        keep();
        return true;
    }
    void keep() {
        if (seenSize <= 0 || seenSize > SettingsStore::kMaxSettingsBytes) return;
        QByteArray bytes(qsizetype(seenSize), Qt::Uninitialized);
        const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
        if (got <= 0) return;
        bytes.truncate(qsizetype(got));
        if (bytes.trimmed().isEmpty()) return;
        const QString base = path + QStringLiteral(".editor-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = base;
        int out = -1;
        for (int n = 2; n < 100; ++n) {
            out = ::open(QFile::encodeName(aside).constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (out >= 0 || errno != EEXIST) break;
            aside = base + QStringLiteral("-%1").arg(n);
        }
        if (out < 0) return;
        const bool whole = ::write(out, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::close(out);
        if (!whole) return;
        const QFileInfo file(path);
        prune(file.absolutePath(), file.fileName() + QStringLiteral(".editor-"));
        if (kept) kept(aside);
    }
};

void watchOn(QObject* context, std::shared_ptr<Replaced> file) {
    if (file->check()) return;
    QTimer::singleShot(100, context, [context, file] { watchOn(context, file); });
}

} // namespace

void SettingsStore::watchReplaced(int fd, qint64 size, qint64 mtimeNs, const QString& path) const {
    auto file = std::make_shared<Replaced>();
    file->fd = fd;
    file->size = size;
    file->mtimeNs = mtimeNs;
    file->path = path;
    file->kept = editorKept_;
    file->since.start();
    file->quiet.start();
    watchOn(editorContext_, std::move(file));
}

Outcome SettingsStore::beginWrite(std::optional<WriteLock>& lock) {
    if (memoryOnly_) return QStringLiteral("a store held in memory is never written");
    // Only our own folder is made; a link's target folder must be there already.
    lock.emplace(folder_);
    if (!lock->held()) return lock->why();
    // Always read again under the lock: two quick writes can leave inode, size and time as
    // they were, and a merge into stale entries would drop the other writer's keys.
    load();
    if (!refused_.isEmpty())
        return QStringLiteral("it cannot be opened (%1), so it is left as it is").arg(refused_);
    return Done{};
}

Outcome SettingsStore::set(const QString& key, const SettingsValue& v) {
    return setAll({{key, v}});
}

Outcome SettingsStore::stage(std::map<QString, Entry>& entries, const QString& key, const SettingsValue& v) {
    Entry entry{v, {}};
    const auto* bytes = std::get_if<QByteArray>(&v.value);
    if (bytes && bytes->size() > kSideFileThreshold) {
        // Named after the content: the old file stays valid until the new reference is
        // committed, so a crash between the two writes loses nothing.
        const QString name =
            QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex()) +
            QStringLiteral(".bin");
        const QString path = sideFolder() + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path)) {
            Disk::makeFolder(sideFolder(), 0700);
            if (const Outcome written = Disk::replace(path, *bytes); !written) return written.error();
        }
        entry = Entry{std::nullopt, name, {}};
        sideCache_.insert(name, *bytes);
    }
    entries[key] = entry;
    return Done{};
}

Outcome SettingsStore::setAll(const std::map<QString, SettingsValue>& values, const QStringList& removing) {
    for (const auto& [key, v] : values) {
        // JSON has no NaN or infinity.
        if (!finite(v)) return QStringLiteral("a number that JSON cannot hold");
        if (tooDeep(v)) return QStringLiteral("%1 nests deeper than %2 levels").arg(key).arg(kMaxDictDepth);
        if (storedSize(v) > boundOf(v))
            return QStringLiteral("%1 would hold more than %2 MiB")
                .arg(key)
                .arg(double(boundOf(v)) / (1 << 20));
    }
    std::optional<WriteLock> lock;
    if (Outcome begun = beginWrite(lock); !begun) return begun;
    auto entries = entries_;
    std::vector<QString> oldSides;
    for (const auto& [key, v] : values) {
        if (entries.count(key)) oldSides.push_back(entries[key].sideFile);
        if (Outcome staged = stage(entries, key, v); !staged) return staged;
    }
    for (const QString& key : removing)
        if (auto it = entries.find(key); it != entries.end() && !values.count(key)) {
            oldSides.push_back(it->second.sideFile);
            entries.erase(it);
        }
    if (Outcome written = write(entries); !written) return written;
    entries_ = std::move(entries);
    for (const QString& old : oldSides)
        dropSideIfUnused(old);
    return Done{};
}

Outcome SettingsStore::remove(const QString& key) {
    std::optional<WriteLock> lock;
    if (Outcome begun = beginWrite(lock); !begun) return begun;
    auto it = entries_.find(key);
    if (it == entries_.end()) return Done{};
    auto entries = entries_;
    const QString oldSide = it->second.sideFile;
    entries.erase(key);
    if (Outcome written = write(entries); !written) return written;
    entries_ = std::move(entries);
    dropSideIfUnused(oldSide);
    return Done{};
}

void SettingsStore::dropSideIfUnused(const QString& name) {
    if (name.isEmpty()) return;
    for (const auto& [k, e] : entries_)
        if (e.sideFile == name) return;
    QFile::remove(sideFolder() + QLatin1Char('/') + name);
    sideCache_.remove(name);
}
