#include "services/Https.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>

#include "base/Wake.h"

namespace {

// The socket's own read buffer: what arrives beyond it waits in the kernel, so an unread
// reply cannot fill memory, and every bound is checked at most this far past it.
constexpr qint64 kReadBuffer = 64 << 10;
// Longest chunk-size line of a chunked body (the size and any extensions).
constexpr qsizetype kChunkLine = 4 << 10;

QByteArray withoutCr(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

bool breaksHead(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The status code of an HTTP/1 status line, 0 when it is none.
int statusOf(const QByteArray& line) {
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ') return 0;
    if (line.size() > 12 && line[12] != ' ') return 0;
    bool ok = false;
    const int code = line.mid(9, 3).toInt(&ok);
    return ok && code >= 100 && code <= 599 ? code : 0;
}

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
    : limits_(limits), noBody_(verb == "HEAD"), network_(&network), wake_(std::make_unique<Wake>()),
      deadline_(limits.overall) {
    if (!allowed(request.url())) {
        error_ = QStringLiteral("the address must use https.");
        trouble_ = Trouble::network;
        return;
    }
    request_ = message(request, verb, body);
    if (request_.isEmpty()) {
        error_ = QStringLiteral("a request header field holds a line break.");
        trouble_ = Trouble::network;
        return;
    }
    // A manager that goes away ends the exchange, as it would end its own replies.
    QObject::connect(&network, &QObject::destroyed, wake_.get(), [this] { fail(Trouble::cancelled); });
    wake_->on(&network, &QObject::destroyed);
    silence_.setSingleShot(true);
    silence_.setInterval(limits_.silence);
    QObject::connect(&silence_, &QTimer::timeout, &silence_, [this] { fail(Trouble::silent); });
    wake_->on(&silence_, &QTimer::timeout);
    wake_->after(limits_.overall);
    connect(request.url(), network);
}

void Https::Exchange::connect(const QUrl& url, QNetworkAccessManager& network) {
    const bool tls = url.scheme().toLower() == QStringLiteral("https");
    socket_ = tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    QTcpSocket* s = socket_.get();
    s->setProxy(network.proxy());
    s->setReadBufferSize(kReadBuffer);
    const auto heard = [this] { silence_.start(); };
    // The request goes out once, when the connection (and its TLS) is up; nothing ever
    // connects again, so the body cannot be sent twice.
    const auto send = [this] {
        socket_->write(std::exchange(request_, QByteArray()));
        silence_.start();
    };
    QObject::connect(s, &QTcpSocket::readyRead, s, heard);
    QObject::connect(s, &QTcpSocket::bytesWritten, s, heard);
    QObject::connect(s, &QTcpSocket::disconnected, s, [this] { closed_ = true; });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError && socketError_.isEmpty())
            socketError_ = socket_->errorString();
        closed_ = true;
    });
    wake_->on(s, &QTcpSocket::readyRead);
    wake_->on(s, &QTcpSocket::disconnected);
    wake_->on(s, &QTcpSocket::errorOccurred);
    silence_.start();
    if (auto* ssl = qobject_cast<QSslSocket*>(s)) {
        // The system's certificate authorities and full peer verification: the defaults,
        // stated so that nobody loosens them by accident.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        ssl->setSslConfiguration(config);
        QObject::connect(ssl, &QSslSocket::encrypted, ssl, send);
        ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        QObject::connect(s, &QTcpSocket::connected, s, send);
        s->connectToHost(url.host(), quint16(url.port(80)));
    }
}

QByteArray Https::Exchange::message(const QNetworkRequest& request, const QByteArray& verb,
                                    const QByteArray& body) {
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() != -1) host += ':' + QByteArray::number(url.port());
    if (breaksHead(verb) || verb.contains(' ') || breaksHead(target)) return {};
    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        // A line break in a field would let its text write fields (or a request) of its own.
        if (name.isEmpty() || breaksHead(name) || name.contains(':') || breaksHead(value)) return {};
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "connection" ||
            lower == "transfer-encoding")
            continue;
        head += name + ": " + value + "\r\n";
    }
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

Https::Exchange::~Exchange() {
    silence_.stop();
    if (socket_) {
        // Its last signals must not reach an exchange that is going away.
        socket_->disconnect();
        socket_->abort();
    }
}

void Https::Exchange::fail(Trouble why, const QString& error) {
    if (!trouble_) {
        trouble_ = why;
        if (!error.isEmpty()) error_ = error;
    }
    silence_.stop();
    if (socket_) socket_->abort();
}

