#include "features/Updater.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "base/Version.h"
#include "services/Https.h"

// The release source a publisher builds in (CMake's BRISEL_UPDATE_REPO and
// BRISEL_UPDATE_PUBLIC_KEY); a build without a key does not update itself.
#ifndef BRISEL_UPDATE_REPO
#define BRISEL_UPDATE_REPO "brisel-app/brisel"
#endif
#ifndef BRISEL_UPDATE_PUBLIC_KEY
#define BRISEL_UPDATE_PUBLIC_KEY ""
#endif

namespace Updater {

Where where(const QString& program) {
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile()) return {Install::appImage, appImage};
    if (qEnvironmentVariableIsSet("FLATPAK_ID") || QFileInfo::exists(QStringLiteral("/.flatpak-info")))
        return {Install::flatpak, {}};
    if (qEnvironmentVariableIsSet("SNAP")) return {Install::snap, {}};
    // A build folder holds CMake's cache in one of the program's folders.
    for (QDir dir = QFileInfo(program).absoluteDir();;) {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) return {Install::buildFolder, {}};
        if (!dir.cdUp()) break;
    }
    const QString path = QFileInfo(program).absoluteFilePath();
    if (path.startsWith(QLatin1String("/usr/bin/")) || path.startsWith(QLatin1String("/bin/")))
        return {Install::package, {}};
    return {Install::installed, {}};
}

QString howToUpdate(Install kind) {
    switch (kind) {
    case Install::package:
        return QStringLiteral("Update it with your package manager.");
    case Install::flatpak:
        return QStringLiteral("Update it with “flatpak update”.");
    case Install::snap:
        return QStringLiteral("Update it with “snap refresh”.");
    case Install::installed:
        return QStringLiteral("Build and install the new release from its source.");
    case Install::buildFolder:
        return QStringLiteral("Build the new release from its source.");
    case Install::appImage:
        break;
    }
    return {};
}

