#pragma once
// The Claude Code alert card: one alert the hook reported and, for a permission request
// that waits, the chips that answer it. A pure view: it keeps no state and only calls the
// callbacks it is given. Every text is plain text; long texts are cut to what can show
// before anything is laid out.

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "claude/HookEvent.h"

class Chip;
class QLabel;

class AlertView : public QWidget {
  public:
    struct Callbacks {
        // Bring the session's application forward.
        std::function<void()> open;
        // Dismiss the card.
        std::function<void()> close;
        // Answer the request: "allow", "always" or "deny".
        std::function<void(const QString&)> decide;
    };

    // The message wraps at this width at most.
    static constexpr double kWrapWidth = 380;
    // Lines of a request's message, and of a notice's.
    static constexpr int kRequestLines = 12;
    static constexpr int kNoticeLines = 5;
    static constexpr int kTitleLines = 3;

    AlertView(ClaudeHook::Alert alert, std::optional<QString> appName, Callbacks callbacks,
              QWidget* parent = nullptr);

    const ClaudeHook::Alert& alert() const { return alert_; }
    // The chips, left to right.
    std::vector<Chip*> chips() const;
    // Corners filled too, for a screen without a compositor.
    void setOpaqueCorners(bool on) { opaque_ = on; }

    // `text` broken into at most `maxLines` lines no wider than `width` in `font`: at word
    // boundaries, and inside a token longer than a line; the last line ends in "…" when
    // more would follow. Only as much of the text as can show is looked at.
    static QStringList wrap(const QString& text, const QFont& font, double width, int maxLines);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void decide(const QString& answer);
    Chip* addChip(class QHBoxLayout* row, const QString& title, bool smart, std::function<void()> action,
                  const QString& tooltip = {});

    ClaudeHook::Alert alert_;
    std::optional<QString> appName_;
    Callbacks callbacks_;
    bool light_ = false;
    bool opaque_ = false;
    // Left to right. Chip has no meta-object of its own, so findChildren cannot tell it.
    std::vector<QPointer<Chip>> chips_;
};
