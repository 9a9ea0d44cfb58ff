#pragma once
// A hook event as the running application receives it: decoded from the user information
// of a hook's frame. Any program of the user's may connect, so every text is bounded
// here and shown as plain text.

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace ClaudeHook {

struct Alert {
    QString title;
    QString message;
    std::optional<int32_t> appPID;
    // Present only for a permission request that waits for an answer.
    std::optional<QString> requestID;
    // The rule an "always" answer adds to the project's settings.
    std::optional<QString> rule;
    // A finished task ("Stop").
    bool finished = false;
    bool operator==(const Alert&) const = default;
};

struct Event {
    QString name;
    QString session;
    QString project;
    std::optional<QString> cwd;
    std::optional<int32_t> appPID;
    std::optional<Alert> alert;
    bool operator==(const Event&) const = default;
};

// The most UTF-16 units of one decoded text: the hook sends at most 4 KiB of each, and
// nothing longer can show on a card.
inline constexpr qsizetype kTextCap = 8192;

// None only without user information. The pid counts when it is an integer (of any width)
// within the signed 32-bit range.
std::optional<Event> event(const std::optional<QVariantMap>& userInfo);

// `text` cut to `cap` UTF-16 units, never inside a surrogate pair, with "…" when cut.
QString bounded(const QString& text, qsizetype cap = kTextCap);

} // namespace ClaudeHook
