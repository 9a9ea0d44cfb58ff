#pragma once
// The user's settings: one JSON file, $XDG_CONFIG_HOME/brisel/settings.json (the folder is
// $BRISEL_CONFIG_DIR when that is set). Values keep their type: truth value, integer,
// double, text, text list, data and dictionary. Every setter writes the file at once,
// atomically; large data values live in side files next to it so that a small setter never
// rewrites them. Reading is lazy and needs no Qt GUI: the hook process uses it too.
// Writers lock a file beside it, so the processes that share it never drop each other's keys.

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/Result.h"

struct SettingsValue;
using SettingsDict = std::map<QString, SettingsValue>;

struct SettingsValue {
    std::variant<bool, qint64, double, QString, QStringList, QByteArray, SettingsDict> value;

    SettingsValue() : value(false) {}
    SettingsValue(bool v) : value(v) {}
    SettingsValue(int v) : value(qint64(v)) {}
    SettingsValue(qint64 v) : value(v) {}
    SettingsValue(double v) : value(v) {}
    SettingsValue(const char* v) : value(QString::fromUtf8(v)) {}
    SettingsValue(QString v) : value(std::move(v)) {}
    SettingsValue(QStringList v) : value(std::move(v)) {}
    SettingsValue(QByteArray v) : value(std::move(v)) {}
    SettingsValue(SettingsDict v) : value(std::move(v)) {}

    bool operator==(const SettingsValue&) const = default;

    // The stored form tags data and dictionaries so they read back as what they were; the
    // plain form (data as Base64 text, dictionaries as objects) is for copies a person reads.
    enum class Form { tagged, plain };
    nlohmann::json toJson(Form form) const;
};

class SettingsStore {
  public:
    // Data values larger than this go to a side file of their own.
    static constexpr qsizetype kSideFileThreshold = 8 * 1024;

    // $BRISEL_CONFIG_DIR, else $XDG_CONFIG_HOME/brisel, else ~/.config/brisel.
    static QString defaultFolder();

    explicit SettingsStore(QString folder = defaultFolder());
    // A store of the given values that reads no file and refuses every write: what a
    // reader of the settings makes of values before they are stored.
    static SettingsStore inMemory(const SettingsDict& values);

    QString filePath() const { return file_; }

