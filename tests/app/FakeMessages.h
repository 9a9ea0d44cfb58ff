#pragma once
// The Messages interface as scripts for the fake web server: streamed answers and error
// bodies as the real service sends them.

#include <string>
#include <vector>

#include <QNetworkAccessManager>

#include "FakeHttpServer.h"
#include "claude/ClaudeClient.h"
#include "services/SettingsStore.h"

namespace FakeMessages {

// A complete stream: one text delta per piece, then the stop reason ("" for none).
FakeResponse stream(const std::vector<std::string>& pieces, const std::string& stop = "end_turn");
// A JSON error body with the given status.
FakeResponse error(int status, const std::string& type, const std::string& message);
// The SSE "data:" line of one text delta.
QByteArray textEvent(const std::string& piece);

// The real client's way to the fake server: the settings point Claude's host at it and
// choose the API key.
struct Server {
    Server(SettingsStore& store, Secrets& secrets) : access{store, secrets, network} {
        store.setText(ClaudeClient::kHostKey, server.url());
        store.setText("aiProvider", "apiKey");
    }
    FakeHttpServer server;
    QNetworkAccessManager network;
    ClaudeAccess access;
};

} // namespace FakeMessages
