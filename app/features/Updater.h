#pragma once
// The update check and the self-update of an AppImage copy, as functions of their inputs:
// how this copy was installed, the release feed's address and answer, the versions, the
// detached minisign signature of the download, and the relaunch.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "model/Services.h"

namespace Updater {

// How this copy came onto the machine: only an AppImage replaces itself; the others are
// updated the way they were installed; a copy run from a build folder never checks.
enum class Install { appImage, package, flatpak, snap, installed, buildFolder };
struct Where {
    Install kind = Install::installed;
    QString appImage; // the AppImage file, for appImage
};
// From the environment ($APPIMAGE, $FLATPAK_ID, $SNAP) and the running program's path.
Where where(const QString& program);
// The sentence after "Version X is available." that says how to update this copy.
QString howToUpdate(Install kind);

// "owner/name", each part of letters, digits, ".", "_" and "-", neither "." nor "..".
bool repoNameValid(const QString& repo);
// The feed host: https, or http to a loopback address; none otherwise.
std::optional<QUrl> feedHost(const QString& setting);
QUrl releaseURL(const QUrl& host, const QString& repo);

// Below 0, 0 or above 0 as a is older, the same or newer than b, as semantic versions:
// runs of digits compare as numbers (1.10 is newer than 1.9), a pre-release is older than
// its release (1.0.0-rc1 before 1.0.0), build metadata after "+" does not count.
int compareVersions(const QString& a, const QString& b);
QString currentVersion();
// The AppImage architecture name of this machine ("x86_64", "aarch64").
QString architecture();

// What a 200 answer of the feed gives: a newer release with its AppImage for this
// architecture and that file's signature (https addresses only, or http to this machine),
// none when there is none, or an error line. The version starts with a digit and is at
// most 32 characters of letters, digits and ". + _ -".
using Latest = std::variant<std::optional<Release>, QString>;
Latest latestFrom(const QByteArray& body, const QString& current, const QString& arch);

// A minisign public key (the base64 line, or the whole key file).
struct PublicKey {
    std::array<uint8_t, 8> id{};
    std::array<uint8_t, 32> key{};
};
std::optional<PublicKey> parseKey(const QString& text);
// Whether the signature file is a good signature by `key` of a file whose BLAKE2b-512
// hash is `hash`, and its trusted comment has the fields "file:<fileName>" and
// "version:<version>" (among others, separated by white space), each exactly once.
bool verify(const PublicKey& key, const QByteArray& signatureFile, const QByteArray& hash,
            const QString& fileName, const QString& version);

// The release source built in: the default of updateRepo, and the minisign public key
// (empty when the build has none, so it does not update itself).
QString builtInRepo();
QString builtInKey();

// The relaunch: /bin/sh with this script, "sh", the process number and the new program's
// path as arguments (never inside the script), waiting at most a minute for us to quit.
QString relaunchScript();

} // namespace Updater
