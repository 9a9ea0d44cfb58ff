#pragma once
// Opener for headless tests: the schemes, file types and applications the desktop has are
// set by the test; every URL handed over is recorded.

#include "desktop/Opener.h"

#include <QMimeDatabase>

#include <map>
#include <set>
#include <vector>

class FakeOpener : public Opener {
  public:
    bool open(const QUrl& url, const QString& fileType = {}) override {
        if (!handles(url, fileType)) return false;
        opened.push_back(url);
        return !failLaunch;
    }
    bool handles(const QUrl& url, const QString& fileType = {}) override {
        if (!url.isValid() || url.scheme().isEmpty()) return false;
        if (url.isLocalFile())
            return allFiles ||
                   types.contains(fileType.isEmpty()
                                      ? QMimeDatabase()
                                            .mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension)
                                            .name()
                                      : fileType);
        return schemes.contains(url.scheme());
    }
    std::optional<QString> appName(const QString& desktopId) override {
        if (auto it = apps.find(desktopId); it != apps.end()) return it->second;
        return std::nullopt;
    }

    std::set<QString> schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")};
    std::set<QString> types;
    bool allFiles = true;    // every file type has an application
    bool failLaunch = false; // the handler is there but does not start
    std::map<QString, QString> apps;
    std::vector<QUrl> opened;
};
