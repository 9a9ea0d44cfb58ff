// AI text in the bar on the offscreen platform. FirstTextToRow: a local Messages server
// streams an answer; the time from its first text byte leaving the socket to the bar's
// row drawn (render() and a paint of the bar) through the real client, as p50 and p95
// over 100 answers. RenderStreamingRow: render() and a paint of a bar whose streaming row
// holds 4,000 characters. ServerErrorLine: a failure line made from a 1 MiB error body with
// the credential hidden over all of it.
#include <QApplication>
#include <QNetworkAccessManager>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "OffscreenMain.h"

#include <algorithm>
#include <chrono>

#include "../tests/app/FakeHttpServer.h"
#include "../tests/app/ScriptedClaude.h"
#include "bar/BarView.h"
#include "services/APIKey.h"
#include "services/ServerText.h"

namespace {

using Steady = std::chrono::steady_clock;

QByteArray sse(const char* type, const QByteArray& data) {
    return QByteArray("event: ") + type + "\ndata: " + data + "\n\n";
}

// An event stream whose first text comes 20 ms after its start and the rest 20 ms later,
// noting when the first text was written.
FakeResponse stream(Steady::time_point& firstText) {
    FakeResponse r;
    r.contentType = "text/event-stream";
    r.framing = FakeResponse::Framing::close;
    r.delayMs = 20;
    r.chunks = {
        sse("message_start", R"({"type":"message_start","message":{"id":"m","role":"assistant"}})") +
            sse("content_block_start",
                R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
        sse("content_block_delta",
            R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"There are two new mockups"}})"),
        sse("content_block_delta",
            R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":" for you."}})") +
            sse("content_block_stop", R"({"type":"content_block_stop","index":0})") +
            sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})") +
            sse("message_stop", R"({"type":"message_stop"})")};
    r.wrote = [&firstText](size_t chunk) {
        if (chunk == 1) firstText = Steady::now();
    };
    return r;
}

// The real client; notes when the bar's callback for the first text has drawn.
class TimedClaude : public ClaudeService {
  public:
    explicit TimedClaude(const ClaudeAccess& access, TestApp*& app) : access_(access), app_(app) {}
    bool toolFound() override { return false; }
    std::string language() override { return "English"; }
    Model model(std::optional<Action> action) override {
        return ClaudeClient::model(action, access_.settings);
    }
    QCoro::Task<AI::Answer> ask(std::string task, std::string text, bool keepEdges, Model m,
                                Partial partial) override {
        ++pending;
        bool first = true;
        auto timed = [&, partial](const std::string& soFar) {
            partial(soFar);
            if (!std::exchange(first, false)) return;
            app_->bar().view().grab();
            drawn = Steady::now();
        };
        AI::Answer answer = co_await ClaudeClient::ask(access_, task, text, keepEdges, m, timed);
        --pending;
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> signedIn() override { co_return std::nullopt; }
    Outcome login() override { return QStringLiteral("not here"); }
    int pending = 0;
    Steady::time_point drawn;

  private:
    const ClaudeAccess& access_;
    TestApp*& app_;
};

void BM_FirstTextToRow(benchmark::State& state) {
    ModelRig rig;
    FakeHttpServer server;
    Steady::time_point firstText;
    server.respond(stream(firstText));
    QNetworkAccessManager network;
    ClaudeAccess access{rig.store, rig.secrets, network};
    rig.store.setText(ClaudeClient::kHostKey, server.url());
    rig.store.setText("aiProvider", "apiKey");
    QCoro::waitFor(APIKey::save(rig.secrets, QStringLiteral("sk-ant-api03-bench-key-0000")));
    TestApp* raw = nullptr;
    TimedClaude claude(access, raw);
    Services s = rig.platform();
    s.claude = &claude;
    auto model = TestApp(s);
    raw = &model;
    rig.workspace.front = FrontApp{QStringLiteral("org.gnome.TextEditor"), 1};
    const QString text = QStringLiteral("Their is two new mockups for you.");

    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            model.bar().show(text, {400, 300});
            model.bar().runs().runAI(Action::aiFix, text);
            while (claude.pending > 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            ms.push_back(std::chrono::duration<double, std::milli>(claude.drawn - firstText).count());
        }
    }
    BenchSupport::reportPercentiles(state, std::move(ms));
}
BENCHMARK(BM_FirstTextToRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RenderStreamingRow(benchmark::State& state) {
    ScriptedRig r;
    r.show(QStringLiteral("Their is two new mockups for you."));
    r.bar().runs().runAI(Action::aiRewrite, QStringLiteral("Their is two new mockups for you."));
    std::string row;
    while (row.size() < 4000)
        row += "The quarterly review covers revenue, hiring and the roadmap. ";
    row.resize(4000);
    r.claude.stream(0, row);
    for (auto _ : state) {
        r.bar().render();
        r.bar().view().grab();
    }
    benchmark::DoNotOptimize(r.bar().state());
}
BENCHMARK(BM_RenderStreamingRow)->Unit(benchmark::kMillisecond);

// A failure line from the largest error body the client reads (1 MiB), with the credential
// hidden over all of it: it runs on the main thread.
void BM_ServerErrorLine(benchmark::State& state) {
    const QString secret = QStringLiteral("sk-ant-oat01-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-abcdEFGH");
    QString text(1 << 20, QLatin1Char('\n'));
    for (qsizetype i = 0; i < text.size(); i += 97)
        text[i] = QLatin1Char("sk-ant-x"[i % 8]);
    text += secret;
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerText::shown(text, secret));
}
BENCHMARK(BM_ServerErrorLine)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
