// Commands of the settings window's pages.
#include "model/BriselModel.h"

#include <QPointer>

#include "services/NotionKey.h"

void BriselModel::removeNotionKey() {
    runRemoveNotionKey();
}

QCoro::Task<> BriselModel::runRemoveNotionKey() {
    const QPointer<BriselModel> self(this);
    const bool removed = co_await services_.secrets->remove(QString::fromLatin1(NotionKey::kAccount));
    if (!self) co_return;
    // The keyring's own answer, not the hope: a refused removal leaves the token stored.
    const bool still = co_await NotionKey::has(*services_.secrets);
    if (!self) co_return;
    setHasNotionKey(still);
    setNotesMessage(removed && !still ? std::nullopt
                                      : std::optional(QStringLiteral("Could not remove the key.")));
}