bool Https::Exchange::readHead() {
    qsizetype pos = 0;
    bool whole = false;
    while (!whole) {
        const qsizetype end = raw_.indexOf('\n', pos);
        if (end < 0) break;
        headSize_ += end + 1 - pos;
        if (headSize_ > limits_.header) break;
        const QByteArray line = withoutCr(raw_.sliced(pos, end - pos));
        pos = end + 1;
        if (reading_ == 0) {
            reading_ = statusOf(line);
            if (reading_ == 0) {
                fail(Trouble::network, QStringLiteral("the server did not answer in HTTP."));
                return false;
            }
        } else if (line.isEmpty()) {
            whole = reading_ >= 200;
            // An interim reply (100 Continue and the like) comes before the real one.
            if (!whole) {
                reading_ = 0;
                fields_.clear();
            }
        } else if (line[0] == ' ' || line[0] == '\t') {
            if (fields_.isEmpty()) {
                fail(Trouble::network, QStringLiteral("the server sent a malformed header."));
                return false;
            }
            fields_.last().second += ' ' + line.trimmed();
        } else {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                fail(Trouble::network, QStringLiteral("the server sent a malformed header."));
                return false;
            }
            fields_.append({line.left(colon).trimmed(), line.sliced(colon + 1).trimmed()});
        }
    }
    raw_.remove(0, pos);
    if (headSize_ > limits_.header || (!whole && headSize_ + raw_.size() > limits_.header)) {
        fail(Trouble::tooLarge);
        return false;
    }
    if (!whole) return false;

    const QByteArray coding = header("transfer-encoding").toLower();
    const QByteArray length = header("content-length");
    if (noBody_ || reading_ == 204 || reading_ == 304) {
        framing_ = Framing::none;
    } else if (!coding.isEmpty()) {
        // Chunked when that is the last coding; otherwise the body ends with the connection.
        framing_ = coding.split(',').last().trimmed() == "chunked" ? Framing::chunked : Framing::close;
    } else if (!length.isNull()) {
        // Repeated fields arrive joined; they must agree.
        const QList<QByteArray> lengths = length.split(',');
        bool ok = std::all_of(lengths.begin(), lengths.end(), [&](const QByteArray& one) {
            return one.trimmed() == lengths.first().trimmed();
        });
        const QByteArray digits = lengths.first().trimmed();
        ok = ok && !digits.isEmpty() && digits.size() <= 18 &&
             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        left_ = ok ? digits.toLongLong(&ok) : 0;
        if (!ok) {
            fail(Trouble::network, QStringLiteral("the server sent a malformed header."));
            return false;
        }
        framing_ = Framing::length;
    } else {
        framing_ = Framing::close;
    }
    complete_ = framing_ == Framing::none || (framing_ == Framing::length && left_ == 0);
    status_ = reading_;
    return true;
}

void Https::Exchange::readBody() {
    switch (framing_) {
    case Framing::none:
        return;
    case Framing::close:
        buffer_ += raw_;
        raw_.clear();
        return;
    case Framing::length: {
        const qsizetype n = qsizetype(std::min<qint64>(left_, raw_.size()));
        buffer_ += raw_.first(n);
        raw_.clear(); // anything past the length is not part of the reply
        left_ -= n;
        complete_ = left_ == 0;
        return;
    }
    case Framing::chunked:
        return readChunks();
    }
}

void Https::Exchange::readChunks() {
    const auto broken = [this] {
        fail(Trouble::network, QStringLiteral("the server sent a malformed body."));
    };
    qsizetype pos = 0;
    while (!complete_ && !trouble_) {
        if (chunk_ == Chunk::data) {
            const qsizetype n = qsizetype(std::min<qint64>(left_, raw_.size() - pos));
            buffer_ += raw_.sliced(pos, n);
            pos += n;
            left_ -= n;
            if (left_ > 0) break;
            chunk_ = Chunk::dataEnd;
            continue;
        }
        const qsizetype end = raw_.indexOf('\n', pos);
        if (end < 0) {
            if (chunk_ == Chunk::trailer ? headSize_ + raw_.size() - pos > limits_.header
                                         : raw_.size() - pos > kChunkLine)
                chunk_ == Chunk::trailer ? fail(Trouble::tooLarge) : broken();
            break;
        }
        const QByteArray line = withoutCr(raw_.sliced(pos, end - pos));
        pos = end + 1;
        switch (chunk_) {
        case Chunk::size: {
            const qsizetype extension = line.indexOf(';');
            const QByteArray digits = (extension < 0 ? line : line.first(extension)).trimmed();
            bool ok =
                !digits.isEmpty() && digits.size() <= 15 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); });
            left_ = ok ? digits.toLongLong(&ok, 16) : 0;
            if (!ok) return broken();
            chunk_ = left_ == 0 ? Chunk::trailer : Chunk::data;
            break;
        }
        case Chunk::dataEnd:
            if (!line.isEmpty()) return broken();
            chunk_ = Chunk::size;
            break;
        case Chunk::trailer:
            // Trailer fields count as header fields.
            headSize_ += line.size() + 2;
            if (headSize_ > limits_.header) return fail(Trouble::tooLarge);
            complete_ = line.isEmpty();
            break;
        case Chunk::data:
            break;
        }
    }
    raw_.remove(0, pos);
}

