#include "services/Https.h"

#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstring>
#include <utility>

#include "claude/Wake.h"

namespace {

// Qt's own read buffer of a reply: what arrives beyond it waits in the socket, so an
// unread reply cannot fill memory.
constexpr qint64 kReadBuffer = 64 << 10;

// The request body, readable once. Qt's HTTP/1 layer quietly sends a request again when the
// connection closes before any response byte; a body that cannot be rewound turns that
// second request into an error.
class OneShotBody : public QIODevice {
  public:
    explicit OneShotBody(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return data_.size() - at_ + QIODevice::bytesAvailable(); }

  protected:
    qint64 readData(char* into, qint64 max) override {
        const qint64 n = std::min(max, data_.size() - at_);
        std::memcpy(into, data_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray data_;
    qint64 at_ = 0;
};

} // namespace

bool Https::allowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return true;
    const QHostAddress address(url.host());
    const bool loopback =
        url.host() == QStringLiteral("localhost") || (!address.isNull() && address.isLoopback());
    return scheme == QStringLiteral("http") && loopback;
}

Https::Exchange::Exchange(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb,
                          QByteArray body, Limits limits)
    : limits_(limits), wake_(std::make_unique<Wake>()), deadline_(limits.overall) {
    if (!allowed(request.url())) {
        error_ = QStringLiteral("the address must use https.");
        trouble_ = Trouble::network;
        return;
    }
    request.setTransferTimeout(int(limits_.silence.count()));
    // A redirect would carry the request's credential to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto upload = std::make_unique<OneShotBody>(std::move(body));
    reply_ = verb == "POST" ? network.post(request, upload.get())
                            : network.sendCustomRequest(request, verb, upload.get());
    upload.release()->setParent(reply_.data());
    reply_->setReadBufferSize(kReadBuffer);
    wake_->on(reply_.data(), &QNetworkReply::readyRead);
    wake_->on(reply_.data(), &QNetworkReply::metaDataChanged);
    wake_->on(reply_.data(), &QNetworkReply::finished);
    // A manager that goes away takes its replies along; the waiting reader must learn of it.
    wake_->on(reply_.data(), &QObject::destroyed);
    wake_->after(limits_.overall);
}

Https::Exchange::~Exchange() {
    // Unless the network manager went first and took its replies along.
    if (reply_) {
        reply_->abort();
        reply_->deleteLater();
    }
}

void Https::Exchange::fail(Trouble why) {
    if (!trouble_) trouble_ = why;
    if (reply_ && !reply_->isFinished()) reply_->abort();
}

void Https::Exchange::failFromReply() {
    switch (reply_->error()) {
    case QNetworkReply::NoError:
        return;
    // A transfer time-out shows up as a cancelled operation.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return fail(Trouble::silent);
    // The body that could not be sent again.
    case QNetworkReply::ContentReSendError:
        return fail(Trouble::resent);
    default:
        error_ = reply_->errorString();
        return fail(Trouble::network);
    }
}

bool Https::Exchange::pull() {
    if (trouble_) return false;
    if (!reply_) {
        fail(Trouble::cancelled);
        return false;
    }
    if (deadline_.hasExpired()) {
        fail(Trouble::overdue);
        return false;
    }
    if (at_ > 0 && at_ == buffer_.size()) {
        buffer_.clear();
        at_ = 0;
    } else if (at_ > kReadBuffer) {
        buffer_.remove(0, at_);
        at_ = 0;
    }
    buffer_ += reply_->readAll();
    return true;
}

QCoro::Task<int> Https::Exchange::head() {
    for (;;) {
        if (!pull()) co_return 0;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            qint64 size = 0;
            for (const auto& [name, value] : reply_->rawHeaderPairs())
                size += name.size() + value.size() + 4;
            if (size > limits_.header) {
                fail(Trouble::tooLarge);
                co_return 0;
            }
            co_return status.toInt();
        }
        if (reply_->isFinished()) {
            failFromReply();
            if (!trouble_) fail(Trouble::network);
            co_return 0;
        }
        co_await wake_->next();
    }
}

QByteArray Https::Exchange::header(const QByteArray& name) const {
    return reply_ ? reply_->rawHeader(name) : QByteArray();
}

QCoro::Task<std::optional<QByteArray>> Https::Exchange::line() {
    for (;;) {
        if (!pull()) co_return std::nullopt;
        if (const qsizetype end = buffer_.indexOf('\n', at_); end >= 0) {
            QByteArray one = buffer_.sliced(at_, end - at_);
            at_ = end + 1;
            if (one.endsWith('\r')) one.chop(1);
            co_return one;
        }
        if (buffer_.size() - at_ > limits_.line) {
            fail(Trouble::tooLarge);
            co_return std::nullopt;
        }
        if (reply_->isFinished()) {
            failFromReply();
            if (trouble_ || at_ == buffer_.size()) co_return std::nullopt;
            QByteArray last = buffer_.sliced(at_);
            at_ = buffer_.size();
            if (last.endsWith('\r')) last.chop(1);
            co_return last;
        }
        co_await wake_->next();
    }
}

QCoro::Task<std::optional<QByteArray>> Https::Exchange::body() {
    for (;;) {
        if (!pull()) co_return std::nullopt;
        if (buffer_.size() - at_ > limits_.body) {
            fail(Trouble::tooLarge);
            co_return std::nullopt;
        }
        if (reply_->isFinished()) {
            QByteArray all = buffer_.sliced(at_);
            at_ = buffer_.size();
            co_return all;
        }
        co_await wake_->next();
    }
}

QString Https::Exchange::errorString() const {
    return error_;
}

void Https::Exchange::abort() {
    fail(Trouble::cancelled);
}
