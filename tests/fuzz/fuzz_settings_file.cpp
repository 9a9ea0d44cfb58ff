// The settings store reading a settings file someone else wrote: any file gives values
// (or none) through every getter, and each value read, written by another store, reads
// back the same.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "FuzzSupport.h"
#include "services/SettingsStore.h"

namespace {

std::unique_ptr<QTemporaryDir> root;

void writeFile(const QString& path, std::string_view bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(bytes.data(), qint64(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = std::make_unique<QTemporaryDir>();
    if (!root->isValid()) std::abort();
    QDir(root->path()).mkpath(QStringLiteral("read/settings.data"));
    // One side file that a "$file" reference may name.
    writeFile(root->path() + QStringLiteral("/read/settings.data/a.bin"), "side data");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString readFolder = root->path() + QStringLiteral("/read");
    const QString writeFolder = root->path() + QStringLiteral("/write");
    writeFile(readFolder + QStringLiteral("/settings.json"), Fuzz::text(data, size));

    const SettingsStore store(readFolder);
    const QStringList keys = store.keys();
    for (const QString& key : keys) {
        store.boolean(key);
        store.integer(key);
        store.number(key);
        store.text(key);
        store.textList(key);
        store.data(key);
        store.dictionary(key);
    }

    // Round trip through a store of our own, a few keys per input to keep runs fast.
    QDir(writeFolder).removeRecursively();
    SettingsStore copy(writeFolder);
    std::vector<std::pair<QString, SettingsValue>> written;
    for (const QString& key : keys.mid(0, 8)) {
        const auto value = store.value(key);
        if (!value) continue;
        const bool doubleValue = std::holds_alternative<double>(value->value);
        if (copy.set(key, *value))
            written.emplace_back(key, *value);
        else
            FUZZ_CHECK(doubleValue || std::holds_alternative<SettingsDict>(value->value));
    }
    const SettingsStore reread(writeFolder);
    for (const auto& [key, value] : written)
        FUZZ_CHECK(reread.value(key) == value);
    return 0;
}
