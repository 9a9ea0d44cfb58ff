#pragma once
// The update checks and the self-update, driven for the model: a quiet check at start and
// every day while autoUpdate is on, a check asked for by the user, and the install of the
// newer release an AppImage copy found. Reports through the model's update and
// updateMessage. Made and owned by the application shell, which hands it to the model
// (BriselModel::updates).

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/Updater.h"

class BriselModel;

class Updates : public QObject {
  public:
    explicit Updates(BriselModel& model);

    // Settings read from the store: the release feed's host and the release public key.
    static inline const QString hostKey = QStringLiteral("updateHost");
    static inline const QString publicKeyKey = QStringLiteral("updatePublicKey");
    static inline const QString defaultHost = QStringLiteral("https://api.github.com");

    // Once at start: nothing for a copy run from its build folder.
    void scheduleUpdateChecks();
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
    bool installing() const { return installing_; }

  private:
    // The error line, or none when the relauncher has started.
    QCoro::Task<std::optional<QString>> replaceWith(Updater::Release release);

    BriselModel& model_;
    QNetworkAccessManager network_;
    Updater::Where where_;
    std::function<void()> quit_;
    bool installing_ = false;
    qint64 waitFor_ = 0;
};
