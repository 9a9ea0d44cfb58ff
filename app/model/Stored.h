#pragma once
// JSON-codable values kept as JSON data under a settings key. Loading falls back to a
// default on a missing key or a value that does not decode; a caller that is about to
// write that default over something unreadable keeps a copy first (keepCopy).

#include <QString>

#include "services/SettingsStore.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/Records.h"
#include "text/Instant.h"

namespace Stored {

template <class T> using Decoder = std::function<Decoded<T>(std::optional<std::string_view>)>;

// The value under the key: missing when there is none, unreadable when it is not data or
// its JSON does not decode.
template <class T> Decoded<T> read(const SettingsStore& store, const QString& key, const Decoder<T>& decode);
// read, with the fallback for missing and unreadable values.
template <class T>
T load(const SettingsStore& store, const QString& key, T fallback, const Decoder<T>& decode) {
    return read(store, key, decode).valueOr(std::move(fallback));
}
// Stores the JSON text as data; a failure says why it could not be written.
Outcome save(SettingsStore& store, const QString& key, const std::string& json);
// Writes a value unless the store holds that very value already, so that loading the
// settings back (every key through its setter) does not rewrite an unchanged file.
Outcome put(SettingsStore& store, const QString& key, const SettingsValue& value);

// Keeps what is stored under the key in "backup-<key>-<UTC time>.json" beside the settings
// file (private to the user); the file's path, or none when nothing is stored or it could not
// be written. A copy identical to an earlier backup of the key is not written again.
std::optional<QString> keepCopy(const SettingsStore& store, const QString& key, Instant now);

// The bytes under a key as the backup holds them: data as is, other values as JSON.
std::optional<QByteArray> raw(const SettingsStore& store, const QString& key);

} // namespace Stored

template <class T>
Decoded<T> Stored::read(const SettingsStore& store, const QString& key, const Decoder<T>& decode) {
    if (!store.contains(key)) return Decoded<T>::missing();
    const auto bytes = store.data(key);
    if (!bytes) return Decoded<T>::unreadable("the stored value is not JSON data");
    return decode(std::string_view(bytes->constData(), size_t(bytes->size())));
}
