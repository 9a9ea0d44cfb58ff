#pragma once
// Where the answer to a permission request goes: to the hook process that waits for it.
// Production sends it on the hook's own connection (HookServer); model tests record it.

#include <QString>

class HookAnswers {
  public:
    virtual ~HookAnswers() = default;
    // behavior: "allow", "always", "deny" or "ask". Fire and forget: a hook that has gone
    // loses it.
    virtual void answer(const QString& request, const QString& behavior) = 0;
};

// No hook to answer: the answer is dropped, as one for a hook that has gone.
class NoHookAnswers final : public HookAnswers {
  public:
    void answer(const QString&, const QString&) override {}
};
