#pragma once
// A local scripted web server for the tests: HTTP/1.1 on 127.0.0.1 that records each
// request and plays the next scripted response for its path byte for byte (status line,
// header fields, body chunks), including slow, endless, hanging and dropped replies. It
// runs on the event loop of the thread that made it.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <deque>
#include <functional>
#include <map>
#include <vector>

struct FakeResponse {
    // How the body's end is told: chunked, a content-length (of all the chunks' bytes, so
    // repeat must not be 0), or closing the connection.
    enum class Framing { chunked, length, close };
    int status = 200;
    QByteArray contentType = "text/plain";
    QByteArray headers; // further header lines, each ending in "\r\n"
    // Written one after another, each as one chunk of the chunked body.
    std::vector<QByteArray> chunks;
    Framing framing = Framing::chunked;
    int repeat = 1;    // how many times the chunks are played; 0 for ever
    int delayMs = 0;   // pause before each chunk
    bool drop = false; // close the connection after the chunks, without the last chunk
    // Close the connection right after reading the request, before any response byte.
    bool dropUnanswered = false;
    bool hang = false; // after the chunks, send nothing more and keep the connection open
    // Told the index of each chunk once it is on its way (a benchmark times from it).
    std::function<void(size_t)> wrote;

    // A whole reply with its content-length, as most servers send one.
    static FakeResponse whole(int status, QByteArray body, QByteArray type = "application/json",
                              QByteArray headers = {}) {
        FakeResponse r;
        r.status = status;
        r.contentType = std::move(type);
        r.headers = std::move(headers);
        if (!body.isEmpty()) r.chunks = {std::move(body)};
        r.framing = Framing::length;
        return r;
    }
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class FakeHttpServer : public QObject {
  public:
    FakeHttpServer();
    // "http://127.0.0.1:<port>".
    QString url() const;
    quint16 port() const { return server_.serverPort(); }

    // Responses for requests to any path without a script of its own, used in order; the
    // last one is repeated when the queue runs dry.
    void respond(FakeResponse response);
    // The same for one path (without the query).
    void respond(const QByteArray& path, FakeResponse response);

    std::vector<RecordedRequest> requests;
    int connections = 0; // accepted so far

  private:
    struct Script {
        std::deque<FakeResponse> queue;
        FakeResponse last;
    };
    void serve(class QTcpSocket* socket);
    const FakeResponse& next(const QByteArray& path);
    void play(QTcpSocket* socket, const FakeResponse& response, size_t next, int round);

    QTcpServer server_;
    Script any_;
    std::map<QByteArray, Script> paths_;
};
