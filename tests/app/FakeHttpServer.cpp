/*
 * Plays scripted HTTP replies to a client over a local socket and records each request it
 * receives. Replies are queued beforehand, either for one path or for whatever path has no script
 * of its own. Each connection gets a buffer that collects bytes until a whole request is there;
 * the request is then recorded, its reply picked and the head written. The body follows chunk by
 * chunk through a step that schedules its own successor, so it can be delayed, repeated, left
 * hanging or cut off. Everything runs on signals and timers, so the thread's event loop must be
 * running.
 */
#include "FakeHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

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

FakeHttpServer::FakeHttpServer() {
    // Port 0 lets the system choose a free port, which url() then reads back, so several servers
    // can run at once.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            s->setParent(this);
            ++connections;
            serve(s);
        }
    });
}

QString FakeHttpServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

void FakeHttpServer::respond(FakeResponse response) {
    any_.queue.push_back(std::move(response));
}

void FakeHttpServer::respond(const QByteArray& path, FakeResponse response) {
    paths_[path].queue.push_back(std::move(response));
}

// Replies are used in order and the last one then repeats: after A and B are queued, requests get
// A, B, B and so on. A path with its own script never falls back to the general one. The reference
// points into the script and is overwritten when the next queued reply is taken.
const FakeResponse& FakeHttpServer::next(const QByteArray& path) {
    // Qt 6 gives an empty left(-1), so a path without a query is taken whole.
    const qsizetype query = path.indexOf('?');
    const auto found = paths_.find(query < 0 ? path : path.left(query));
    Script& script = found == paths_.end() ? any_ : found->second;
    if (!script.queue.empty()) {
        script.last = std::move(script.queue.front());
        script.queue.pop_front();
    }
    return script.last;
}

void FakeHttpServer::serve(QTcpSocket* socket) {
    // The buffer outlives each single signal, since a request may arrive in pieces.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // One read may hold several requests, so the loop goes on until the rest is incomplete.
        for (;;) {
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            RecordedRequest req;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Names are stored in lower case so that lookups need not care how the client
                // wrote them; a repeated header keeps its last value. Trimming also removes the
                // carriage return left by the split.
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const qsizetype length = req.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line after the head: a head of 60 bytes with a 10-byte body needs
            // 74. Until then nothing is removed, and the head is parsed again when more arrives.
            if (buffer->size() < headEnd + 4 + length) return;
            req.body = buffer->mid(headEnd + 4, length);
            buffer->remove(0, headEnd + 4 + length);
            // Recorded before the reply is chosen, so even a request that is dropped unanswered is
            // seen.
            requests.push_back(req);
            const FakeResponse& response = next(req.path);
            if (response.dropUnanswered) {
                socket->disconnectFromHost();
                return;
            }
            QByteArray framing;
            if (response.framing == FakeResponse::Framing::chunked) {
                framing = "transfer-encoding: chunked\r\n";
            } else if (response.framing == FakeResponse::Framing::length) {
                qsizetype length = 0;
                // Two chunks of 3 and 5 bytes repeated 4 times announce 32 bytes.
                for (const QByteArray& c : response.chunks)
                    length += c.size() * response.repeat;
                framing = "content-length: " + QByteArray::number(length) + "\r\n";
            }
            // The scripted headers stand directly before the blank line, so each of them must
            // bring its own line ending.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                              reason(response.status) + "\r\ncontent-type: " + response.contentType + "\r\n" +
                              framing + "request-id: req_fake\r\n" + response.headers + "\r\n";
            socket->write(head);
            play(socket, response, 0, 1);
        }
    });
}

void FakeHttpServer::play(QTcpSocket* socket, const FakeResponse& response, size_t next, int round) {
    QPointer<QTcpSocket> s(socket);
    // Rounds count from 1 and a repeat of 0 never ends. With two chunks and a repeat of 2, the
    // index runs 0, 1, 0, 1 and then stays at 2, which leads to the ending below.
    if (next == response.chunks.size() && (response.repeat == 0 || round < response.repeat) &&
        !response.chunks.empty()) {
        next = 0;
        ++round;
    }
    // The step keeps its own copy of the reply, because a delayed one may run after next() has
    // replaced the original.
    auto step = [this, s, response, next, round] {
        // The client may have closed the connection mid-reply.
        if (!s || s->state() != QAbstractSocket::ConnectedState) return;
        if (next < response.chunks.size()) {
            const QByteArray& c = response.chunks[next];
            // The size is written in hexadecimal, so 26 bytes are announced as 1a. An empty chunk
            // would read as the end of the body.
            if (response.framing == FakeResponse::Framing::chunked)
                s->write(QByteArray::number(c.size(), 16) + "\r\n" + c + "\r\n");
            else
                s->write(c);
            // An endless reply waits for the reader instead of filling memory.
            if (s->bytesToWrite() > (1 << 20)) {
                // The handler needs its own connection to disconnect itself, yet that exists only
                // once connect returns, hence the shared holder. Disconnecting first makes the
                // reply resume just once.
                auto resume = std::make_shared<QMetaObject::Connection>();
                *resume =
                    connect(s, &QTcpSocket::bytesWritten, this, [this, s, response, next, round, resume] {
                        if (s && s->bytesToWrite() <= (1 << 20)) {
                            disconnect(*resume);
                            play(s, response, next + 1, round);
                        }
                    });
                return;
            }
            // Flushed first, so that the bytes are handed to the system before the callback hears
            // of the chunk.
            s->flush();
            if (response.wrote) response.wrote(next);
            play(s, response, next + 1, round);
            return;
        }
        // The connection stays open without an end to the body, so the client keeps waiting.
        if (response.hang) return;
        // With close framing the disconnect is the regular end of the body; with the others a drop
        // leaves out the final chunk or comes after the announced length.
        if (response.drop || response.framing == FakeResponse::Framing::close) {
            s->flush();
            s->disconnectFromHost();
            return;
        }
        // The zero-sized chunk ends the body while the connection stays open for a further
        // request.
        if (response.framing == FakeResponse::Framing::chunked) s->write("0\r\n\r\n");
        s->flush();
    };
    // Repeated rounds go through the event loop, so they cannot pile up on the stack.
    if ((response.delayMs > 0 || round > 1) && next < response.chunks.size())
        QTimer::singleShot(response.delayMs, this, step);
    else
        step();
}
