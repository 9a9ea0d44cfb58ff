#pragma once
// The one way a request leaves for a web service: https only (plain http only to this
// machine), no redirects, a body that can be sent only once, and a reply read within
// bounds of size and time, so that no server can make us send twice, wait for ever or
// hold unbounded memory. It speaks HTTP/1.1 itself, one connection per exchange, so that
// the reply's head is bounded as it arrives (Qt's own reader takes a whole head first).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QTcpSocket;
class Wake;

namespace Https {

// Whether the address may carry a request: https, or http to a loopback address.
bool allowed(const QUrl& url);

struct Limits {
    // Longest wait for the next byte.
    std::chrono::milliseconds silence{90'000};
    // Longest the whole exchange may take, however steadily the server sends.
    std::chrono::milliseconds overall{300'000};
    qint64 line = 1 << 20;    // longest line of a streamed reply
    qint64 body = 1 << 20;    // longest whole reply body
    qint64 header = 64 << 10; // the reply's whole head: status line and header fields
};

// Why an exchange ended without a whole reply.
enum class Trouble {
    silent,    // nothing arrived for the silence limit
    overdue,   // the overall limit passed
    tooLarge,  // a line, the body or the header passed its bound
    resent,    // the connection closed before the reply's whole head; the body is not sent twice
    cancelled, // abort() was called, or the network manager went away
    network,   // any other failure: errorString() says which
};

class Exchange;

// A caller's words for each way an exchange can end early, as clauses without a full stop.
struct Wording {
    QString silent = QStringLiteral("the request timed out");
    QString overdue = QStringLiteral("the request timed out");
    QString resent = QStringLiteral("the connection closed before the answer was complete");
    QString cancelled = QStringLiteral("the request was cancelled");
    QString tooLarge = QStringLiteral("the answer was too large");
};

// Why the exchange ended early, as the end of a sentence: the wording's clause followed by
// `stop`, or for network trouble (or none) errorString() as it came, its own ending kept.
// The caller makes it fit to show.
QString reason(const Exchange& exchange, const Wording& wording = {}, const QString& stop = {});

class Exchange {
  public:
    // Sends the request at once. The address must be allowed(); one that is not ends the
    // exchange before anything is sent (network trouble). Of the manager only its proxy is
    // used; the exchange ends as cancelled when the manager goes away.
    Exchange(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb, QByteArray body,
             Limits limits = {});
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Waits until the reply's head is there or the exchange has ended; its status code, 0
    // when there is no HTTP response.
    QCoro::Task<int> head();
    QByteArray header(const QByteArray& name) const;

    // The next line of the reply, without its line end, a last one without a line feed
    // included; nothing once the reply has ended or went wrong (trouble() tells).
    QCoro::Task<std::optional<QByteArray>> line();
    // The whole remaining body; nothing when it went wrong.
    QCoro::Task<std::optional<QByteArray>> body();

    std::optional<Trouble> trouble() const { return trouble_; }
    // Why it ended early, as the end of a sentence: never empty once trouble() is set.
    QString errorString() const;
    // Ends the exchange at once; nothing more is read.
    void abort();

  private:
    // How the end of the body is told.
    enum class Framing { none, length, chunked, close };
    // Where a chunked body is: at a size line, in a chunk's data, at the line end after
    // it, or in the trailer fields after the last chunk.
    enum class Chunk { size, data, dataEnd, trailer };

    void connect(const QUrl& url, QNetworkAccessManager& network);
    // The request's head and body as they go out; empty when a header field would break
    // the head.
    QByteArray message(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body);
    // Moves what has arrived into the buffer; false once the exchange is over.
    bool pull();
    // Reads the head from raw_ as far as it has come; true once it is whole.
    bool readHead();
    void readBody();
    void readChunks();
    void fail(Trouble why, const QString& error = {});

    Limits limits_;
    bool noBody_ = false; // a reply to HEAD
    QPointer<QNetworkAccessManager> network_;
    std::unique_ptr<Wake> wake_;
    std::unique_ptr<QTcpSocket> socket_;
    QTimer silence_;
    QDeadlineTimer deadline_;
    QByteArray request_;  // written once the connection is up, and never again
    bool closed_ = false; // the connection is gone; what it brought may still wait unread
    QString socketError_; // why, when it was not the server closing
    QByteArray raw_;      // received and not yet parsed
    qint64 headSize_ = 0; // bytes of head (and trailer) read so far
    int reading_ = 0;     // status of the head being read
    int status_ = 0;      // 0 until the head is whole
    QList<std::pair<QByteArray, QByteArray>> fields_;
    Framing framing_ = Framing::none;
    qint64 left_ = 0; // bytes still to come of the body, or of the current chunk
    Chunk chunk_ = Chunk::size;
    bool complete_ = false; // the whole body is in buffer_
    qsizetype at_ = 0;      // bytes of buffer_ already handed out
    QByteArray buffer_;
    std::optional<Trouble> trouble_;
    QString error_;
};

} // namespace Https
