/*
 * Accepts connections on a loopback port, parses requests from each socket's byte buffer, records
 * them and answers from one queue shared by all connections. A complete request takes the next
 * response, its head is written at once, and play() then sends the chunks one by one, through a
 * timer when a delay is set. Responses must be queued before the request that is to get them
 * arrives, and the thread's event loop must run for anything to happen.
 */
#include "FakeMessagesServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

QByteArray dataLine(const json& event) {
    return "event: " + QByteArray::fromStdString(event["type"].get<std::string>()) +
           "\ndata: " + QByteArray::fromStdString(event.dump()) + "\n\n";
}

// Gives the phrase for the status line. Other statuses get a filler word, as clients go by the
// number.
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

QByteArray FakeResponse::textEvent(const std::string& piece) {
    return dataLine({{"type", "content_block_delta"},
                     {"index", 0},
                     {"delta", {{"type", "text_delta"}, {"text", piece}}}});
}

FakeResponse FakeResponse::stream(const std::vector<std::string>& pieces, const std::string& stop) {
    FakeResponse r;
    r.chunks.push_back(
        dataLine({{"type", "message_start"}, {"message", {{"id", "msg_1"}, {"role", "assistant"}}}}) +
        dataLine({{"type", "content_block_start"},
                  {"index", 0},
                  {"content_block", {{"type", "text"}, {"text", ""}}}}) +
        ": a comment line\n\n");
    for (const auto& piece : pieces)
        r.chunks.push_back(textEvent(piece));
    QByteArray end = dataLine({{"type", "content_block_stop"}, {"index", 0}});
    // With an empty stop the whole message_delta event is left out, usage included, and
    // message_stop follows the block's end directly.
    if (!stop.empty())
        end += dataLine({{"type", "message_delta"},
                         {"delta", {{"stop_reason", stop}}},
                         {"usage", {{"output_tokens", 9}}}});
    end += dataLine({{"type", "message_stop"}});
    r.chunks.push_back(end);
    return r;
}

FakeResponse FakeResponse::error(int status, const std::string& type, const std::string& message) {
    FakeResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.chunks.push_back(QByteArray::fromStdString(
        json{{"type", "error"}, {"error", {{"type", type}, {"message", message}}}}.dump()));
    return r;
}

FakeMessagesServer::FakeMessagesServer() {
    // Port 0 lets the system pick a free port, so servers can run side by side; url() reports the
    // one chosen.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so take them until none is left.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            s->setParent(this);
            ++connections;
            serve(s);
        }
    });
}

QString FakeMessagesServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

void FakeMessagesServer::respond(FakeResponse response) {
    queue_.push_back(std::move(response));
}

void FakeMessagesServer::serve(QTcpSocket* socket) {
    // Each connection has its own buffer, kept alive by the lambda, because a request may arrive
    // over several reads.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // One read may also hold more than one request, so go on until the rest is incomplete.
        for (;;) {
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            RecordedRequest req;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            // A missing or unreadable content-length counts as 0, which makes the request end with
            // its head.
            const qsizetype length = req.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With headEnd 100 and length 20, nothing is
            // recorded or removed until 124 bytes are there.
            if (buffer->size() < headEnd + 4 + length) return;
            req.body = buffer->mid(headEnd + 4, length);
            buffer->remove(0, headEnd + 4 + length);
            requests.push_back(req);
            // On an empty queue last_ stays as it is: the previous response, or a plain 200
            // without chunks if none was ever queued.
            if (!queue_.empty()) {
                last_ = queue_.front();
                queue_.pop_front();
            }
            if (last_.dropUnanswered) {
                socket->disconnectFromHost();
                return;
            }
            // last_.headers must be empty or end in "\r\n", as the "\r\n" after it has to form the
            // blank line that ends the head.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(last_.status) + " " + reason(last_.status) +
                              "\r\ncontent-type: " + last_.contentType +
                              "\r\ntransfer-encoding: chunked\r\nrequest-id: req_fake\r\n" + last_.headers +
                              "\r\n";
            socket->write(head);
            play(socket, last_, 0);
        }
    });
}

void FakeMessagesServer::play(QTcpSocket* socket, const FakeResponse& response, size_t next) {
    QPointer<QTcpSocket> s(socket);
    // The step holds its own copy of the response, since last_ may be replaced by another request
    // while a delay runs. The QPointer turns null if the socket is deleted meanwhile.
    auto step = [this, s, response, next] {
        if (!s) return;
        if (next < response.chunks.size()) {
            const QByteArray& c = response.chunks[next];
            // The size is in hex: 26 bytes are announced as "1a". A chunk must not be empty,
            // because size 0 marks the end of the body.
            s->write(QByteArray::number(c.size(), 16) + "\r\n" + c + "\r\n");
            s->flush();
            play(s, response, next + 1);
            return;
        }
        if (response.hang) return;
        if (response.drop) {
            s->flush();
            s->disconnectFromHost();
            return;
        }
        // The zero chunk ends the body but the connection stays open, so the client can send its
        // next request on it.
        s->write("0\r\n\r\n");
        s->flush();
    };
    // Only chunks wait. The ending follows the last chunk without a pause, and without a delay the
    // whole response is written before play() returns.
    if (response.delayMs > 0 && next < response.chunks.size())
        QTimer::singleShot(response.delayMs, this, step);
    else
        step();
}
