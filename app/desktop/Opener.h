#pragma once
// Handing URLs and files to the desktop's applications, and asking what it has for them.
// A scheme nothing handles (tel:, sms:, dict: on most desktops) must give the user a note,
// so every answer says whether something started.

#include <QString>
#include <QUrl>

#include <optional>

class Opener {
  public:
    virtual ~Opener() = default;
    // Starts the default application for the URL; a file URL opens the file with the
    // application for its type (`fileType`, a MIME type, else guessed from the name alone,
    // so nothing reads a slow mount here). False when nothing handles it or the start failed.
    virtual bool open(const QUrl& url, const QString& fileType = {}) = 0;
    // Whether some application handles the URL's scheme or, for a file URL, its type.
    virtual bool handles(const QUrl& url, const QString& fileType = {}) = 0;
    // The Name of the installed desktop entry with this id (without ".desktop"); none when
    // there is no such entry.
    virtual std::optional<QString> appName(const QString& desktopId) = 0;
};

// A desktop with nothing to hand URLs to.
class NoOpener final : public Opener {
  public:
    bool open(const QUrl&, const QString& = {}) override { return false; }
    bool handles(const QUrl&, const QString& = {}) override { return false; }
    std::optional<QString> appName(const QString&) override { return std::nullopt; }
};
