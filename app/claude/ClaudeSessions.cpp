#include "claude/ClaudeSessions.h"

#include "model/BriselModel.h"

ClaudeSessions::ClaudeSessions(BriselModel& model) : model_(model) {}

ClaudeSessions::~ClaudeSessions() = default;

void ClaudeSessions::setSessions(std::vector<ClaudeSession> value) {
    model_.assign("sessions", sessions_, std::move(value));
}

void ClaudeSessions::prune() {
    const Services& services = model_.services();
    const Instant cutoff = services.clock->now() - std::chrono::seconds(86400);
    std::vector<ClaudeSession> kept;
    for (const ClaudeSession& s : sessions_) {
        if (s.appPID && services.processRuns && !services.processRuns(*s.appPID)) continue;
        if (s.updated < cutoff) continue;
        kept.push_back(s);
    }
    if (kept.size() != sessions_.size()) setSessions(std::move(kept));
}
