// Commands of the settings window's pages.
#include "model/BriselModel.h"

#include <QPointer>

#include "services/NotionKey.h"

void BriselModel::removeNotionKey() {
    runRemoveKey(QString::fromLatin1(NotionKey::kAccount), &LiveState::setHasNotionKey,
                 &BriselModel::setNotesMessage);
}
