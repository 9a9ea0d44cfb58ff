// Commands of the Claude settings page.
#include "model/BriselModel.h"

#include <QPointer>

#include "services/APIKey.h"
#include "services/Secrets.h"

// The returned task is dropped: a QCoro task starts at once and runs on without its holder.
void BriselModel::removeAPIKey() {
    runRemoveKey(QString::fromLatin1(APIKey::kAccount), &LiveState::setHasAPIKey,
                 &BriselModel::setKeyMessage);
}

// Takes the account by value, since the coroutine outlives the caller's argument. The message is
// cleared only if the removal succeeded and the key is gone; otherwise it reports a failure.
QCoro::Task<> BriselModel::runRemoveKey(QString account, void (LiveState::*setHas)(bool),
                                        void (BriselModel::*setMessage)(std::optional<QString>)) {
    // The model can be destroyed during either wait, so this is checked after each one before a
    // member is used.
    const QPointer<BriselModel> self(this);
    const bool removed = co_await services_.secrets->remove(account);
    if (!self) co_return;
    // The keyring's own answer, not the hope: a refused removal leaves the key stored.
    const bool still = co_await services_.secrets->has(account);
    if (!self) co_return;
    (live_.*setHas)(still);
    (this->*setMessage)(removed && !still ? std::nullopt
                                          : std::optional(QStringLiteral("Could not remove the key.")));
}

void BriselModel::signInToClaude() {
    // Tells only whether the sign-in could be started, not whether it was completed.
    setClaudeMessage(services_.claude->login()
                         ? QStringLiteral("Finish signing in in your browser, then press Check again.")
                         : QStringLiteral("Could not start Claude's sign-in."));
}
