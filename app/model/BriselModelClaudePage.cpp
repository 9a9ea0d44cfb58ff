// Commands of the Claude settings page.
#include "model/BriselModel.h"

#include <QPointer>

#include "services/APIKey.h"

void BriselModel::removeAPIKey() {
    runRemoveAPIKey();
}

QCoro::Task<> BriselModel::runRemoveAPIKey() {
    const QPointer<BriselModel> self(this);
    const bool removed = co_await APIKey::remove(*services_.secrets);
    if (!self) co_return;
    // The keyring's own answer, not the hope: a refused removal leaves the key stored.
    const bool still = co_await APIKey::has(*services_.secrets);
    if (!self) co_return;
    setHasAPIKey(still);
    setKeyMessage(removed && !still ? std::nullopt : std::optional(QStringLiteral("Could not remove the key.")));
}

void BriselModel::signInToClaude() {
    setClaudeMessage(services_.claude->login()
                         ? QStringLiteral("Finish signing in in your browser, then press Check again.")
                         : QStringLiteral("Could not start Claude's sign-in."));
}
