#pragma once
// The Messages interface as scripts for the fake web server: streamed answers and error
// bodies as the real service sends them.

#include <string>
#include <vector>

#include "FakeHttpServer.h"

namespace FakeMessages {

// A complete stream: one text delta per piece, then the stop reason ("" for none).
FakeResponse stream(const std::vector<std::string>& pieces, const std::string& stop = "end_turn");
// A JSON error body with the given status.
FakeResponse error(int status, const std::string& type, const std::string& message);
// The SSE "data:" line of one text delta.
QByteArray textEvent(const std::string& piece);

} // namespace FakeMessages