bool Https::Exchange::pull() {
    if (trouble_) return false;
    if (!network_) {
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
    if (complete_) return true;
    raw_ += socket_->readAll();
    const bool gone =
        (closed_ || socket_->state() == QAbstractSocket::UnconnectedState) && socket_->bytesAvailable() == 0;
    if (status_ == 0 && !readHead()) {
        // Closed before a whole head: the request is not sent again.
        if (!trouble_ && gone)
            fail(socketError_.isEmpty() ? Trouble::resent : Trouble::network, socketError_);
        return !trouble_;
    }
    readBody();
    if (trouble_) return false;
    if (!complete_ && gone) {
        if (framing_ == Framing::close && socketError_.isEmpty())
            complete_ = true;
        else
            fail(Trouble::network,
                 socketError_.isEmpty()
                     ? QStringLiteral("the connection closed before the reply was complete.")
                     : socketError_);
    }
    if (complete_) {
        silence_.stop();
        socket_->abort();
    }
    return !trouble_;
}

QCoro::Task<int> Https::Exchange::head() {
    for (;;) {
        // A head that came whole counts even when the body then goes wrong.
        const bool going = pull();
        if (status_) co_return status_;
        if (!going) co_return 0;
        co_await wake_->next();
    }
}

QByteArray Https::Exchange::header(const QByteArray& name) const {
    QByteArray value;
    bool found = false;
    for (const auto& [field, text] : fields_) {
        if (field.compare(name, Qt::CaseInsensitive) != 0) continue;
        value += (found ? ", " : "") + text;
        found = true;
    }
    return found && value.isNull() ? QByteArray("") : value;
}

QCoro::Task<std::optional<QByteArray>> Https::Exchange::line() {
    for (;;) {
        if (!pull()) co_return std::nullopt;
        if (const qsizetype end = buffer_.indexOf('\n', at_); end >= 0) {
            QByteArray one = withoutCr(buffer_.sliced(at_, end - at_));
            at_ = end + 1;
            co_return one;
        }
        if (buffer_.size() - at_ > limits_.line) {
            fail(Trouble::tooLarge);
            co_return std::nullopt;
        }
        if (complete_) {
            if (at_ == buffer_.size()) co_return std::nullopt;
            QByteArray last = withoutCr(buffer_.sliced(at_));
            at_ = buffer_.size();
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
        if (complete_) {
            QByteArray all = buffer_.sliced(at_);
            at_ = buffer_.size();
            co_return all;
        }
        co_await wake_->next();
    }
}

QString Https::Exchange::errorString() const {
    if (!error_.isEmpty() || !trouble_) return error_;
    // Every way an exchange can end early has its reason, so no message ends in nothing.
    const auto seconds = [](std::chrono::milliseconds t) {
        return QString::number(
            std::max<qint64>(1, std::chrono::duration_cast<std::chrono::seconds>(t).count()));
    };
    switch (*trouble_) {
    case Trouble::silent:
        return QStringLiteral("the server sent nothing for %1 s.").arg(seconds(limits_.silence));
    case Trouble::overdue:
        return QStringLiteral("the server did not answer within %1 s.").arg(seconds(limits_.overall));
    case Trouble::tooLarge:
        return QStringLiteral("the server sent more than expected.");
    case Trouble::resent:
        return QStringLiteral("the connection closed before the server answered.");
    case Trouble::cancelled:
        return QStringLiteral("the request was cancelled.");
    case Trouble::network:
        break;
    }
    return QStringLiteral("the connection failed.");
}

void Https::Exchange::abort() {
    fail(Trouble::cancelled);
}

QString Https::reason(const Exchange& exchange, const Wording& wording, const QString& stop) {
    switch (exchange.trouble().value_or(Trouble::network)) {
    case Trouble::silent:
        return wording.silent + stop;
    case Trouble::overdue:
        return wording.overdue + stop;
    case Trouble::tooLarge:
        return wording.tooLarge + stop;
    case Trouble::resent:
        return wording.resent + stop;
    case Trouble::cancelled:
        return wording.cancelled + stop;
    case Trouble::network:
        break;
    }
    return exchange.errorString();
}
