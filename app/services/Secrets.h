#pragma once
// The application's secrets (the Claude API key, the Notion token): one item per account
// under the service "Brisel" in the desktop's Secret Service. Nothing here logs or prints a
// secret, and no secret is ever written to the settings file.

#include <QHash>
#include <QString>

#include <optional>

class Secrets {
  public:
    virtual ~Secrets() = default;
    // The stored secret of an account; nothing when there is none or the store fails.
    virtual std::optional<QString> read(const QString& account) = 0;
    // Replaces the account's secret in one step: a failed save keeps the old one.
    virtual bool save(const QString& account, const QString& secret) = 0;
    // True when no item of the account remains.
    virtual bool remove(const QString& account) = 0;
};

// QtKeychain over the Secret Service (gnome-keyring, KWallet's Secret Service) with the
// insecure plain-text fallback switched off. Needs a QCoreApplication; each call waits for
// the D-Bus round trip in a local event loop.
class KeychainSecrets final : public Secrets {
  public:
    static constexpr const char* kService = "Brisel";
    std::optional<QString> read(const QString& account) override;
    bool save(const QString& account, const QString& secret) override;
    bool remove(const QString& account) override;
};

// In-memory stand-in for tests; `failSaves` makes saves fail (removals still work, so a
// caller that deletes before it writes loses the old secret and shows it).
class MemorySecrets final : public Secrets {
  public:
    std::optional<QString> read(const QString& account) override {
        reads++;
        if (auto it = items.constFind(account); it != items.constEnd()) return *it;
        return std::nullopt;
    }
    bool save(const QString& account, const QString& secret) override {
        if (failSaves) return false;
        items.insert(account, secret);
        return true;
    }
    bool remove(const QString& account) override {
        items.remove(account);
        return true;
    }

    QHash<QString, QString> items;
    bool failSaves = false;
    int reads = 0;
};
