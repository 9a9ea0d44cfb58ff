// Model operations the settings pages call whose road is built by another part of the
// application; each block goes when its real one lands.
#include "model/BriselModel.h"

// --- pasteNotionKey: the note targets build it.
void BriselModel::pasteNotionKey() {
    setNotesMessage(QStringLiteral("Pasting a Notion token is not built yet."));
}