bool repoNameValid(const QString& repo) {
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9._-]+/[A-Za-z0-9._-]+\\z"));
    if (!form.match(repo).hasMatch()) return false;
    for (const QString& part : repo.split(QLatin1Char('/')))
        if (part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

std::optional<QUrl> feedHost(const QString& setting) {
    const QUrl url(setting.trimmed(), QUrl::StrictMode);
    if (!Https::allowed(url) || !url.query().isEmpty() || !url.fragment().isEmpty()) return std::nullopt;
    return url;
}

QUrl releaseURL(const QUrl& host, const QString& repo) {
    QUrl url = host;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/repos/") + repo + QStringLiteral("/releases/latest"));
    return url;
}

namespace {

// Runs of digits compare as numbers, anything else character by character.
int compareRuns(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros do not count; then the longer run is the larger number.
            QStringView x = a.mid(i, ei - i), y = b.mid(j, ej - j);
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool numeric(QStringView identifier) {
    return !identifier.isEmpty() &&
           std::all_of(identifier.begin(), identifier.end(), [](QChar c) { return c.isDigit(); });
}

// Pre-release labels as semantic versions order them: field by field, numbers as numbers
// and below words, and a label that goes on after the other's end is the newer.
int comparePreRelease(QStringView a, QStringView b) {
    const auto x = a.split(u'.'), y = b.split(u'.');
    for (qsizetype k = 0; k < x.size() && k < y.size(); ++k) {
        const bool nx = numeric(x[k]), ny = numeric(y[k]);
        if (nx != ny) return nx ? -1 : 1;
        const int c = nx ? compareRuns(x[k], y[k]) : x[k].compare(y[k]);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return 0;
}

} // namespace

int compareVersions(const QString& a, const QString& b) {
    // Build metadata ("+...") never counts; a pre-release ("-rc1") is older than its release.
    const QStringView x = QStringView(a).first(a.contains(u'+') ? a.indexOf(u'+') : a.size());
    const QStringView y = QStringView(b).first(b.contains(u'+') ? b.indexOf(u'+') : b.size());
    const qsizetype dx = x.indexOf(u'-'), dy = y.indexOf(u'-');
    if (const int c = compareRuns(dx < 0 ? x : x.first(dx), dy < 0 ? y : y.first(dy)); c != 0) return c;
    if (dx < 0 || dy < 0) return dx < 0 && dy < 0 ? 0 : (dx < 0 ? 1 : -1);
    return comparePreRelease(x.mid(dx + 1), y.mid(dy + 1));
}

QString currentVersion() {
    return Version::current();
}

QString architecture() {
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QLatin1String("arm64")) return QStringLiteral("aarch64");
    if (cpu == QLatin1String("i386")) return QStringLiteral("i686");
    return cpu;
}

Latest latestFrom(const QByteArray& body, const QString& current, const QString& arch) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    const QJsonValue tag = doc.object().value(QStringLiteral("tag_name"));
    if (!doc.isObject() || !tag.isString())
        return QStringLiteral("the release feed gave an answer it cannot read");
    QString version = tag.toString();
    while (version.startsWith(u'v') || version.startsWith(u'V'))
        version.remove(0, 1);
    while (version.endsWith(u'v') || version.endsWith(u'V'))
        version.chop(1);
    // The version shows on a button and is matched in the signature: short, and of the
    // characters versions are written with.
    static const QRegularExpression versionForm(QStringLiteral("\\A[0-9][0-9A-Za-z.+_-]{0,31}\\z"));
    if (!versionForm.match(version).hasMatch())
        return QStringLiteral("the release feed names no version number");
    if (compareVersions(version, current) <= 0) return std::optional<Release>();
    // This machine's AppImage and its signature beside it.
    const QString suffix = QStringLiteral("-%1.AppImage").arg(arch);
    QUrl file, signature;
    QString fileName;
    const QJsonArray assets = doc.object().value(QStringLiteral("assets")).toArray();
    for (const QJsonValue& asset : assets) {
        const QString name = asset.toObject().value(QStringLiteral("name")).toString();
        const QUrl url(asset.toObject().value(QStringLiteral("browser_download_url")).toString(),
                       QUrl::StrictMode);
        if (name.endsWith(suffix) && Https::allowed(url) && file.isEmpty()) {
            file = url;
            fileName = name;
        }
    }
    for (const QJsonValue& asset : assets) {
        const QUrl url(asset.toObject().value(QStringLiteral("browser_download_url")).toString(),
                       QUrl::StrictMode);
        if (!fileName.isEmpty() &&
            asset.toObject().value(QStringLiteral("name")).toString() == fileName + ".minisig" &&
            Https::allowed(url))
            signature = url;
    }
    Release release;
    release.version = version;
    release.notes = doc.object().value(QStringLiteral("body")).toString();
    release.zip = file;
    release.signature = signature;
    release.fileName = fileName;
    return std::optional<Release>(release);
}

namespace {

std::optional<QByteArray> base64(const QByteArray& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

// The lines of a minisign file without their line ends.
QList<QByteArray> linesOf(const QByteArray& file) {
    QList<QByteArray> lines;
    for (QByteArray line : file.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        lines << line;
    }
    return lines;
}

} // namespace

std::optional<PublicKey> parseKey(const QString& text) {
    // The key line is the last line that is not a comment.
    QByteArray line;
    for (const QByteArray& l : linesOf(text.toUtf8()))
        if (!l.trimmed().isEmpty() && !l.startsWith("untrusted comment:")) line = l;
    const auto raw = base64(line);
    if (!raw || raw->size() != 42 || !raw->startsWith("Ed")) return std::nullopt;
    PublicKey key;
    std::memcpy(key.id.data(), raw->constData() + 2, 8);
    std::memcpy(key.key.data(), raw->constData() + 10, 32);
    return key;
}

bool verify(const PublicKey& key, const QByteArray& signatureFile, const QByteArray& hash,
            const QString& fileName, const QString& version) {
    if (sodium_init() < 0 || hash.size() != crypto_generichash_BYTES_MAX) return false;
    const QList<QByteArray> lines = linesOf(signatureFile);
    if (lines.size() < 4 || !lines[0].startsWith("untrusted comment:") ||
        !lines[2].startsWith("trusted comment: "))
        return false;
    const auto sig = base64(lines[1]);
    const auto global = base64(lines[3]);
    // Only the prehashed form ("ED"): its message is the file's BLAKE2b-512 hash, so the
    // file is hashed as it arrives and never held whole.
    if (!sig || sig->size() != 74 || !sig->startsWith("ED") || !global || global->size() != 64) return false;
    if (std::memcmp(sig->constData() + 2, key.id.data(), 8) != 0) return false;
    const auto* signature = reinterpret_cast<const unsigned char*>(sig->constData() + 10);
    if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(hash.constData()),
                                    size_t(hash.size()), key.key.data()) != 0)
        return false;
    const QByteArray trusted = lines[2].mid(int(std::strlen("trusted comment: ")));
    const QByteArray signedComment = QByteArray(sig->constData() + 10, 64) + trusted;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->constData()),
                                    reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    size_t(signedComment.size()), key.key.data()) != 0)
        return false;
    // The comment must name this file and this version as fields of their own, each
    // compared whole: a version found anywhere in the text (minisign's "timestamp:"
    // holds digits) would let an old release's signature pass for a new one.
    std::optional<QByteArray> file, signedVersion;
    for (const QByteArray& field : trusted.simplified().split(' ')) {
        const auto take = [&](const char* name, std::optional<QByteArray>& into) {
            if (!field.startsWith(name)) return true;
            if (into) return false; // named twice
            into = field.mid(qsizetype(std::strlen(name)));
            return true;
        };
        if (!take("file:", file) || !take("version:", signedVersion)) return false;
    }
    return file == fileName.toUtf8() && signedVersion == version.toUtf8();
}

QString builtInRepo() {
    return QStringLiteral(BRISEL_UPDATE_REPO);
}

QString builtInKey() {
    return QStringLiteral(BRISEL_UPDATE_PUBLIC_KEY);
}

QString relaunchScript() {
    // $1 our process number, $2 the program; polled every 0.2 s, 300 times at most.
    return QStringLiteral("i=0; while kill -0 \"$1\" 2>/dev/null && [ \"$i\" -lt 300 ]; do sleep 0.2; "
                          "i=$((i+1)); done; exec \"$2\"");
}

} // namespace Updater
