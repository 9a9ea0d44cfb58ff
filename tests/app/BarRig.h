#pragma once
// The bar alone over fakes of its context: the platform's fakes (ModelRig), a model over
// them for the settings it reads, and fakes of the sessions, the clipboard history and the
// screen capture it hands work to. No roads, sessions, history or settings commands are made.

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ModelFakes.h"
#include "bar/BarController.h"
#include "claude/SessionStarter.h"
#include "features/BarClips.h"
#include "features/TextCapture.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"

// Records what the bar hands to Claude Code's sessions.
class FakeSessionStarter : public SessionStarter {
  public:
    struct Handed {
        QString text;
        bool fix = false;
        bool operator==(const Handed&) const = default;
    };
    void send(const QString& text, const ClaudeSession& session) override {
        sent.emplace_back(text, session);
    }
    void prune() override { ++pruned; }
    void sendToClaudeCode(const QString& text, bool fix) override { handed.push_back({text, fix}); }

    std::vector<std::pair<QString, ClaudeSession>> sent;
    std::vector<Handed> handed;
    int pruned = 0;
};

// A history that lists the clips it is given, and records pins and pasted pictures.
class FakeBarClips : public BarClips {
  public:
    const QString& clipSearch() const override { return search; }
    void setClipSearch(QString value) override { search = std::move(value); }
    std::vector<Clip> shownClips() override { return shown; }
    QCoro::Task<> pasteImage(QByteArray png) override {
        pasted.push_back(std::move(png));
        co_return;
    }
    void togglePin(const Clip& clip) override { pinned.push_back(clip.id); }

    QString search;
    std::vector<Clip> shown;
    std::vector<QByteArray> pasted;
    std::vector<QString> pinned;
};

// Clears the caller's windows and gives back `text`.
class FakeTextCapture : public TextCapture {
  public:
    QCoro::Task<std::optional<QString>> capture(Clear clear) override {
        cleared = clear();
        co_return text;
    }
    std::optional<QString> text;
    std::optional<bool> cleared;
};

// Made and gone out of line, so that the fakes are built in one file and not in every test.
struct BarRig : ModelRig {
    BarRig();
    ~BarRig();

    FakeSessionStarter sessions;
    FakeBarClips clips;
    FakeTextCapture capture;
    std::unique_ptr<LiveState> live;
    std::unique_ptr<BriselModel> model;
    std::unique_ptr<BarController> bar;
    // Where the bar and the model log, when not the fake log.
    Log* logTo = nullptr;
    // The bar's waits, read by make().
    BarController::Timings timings;

    // The live state, the model and the bar over the fakes, with `claude` in place of the
    // fake Claude when given.
    void make(ClaudeService* claude = nullptr);
    // The bar goes before the model it reads, the model before the fakes.
    void reset();
};
