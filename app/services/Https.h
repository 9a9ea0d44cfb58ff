#pragma once
// The one way a request leaves for a web service: https only (plain http only to this
// machine), no redirects, a body that can be sent only once, and a reply read within
// bounds of size and time, so that no server can make us send twice, wait for ever or
// hold unbounded memory.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;
class Wake;

namespace Https {

// Whether the address may carry a request: https, or http to a loopback address.
bool allowed(const QUrl& url);

struct Limits {
    // Longest wait for the next byte.
    std::chrono::milliseconds silence{90'000};
    // Longest the whole exchange may take, however steadily the server sends.
    std::chrono::milliseconds overall{300'000};
    qint64 line = 1 << 20;   // longest line of a streamed reply
    qint64 body = 1 << 20;   // longest whole reply body
    qint64 header = 64 << 10; // all the reply's header fields together
};

// Why an exchange ended without a whole reply.
enum class Trouble {
    silent,    // nothing arrived for the silence limit
    overdue,   // the overall limit passed
    tooLarge,  // a line, the body or the header passed its bound
    resent,    // the connection closed before the reply; the body is not sent twice
    cancelled, // the network manager went away with the reply
    network,   // any other failure: errorString() says which
};

class Exchange {
  public:
    // Sends the request at once. The address must be allowed(); one that is not ends the
    // exchange before anything is sent (network trouble).
    Exchange(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb,
             QByteArray body, Limits limits = {});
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
    QString errorString() const;
    // Ends the exchange at once; nothing more is read.
    void abort();

  private:
    // Moves what has arrived into the buffer; false once the exchange is over.
    bool pull();
    void fail(Trouble why);
    void failFromReply();

    Limits limits_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<Wake> wake_;
    QDeadlineTimer deadline_;
    qsizetype at_ = 0; // bytes of buffer_ already handed out
    QByteArray buffer_;
    std::optional<Trouble> trouble_;
    QString error_;
};

} // namespace Https
