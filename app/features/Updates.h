#pragma once
// The update checks and the self-update, driven for the model: a quiet check at start and
// every day while autoUpdate is on, a check asked for by the user, and the install of the
// newer release an AppImage copy found. Every copy checks; only an AppImage copy with the
// release key installs.
// Reports through the model's update and updateMessage. Made and owned by shell/App.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/Updater.h"
#include "model/SettingKeys.h"

class BriselModel;
class LiveState;
class Log;
class SettingsStore;

class Updates : public QObject {
    Q_OBJECT
  public:
    struct Context {
        // autoUpdate and updateRepo read.
        BriselModel& settings;
        // Where the update found and the message of a check or an install are told.
        LiveState& live;
        // Where the release feed's host and the release key are read (below).
        SettingsStore& store;
        // Where a check's outcome and a failed install's reason are logged.
        Log& log;
    };
    explicit Updates(Context context);

    // Settings read from the store: the release feed's host and the release public key
    // (by default the one built in).
    static inline const QString hostKey = SettingKeys::of(SettingKeys::updateHost);
    static inline const QString publicKeyKey = SettingKeys::of(SettingKeys::updatePublicKey);
    static inline const QString defaultHost = QStringLiteral("https://api.github.com");

    // Bounds of one download beyond its size: it may take `base` plus its declared length
    // (else the largest allowed) at `minimumRate`, and must bring at least `minimumRate`
    // bytes a second in every `window`; `silence` is the longest wait for any byte.
    struct DownloadLimits {
        std::chrono::milliseconds silence{20'000};
        std::chrono::milliseconds base{60'000};
        qint64 minimumRate = 16 << 10;
        std::chrono::milliseconds window{30'000};
    };

    // "Downloading 1.2.0…", with " 42%" once the size is known.
    static QString downloadingText(const QString& version, std::optional<int> percent);

    // Whether a download can be checked: a release key is set or built in. Checks need none.
    bool updatesItself() const;
    // Whether this copy replaces itself (an AppImage with the release key); other copies say
    // howToUpdate().
    bool canInstall() const { return where_.kind == Updater::Install::appImage && updatesItself(); }
    QString howToUpdate() const;

    // Once at start: nothing for a copy run from its build folder.
    void scheduleUpdateChecks();
    // The daily check's timer; none until scheduled (or where the copy does not update itself).
    const QTimer* checkTimer() const { return timer_.get(); }
    void checkForUpdate(bool quietly);
    // Installs the model's update when this copy is an AppImage; one install at a time.
    void installUpdate();

    // Done when the check has reported.
    QCoro::Task<> check(bool quietly);
    // Done when the install has reported or the relauncher has started.
    QCoro::Task<> install();

    // For tests: how this copy is installed, and what ends the application.
    void setWhere(Updater::Where where) { where_ = std::move(where); }
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }
    // The process the relauncher waits for (this one by default).
    void setRelaunchWaitsFor(qint64 pid) { waitFor_ = pid; }
    void setDownloadLimits(DownloadLimits limits) { limits_ = limits; }
    bool installing() const { return installing_; }

  private:
    // The error line, or none when the relauncher has started.
    QCoro::Task<std::optional<QString>> replaceWith(Updater::Release release);

    Context c_;
    // The daily check, once scheduled.
    std::unique_ptr<QTimer> timer_;
    QNetworkAccessManager network_;
    Updater::Where where_;
    std::function<void()> quit_;
    bool installing_ = false;
    qint64 waitFor_ = 0;
    DownloadLimits limits_;
};
