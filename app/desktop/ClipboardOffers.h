#pragma once
// What the clipboard's owner offers, without a poll: a notice at every change of owner, the
// list of offered types alone, then the data of one chosen type. Image owners offer a dozen
// encodings of one picture, so nothing is converted that is not asked for. Every read is
// bounded in time and size, and waits for another client off the main thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class ClipboardOffers : public QObject {
    Q_OBJECT
  public:
    struct Bound {
        std::chrono::milliseconds wait;
        qsizetype most; // bytes
    };

    // Whether owner-change notices come at all; without them nothing is captured.
    virtual bool available() const = 0;
    // The offered types in the owner's order (X11 target names, or MIME types); none when
    // the owner did not answer in time.
    virtual QCoro::Task<std::optional<QStringList>> types(std::chrono::milliseconds wait) = 0;
    // One type's data; none when the owner refused it, answered late or offered more.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString type, Bound bound) = 0;

  Q_SIGNALS:
    void ownerChanged();
};

// No clipboard to watch: no notice comes, so no history is kept.
class NoClipboardOffers final : public ClipboardOffers {
  public:
    bool available() const override { return false; }
    QCoro::Task<std::optional<QStringList>> types(std::chrono::milliseconds) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QByteArray>> read(QString, Bound) override { co_return std::nullopt; }
};
