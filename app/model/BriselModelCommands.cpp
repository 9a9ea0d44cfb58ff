// What the settings window asks of the settings: excluded apps and per-app bars.
#include "model/BriselModel.h"

#include <algorithm>

void BriselModel::exclude(const QString& appID) {
    // An app already listed returns before the setter, so nothing is written or announced.
    if (excludedApps_.contains(appID)) return;
    QStringList apps = excludedApps_;
    apps.push_back(appID);
    setExcludedApps(std::move(apps));
}

void BriselModel::include(const QString& appID) {
    // Edits a copy, because the setter finds a change by comparing with the stored list.
    QStringList apps = excludedApps_;
    apps.removeAll(appID);
    setExcludedApps(std::move(apps));
}

// An app without an entry hides nothing, and asking does not create one.
bool BriselModel::isHidden(Action action, const QString& appID) const {
    const auto it = appHidden_.find(appID);
    return it != appHidden_.end() && it->second.contains(QString::fromUtf8(action.id()));
}

void BriselModel::setHidden(Action action, const QString& appID, bool hidden) {
    AppHidden all = appHidden_;
    // Creates an empty entry for an app that had none, even when hidden is false.
    QStringList& ids = all[appID];
    const QString id = QString::fromUtf8(action.id());
    // Removed before it is added, so hiding an action twice leaves its id in the list once.
    ids.removeAll(id);
    if (hidden) ids.push_back(id);
    setAppHidden(std::move(all));
}

void BriselModel::addAppBar(const QString& appID) {
    // Without this return, an existing bar's hidden actions would be reset to none.
    if (appHidden_.contains(appID)) return;
    AppHidden all = appHidden_;
    all[appID] = {};
    setAppHidden(std::move(all));
}

void BriselModel::removeAppBar(const QString& appID) {
    AppHidden all = appHidden_;
    all.erase(appID);
    setAppHidden(std::move(all));
}
