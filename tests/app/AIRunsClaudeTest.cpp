// The bar's AI runs through the real client against the fake Messages server: answers
// that fail after some text has streamed.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QtCore/qtestsupport_core.h>

#include "BarRig.h"
#include "FakeMessages.h"
#include "TestSupport.h"
#include "claude/ClaudeClient.h"
#include "services/APIKey.h"

namespace {

// The client as the application wires it, recording the partial texts it hands on.
class RealClaude : public ClaudeService {
  public:
    explicit RealClaude(const ClaudeAccess& access) : access_(access) {}
    bool toolFound() override { return false; }
    std::string language() override { return ClaudeClient::language(); }
    Model model(std::optional<Action> action) override {
        return ClaudeClient::model(action, access_.settings);
    }
    QCoro::Task<AI::Answer> ask(std::string task, std::string text, bool keepEdges, Model m,
                                Partial partial) override {
        ++pending;
        auto recorded = [this, partial](const std::string& soFar) {
            partials.push_back(soFar);
            if (partial) partial(soFar);
        };
        AI::Answer answer = co_await ClaudeClient::ask(access_, std::move(task), std::move(text), keepEdges,
                                                       m, std::move(recorded));
        --pending;
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> signedIn() override { co_return std::nullopt; }
    Outcome login() override { return QStringLiteral("not here"); }

    int pending = 0;
    std::vector<std::string> partials;

  private:
    const ClaudeAccess& access_;
};

} // namespace

TEST(AIRunsClaude, AFailureAfterStreamedTextRemovesTheRowAndSaysWhy) {
    FakeResponse errorLine = FakeMessages::stream({"There are", " two"});
    errorLine.chunks.back() =
        "event: error\ndata: "
        "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n";
    FakeResponse dropped = FakeMessages::stream({"There are", " two"});
    dropped.chunks.resize(dropped.chunks.size() - 2);
    dropped.drop = true;
    struct Case {
        const char* name;
        FakeResponse response;
        std::string note; // its start
    } cases[] = {
        {"an error line", errorLine, "Overloaded"},
        {"a dropped stream", dropped, "Could not reach Claude: "},
        {"a cut-off reply", FakeMessages::stream({"There are", " two"}, "max_tokens"),
         "The reply was cut off."},
    };
    for (const auto& c : cases) {
        BarRig rig;
        FakeMessages::Server messages(rig.store, rig.secrets);
        QCoro::waitFor(APIKey::save(rig.secrets, QStringLiteral("sk-ant-api03-test-key-0000")));
        RealClaude claude(messages.access);
        rig.make(&claude);
        // The bar goes before the Claude it asks.
        const struct Gone {
            BarRig& rig;
            ~Gone() { rig.reset(); }
        } gone{rig};
        BarController& bar = *rig.bar;
        messages.server.respond(c.response);

        rig.workspace.front = FrontApp{QStringLiteral("org.gnome.TextEditor"), 100};
        bar.show(QStringLiteral("Their is two mockups."), QPointF(100, 100));
        bar.runs().runAI(Action::aiFix, QStringLiteral("Their is two mockups."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return claude.pending == 0; }, 10000)) << c.name;
        EXPECT_FALSE(claude.partials.empty()) << c.name << ": nothing streamed before the failure";
        const BarState& state = *bar.state();
        EXPECT_TRUE(state.results.empty()) << c.name;
        EXPECT_FALSE(state.streaming) << c.name;
        ASSERT_TRUE(state.note) << c.name;
        EXPECT_EQ(state.note->toStdString().substr(0, c.note.size()), c.note) << c.name;
    }
}
