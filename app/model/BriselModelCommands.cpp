// What the settings window, the first-run window and the menu ask of the system around
// the application: excluded apps, per-app bars, the AI test, the API key, the sign-in
// check, the login item and re-reading live state.
#include "model/BriselModel.h"

#include <algorithm>

#include "ai/AI.h"
#include "desktop/Accessibility.h"
#include "desktop/LoginItem.h"
#include "desktop/Pasteboard.h"
#include "services/APIKey.h"
#include "text/Text.h"

void BriselModel::exclude(const QString& appID) {
    if (excludedApps_.contains(appID)) return;
    QStringList apps = excludedApps_;
    apps.push_back(appID);
    setExcludedApps(std::move(apps));
}

void BriselModel::include(const QString& appID) {
    QStringList apps = excludedApps_;
    apps.removeAll(appID);
    setExcludedApps(std::move(apps));
}

bool BriselModel::isHidden(Action action, const QString& appID) const {
    const auto it = appHidden_.find(appID);
    return it != appHidden_.end() && it->second.contains(QString::fromUtf8(action.id()));
}

void BriselModel::setHidden(Action action, const QString& appID, bool hidden) {
    AppHidden all = appHidden_;
    QStringList& ids = all[appID];
    const QString id = QString::fromUtf8(action.id());
    ids.removeAll(id);
    if (hidden) ids.push_back(id);
    setAppHidden(std::move(all));
}

void BriselModel::addAppBar(const QString& appID) {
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

void BriselModel::testAI() {
    setAiTest(QStringLiteral("Asking Claude…"));
    // Runs on by itself: the task ends when the answer is in.
    runTestAI();
}

QCoro::Task<> BriselModel::runTestAI() {
    const QPointer<BriselModel> self(this);
    ClaudeService& claude = *services_.claude;
    const auto task = AI::task(Action::aiFix, claude.language(), now());
    if (!task) {
        setAiTest(QStringLiteral("Could not read Claude's reply."));
        co_return;
    }
    const AI::Answer answer = co_await claude.ask(*task, "Their is two new mockup for you to reviews.", true,
                                                  claude.model(Action::aiFix), {});
    if (!self) co_return;
    if (answer.ok())
        setAiTest(QStringLiteral("Works: “") + QString::fromStdString(answer.value()) + QStringLiteral("”"));
    else
        setAiTest(QString::fromStdString(answer.error().message()));
}

void BriselModel::refresh() {
    live_.set(LiveState::read(services_));
    recheckAPIKey();
    Q_EMIT refreshed();
}

void BriselModel::setOpensAtLogin(bool on) {
    if (const Outcome set = services_.loginItem->setEnabled(on); !set)
        services_.log->line(QStringLiteral("Brisel: open at login failed: ") + set.error());
    refresh();
}

void BriselModel::pasteAPIKey() {
    runPasteAPIKey();
}

QCoro::Task<> BriselModel::runPasteAPIKey() {
    const QPointer<BriselModel> self(this);
    const std::optional<QString> copied = co_await services_.pasteboard->textOffMain();
    if (!self) co_return;
    const QString key = QString::fromStdString(Text::trimmed(copied.value_or(QString()).toStdString()));
    if (!APIKey::looksValid(key)) {
        setKeyMessage(QStringLiteral("Copy your key (it starts with ") +
                      QString::fromLatin1(APIKey::kPrefix) + QStringLiteral(") first."));
        co_return;
    }
    const bool saved = co_await APIKey::save(*services_.secrets, key);
    if (!self) co_return;
    if (saved) {
        services_.pasteboard->write({});
        forgetClipsOf(key);
        setKeyMessage(QStringLiteral("Key saved in your keyring."));
    } else {
        setKeyMessage(QStringLiteral("Could not save the key."));
    }
    co_await recheckAPIKey();
}

void BriselModel::checkClaude() {
    setClaudeLooking(true);
    runCheckClaude();
}

QCoro::Task<> BriselModel::runCheckClaude() {
    const QPointer<BriselModel> self(this);
    const std::optional<bool> signedIn = co_await services_.claude->signedIn();
    if (!self) co_return;
    live_.setClaudeSignedIn(signedIn);
    setClaudeLooking(false);
}
