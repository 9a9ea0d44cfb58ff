#pragma once
// A local stand-in for the Messages interface: an HTTP/1.1 server on 127.0.0.1 that records
// each request and plays the next scripted response, byte for byte as the real service
// sends it (status line, server-sent event lines, error bodies), including slow, hanging
// and dropped streams. It runs on the event loop of the thread that made it.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <deque>
#include <string>
#include <vector>

struct FakeResponse {
    int status = 200;
    QByteArray contentType = "text/event-stream";
    QByteArray headers; // further header lines, each ending in "\r\n"
    // Written one after another, each as one chunk of the chunked body.
    std::vector<QByteArray> chunks;
    int delayMs = 0;   // pause before each chunk
    bool drop = false; // close the connection after the chunks, without the last chunk
    // Close the connection right after reading the request, before any response byte.
    bool dropUnanswered = false;
    bool hang = false; // after the chunks, send nothing more and keep the connection open

    // A complete stream: one text delta per piece, then the stop reason ("" for none).
    static FakeResponse stream(const std::vector<std::string>& pieces, const std::string& stop = "end_turn");
    // A JSON error body with the given status.
    static FakeResponse error(int status, const std::string& type, const std::string& message);
    // The SSE "data:" line of one text delta.
    static QByteArray textEvent(const std::string& piece);
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class FakeMessagesServer : public QObject {
  public:
    FakeMessagesServer();
    // "http://127.0.0.1:<port>", the value of the Messages host setting.
    QString url() const;
    quint16 port() const { return server_.serverPort(); }

    // Responses are used in order; the last one is repeated when the queue runs dry.
    void respond(FakeResponse response);

    std::vector<RecordedRequest> requests;
    int connections = 0; // accepted so far

  private:
    void serve(class QTcpSocket* socket);
    void play(QTcpSocket* socket, const FakeResponse& response, size_t next);

    QTcpServer server_;
    std::deque<FakeResponse> queue_;
    FakeResponse last_;
};
