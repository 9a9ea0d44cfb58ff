// The Notion integration token: pasted from the clipboard into the keyring in one
// replacing write, and no copy of it left in the clipboard history.
#include "model/BriselModel.h"

#include <QPointer>

#include "desktop/Pasteboard.h"
#include "services/NotionKey.h"
#include "text/Text.h"

void BriselModel::forgetClipsOf(const QString& secret) {
    // Compared trimmed, as the secret was: a copy with a line break is the same secret.
    std::vector<Clip> kept;
    for (const Clip& clip : clips_)
        if (!clip.text || QString::fromStdString(Text::trimmed(clip.text->toStdString())) != secret)
            kept.push_back(clip);
    if (kept.size() != clips_.size()) setClips(std::move(kept));
}

void BriselModel::pasteNotionKey() {
    runPasteNotionKey();
}

QCoro::Task<> BriselModel::runPasteNotionKey() {
    const QPointer<BriselModel> self(this);
    const std::optional<QString> copied = co_await services_.pasteboard->textOffMain();
    if (!self) co_return;
    const QString token = QString::fromStdString(Text::trimmed(copied.value_or(QString()).toStdString()));
    if (!NotionKey::looksValid(token)) {
        setNotesMessage(QStringLiteral("Copy your Notion token first (ntn_\u2026)."));
        co_return;
    }
    // One write that replaces the old item: a refused save leaves the old token in place.
    const bool saved = co_await services_.secrets->save(QString::fromLatin1(NotionKey::kAccount), token);
    if (!self || !saved) co_return;
    services_.pasteboard->write({});
    forgetClipsOf(token);
    live_.setHasNotionKey(true);
    setNotesMessage(QStringLiteral("Notion token saved in your keyring."));
}
