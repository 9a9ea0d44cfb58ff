#pragma once
// One Claude Code session known from hook events.

#include <QString>

#include <cstdint>
#include <optional>

#include "text/Instant.h"

struct ClaudeSession {
    enum class Status { working, needsYou, done };

    QString id;
    QString project;
    std::optional<QString> cwd;
    Status status = Status::working;
    Instant updated;
    std::optional<int32_t> appPID;

    bool operator==(const ClaudeSession&) const = default;
};
