#pragma once
// The application's secrets (the Claude API key, the Notion token): one item per account
// under the service "Brisel" in the desktop's Secret Service. Nothing here logs or prints a
// secret, and no secret is ever written to the settings file.
//
// Every call is a coroutine: the keyring answers over D-Bus, may ask the user to unlock it,
// and must never be waited for in a nested event loop. Arguments are taken by value, since
// the coroutine outlives its caller's references.

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class Secrets {
  public:
    virtual ~Secrets() = default;
    // The stored secret of an account; nothing when there is none or the store fails.
    virtual QCoro::Task<std::optional<QString>> read(QString account) = 0;
    // Replaces the account's secret in one step: a failed save keeps the old one.
    virtual QCoro::Task<bool> save(QString account, QString secret) = 0;
    // True when no item of the account remains.
    virtual QCoro::Task<bool> remove(QString account) = 0;
    // Whether the account has an item, told without unlocking the keyring (so without a
    // prompt); false when the store cannot be asked.
    virtual QCoro::Task<bool> has(QString account) = 0;
};

// QtKeychain over the Secret Service (gnome-keyring, KWallet's Secret Service) with the
// insecure plain-text fallback switched off. Needs a QCoreApplication and its event loop.
class KeychainSecrets final : public Secrets {
  public:
    static constexpr const char* kService = "Brisel";
    // How long `has` waits for the Secret Service (it may have to be started first).
    static constexpr std::chrono::milliseconds kSearchLimit{5000};
    QCoro::Task<std::optional<QString>> read(QString account) override;
    QCoro::Task<bool> save(QString account, QString secret) override;
    QCoro::Task<bool> remove(QString account) override;
    QCoro::Task<bool> has(QString account) override;
};

// In-memory stand-in for tests; `failSaves` makes saves fail (removals still work, so a
// caller that deletes before it writes loses the old secret and shows it). With `deferred`
// every call answers on a later turn of the event loop, as the keyring does.
class MemorySecrets final : public Secrets {
  public:
    QCoro::Task<std::optional<QString>> read(QString account) override;
    QCoro::Task<bool> save(QString account, QString secret) override;
    QCoro::Task<bool> remove(QString account) override;
    QCoro::Task<bool> has(QString account) override;

    QHash<QString, QString> items;
    bool failSaves = false;
    bool deferred = false;
    bool failRemoves = false; // a keyring that refuses to delete (locked, or read-only)
    // Saves wait while set, as behind a keyring's password prompt that the user has not answered.
    bool holdSaves = false;
    int reads = 0;
    int searches = 0;
    // Calls not answered yet; a rig waits for them so no answer reaches a freed fake.
    int pending = 0;

  private:
    QCoro::Task<> turn();
};