    bool contains(const QString& key) const;
    std::optional<SettingsValue> value(const QString& key) const;
    // Each getter gives nothing for a missing key or a value of another type; `number`
    // also reads integers.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    // A text whose stored form holds more than `mostBytes` is none, and is not decoded.
    std::optional<QString> text(const QString& key, qsizetype mostBytes) const;
    std::optional<QStringList> textList(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<SettingsDict> dictionary(const QString& key) const;
    QStringList keys() const;

    // Setters and removal write the file before they return; a failure says why in one
    // line (the value is then not kept in memory either).
    Outcome set(const QString& key, const SettingsValue& value);
    Outcome setBool(const QString& key, bool v) { return set(key, SettingsValue(v)); }
    Outcome setInteger(const QString& key, qint64 v) { return set(key, SettingsValue(v)); }
    Outcome setDouble(const QString& key, double v) { return set(key, SettingsValue(v)); }
    Outcome setText(const QString& key, const QString& v) { return set(key, SettingsValue(v)); }
    Outcome setTextList(const QString& key, const QStringList& v) { return set(key, SettingsValue(v)); }
    Outcome setData(const QString& key, const QByteArray& v) { return set(key, SettingsValue(v)); }
    Outcome setDictionary(const QString& key, const SettingsDict& v) { return set(key, SettingsValue(v)); }
    Outcome remove(const QString& key);
    // Several values in one write of the file, and the keys of `removing` gone: all of it
    // is kept, or none.
    Outcome setAll(const std::map<QString, SettingsValue>& values, const QStringList& removing = {});

    // Reads the file again (another process may have written it).
    void reload() const;

    // Copies beside the settings (editors' saves, unreadable files, backups of unreadable
    // values) are kept, of each kind, the newest kKeptCopies within kKeptCopyBytes (the newest
    // always); the rest go, with one log line. Done after each new copy, and by tidy().
    static constexpr int kKeptCopies = 5;
    static constexpr qint64 kKeptCopyBytes = qint64(16) << 20;
    // A temporary file of a write older than this, found under the write lock, was left by a
    // write that was stopped.
    static constexpr int kStaleTemporarySeconds = 60;
    // At the tray's start: removes the temporary files stopped writes left and keeps each
    // kind of copy within its bounds.
    void tidy();

    // An editor that saves in place may still be writing the file a write has just
    // replaced: for kSettleLimitMs after each write that old file is watched, and a save
    // that lands there is kept beside as settings.json.editor-<UTC time> (mode 0600);
    // `kept` gets that path, once per save. Watched on `context`'s thread while it lives.
    void watchEditorSaves(QObject* context, std::function<void(const QString& kept)> kept);

    // No side file is read past this size, and no write makes one larger.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;
    // No real settings file comes near this size: a larger one is not read but kept aside
    // as an unreadable one is, and no write makes the file larger.
    static constexpr qint64 kMaxSettingsBytes = qint64(4) << 20;
    // Nor does it come near this many settings: a file with more is handled the same way.
    static constexpr size_t kMaxSettings = 10000;
    // The most one setting may hold, in its stored form: data (kept in a side file) up to
    // kMaxValueBytes, any other value (kept in the settings file) up to kMaxInlineBytes (1.5 MiB). A
    // larger value is refused by the setters, and one found in the file is kept as it is
    // but not read.
    static constexpr qint64 kMaxValueBytes = qint64(8) << 20;
    static constexpr qint64 kMaxInlineBytes = qint64(3) << 19;
    static qint64 boundOf(const SettingsValue& value);
    // The bytes a value takes in its stored form (in the file or in its side file).
    static qint64 storedSize(const SettingsValue& value);
    // A file that does not parse is read again until it has not changed for this long (an
    // editor may be writing it in place), for at most kSettleLimitMs.
    static constexpr int kSettleQuietMs = 400;
    static constexpr int kSettleLimitMs = 3000;

  private:
    // A stored entry: the value itself, the name of the side file that holds its data, or
    // the JSON text of a member this store does not understand, written back untouched.
    struct Entry {
        mutable std::optional<SettingsValue> inlineValue;
        QString sideFile;
        QByteArray raw;
        mutable bool decoded = false; // raw has been decoded into inlineValue
    };
    // The entry's value, decoding its text on first use; none for a side file.
    const std::optional<SettingsValue>& decoded(const Entry& e) const;

    class WriteLock;

    void ensureLoaded() const;
    void load() const;
    // The folder and its files readable by the user alone, as the settings hold clip texts.
    void tighten() const;
    // Takes the write lock and reads the file again; fails when the file must not be written.
    Outcome beginWrite(std::optional<WriteLock>& lock);
    Outcome write(const std::map<QString, Entry>& entries) const;
    // Copies the unreadable file at `path` beside it, unless a copy of it is there already.
    Outcome keepUnreadable(const QString& path) const;
    // Watches the replaced file open at `fd` (see watchEditorSaves), as it was when read.
    void watchReplaced(int fd, qint64 size, qint64 mtimeNs, const QString& path) const;
    QString writePath() const;
    QString sideFolder() const;
    std::optional<QByteArray> readSide(const QString& name) const;
    // Removes a side file once no entry refers to it.
    void dropSideIfUnused(const QString& name);
    // Puts the value into `entries`, its data in a side file when large.
    Outcome stage(std::map<QString, Entry>& entries, const QString& key, const SettingsValue& value);

    QString folder_;
    QString file_;
    bool memoryOnly_ = false;
    mutable bool loaded_ = false;
    mutable bool tightened_ = false;
    // The file on disk did not read; it is copied aside before it is first replaced.
    mutable bool unreadableOnDisk_ = false;
    // The unreadable file this store kept aside: at most one a start.
    mutable QString keptAside_;
    // Why the file on disk cannot be opened (it exists): then it is never written.
    mutable QString refused_;
    mutable std::map<QString, Entry> entries_;
    mutable QHash<QString, QByteArray> sideCache_;
    // What the file looked like when we last read or wrote it: every atomic write makes a
    // new inode, so two writes within one clock tick still differ.
    struct Stamp {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampNow() const;
    mutable Stamp stamp_;
    mutable Stamp unreadableStamp_;
    QPointer<QObject> editorContext_;
    std::function<void(const QString&)> editorKept_;
};
