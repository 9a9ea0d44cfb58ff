#include "services/SettingsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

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

} // namespace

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

QString SettingsStore::writePath() const {
    // Write through a symbolic link, so that a settings file kept elsewhere (dotfiles)
    // stays linked instead of being replaced by a plain file.
    QFileInfo info(file_);
    if (!info.isSymLink()) return file_;
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    return info.symLinkTarget();
}

QString SettingsStore::sideFolder() const {
    return QFileInfo(writePath()).absolutePath() + QStringLiteral("/settings.data");
}

void SettingsStore::ensureLoaded() const {
    if (!loaded_) reload();
}

void SettingsStore::reload() const {
    loaded_ = true;
    unreadableOnDisk_ = false;
    entries_.clear();
    sideCache_.clear();
    QFile f(file_);
    stamp_ = stampNow();
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = f.readAll();
    // Parsing and freeing do not recurse; decoding stops at kMaxDictDepth.
    const json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // An unreadable file counts as empty: the defaults apply, as on a first start. It is
    // kept aside before the first write replaces it, so nothing the user had is lost.
    if (!root.is_object()) {
        unreadableOnDisk_ = !bytes.trimmed().isEmpty();
        return;
    }
    for (const auto& [k, v] : root.items()) {
        if (v.is_object() && v.size() == 1) {
            if (auto it = v.find(kFile); it != v.end() && it->is_string()) {
                const QString name = qstr(it->get<std::string>());
                // Only plain names: a reference must not reach outside the side folder.
                if (!name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')))
                    entries_[qstr(k)] = Entry{std::nullopt, name};
                continue;
            }
        }
        if (auto value = decode(v)) entries_[qstr(k)] = Entry{*value, {}};
    }
}

SettingsStore::Stamp SettingsStore::stampNow() const {
    struct stat st {};
    if (::stat(QFile::encodeName(file_).constData(), &st) != 0) return {};
    return {quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void SettingsStore::reloadIfChangedOnDisk() const {
    if (!loaded_ || stampNow() != stamp_) reload();
}

std::optional<QByteArray> SettingsStore::readSide(const QString& name) const {
    if (auto it = sideCache_.constFind(name); it != sideCache_.constEnd()) return *it;
    QFile f(sideFolder() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.readAll();
    sideCache_.insert(name, bytes);
    return bytes;
}

bool SettingsStore::contains(const QString& key) const {
    return value(key).has_value();
}

std::optional<SettingsValue> SettingsStore::value(const QString& key) const {
    ensureLoaded();
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    if (it->second.inlineValue) return it->second.inlineValue;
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
    if (!it->second.inlineValue) return readSide(it->second.sideFile);
    return as<QByteArray>(it->second.inlineValue);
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
        out.push_back(k);
    return out;
}

bool SettingsStore::write(const std::map<QString, Entry>& entries) const {
    json root = json::object();
    for (const auto& [k, e] : entries)
        root[utf8(k)] = e.inlineValue ? encode(*e.inlineValue) : json{{kFile, utf8(e.sideFile)}};
    const std::string text = root.dump(2) + "\n";
    const QString path = writePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (unreadableOnDisk_) {
        const QString base = path + QStringLiteral(".unreadable-") +
                             QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
        QString aside = base;
        for (int n = 2; QFile::exists(aside); ++n)
            aside = base + QStringLiteral("-%1").arg(n);
        if (!QFile::copy(path, aside)) return false;
        QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qWarning("Brisel: the settings file could not be read; it was kept as %s", qPrintable(aside));
        unreadableOnDisk_ = false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) return false;
    stamp_ = stampNow();
    return true;
}

bool SettingsStore::set(const QString& key, const SettingsValue& v) {
    if (!finite(v)) return false; // JSON has no NaN or infinity
    reloadIfChangedOnDisk();
    auto entries = entries_;
    const QString oldSide = entries.count(key) ? entries[key].sideFile : QString();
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
            QDir().mkpath(sideFolder());
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size() || !f.commit())
                return false;
        }
        entry = Entry{std::nullopt, name};
        sideCache_.insert(name, *bytes);
    }
    entries[key] = entry;
    if (!write(entries)) return false;
    entries_ = std::move(entries);
    if (!oldSide.isEmpty() && oldSide != entry.sideFile) {
        bool stillUsed = false;
        for (const auto& [k, e] : entries_)
            stillUsed = stillUsed || e.sideFile == oldSide;
        if (!stillUsed) {
            QFile::remove(sideFolder() + QLatin1Char('/') + oldSide);
            sideCache_.remove(oldSide);
        }
    }
    return true;
}

bool SettingsStore::remove(const QString& key) {
    reloadIfChangedOnDisk();
    auto it = entries_.find(key);
    if (it == entries_.end()) return true;
    auto entries = entries_;
    const QString oldSide = it->second.sideFile;
    entries.erase(key);
    if (!write(entries)) return false;
    entries_ = std::move(entries);
    if (!oldSide.isEmpty()) {
        bool stillUsed = false;
        for (const auto& [k, e] : entries_)
            stillUsed = stillUsed || e.sideFile == oldSide;
        if (!stillUsed) {
            QFile::remove(sideFolder() + QLatin1Char('/') + oldSide);
            sideCache_.remove(oldSide);
        }
    }
    return true;
}
