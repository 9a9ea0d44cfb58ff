#pragma once
// The model's one way to a web service (the geocoder, Notion), over Https::Exchange: https
// only (plain http only to this machine), no redirects, the body sent once, the reply read
// up to a bound. Tests point it at a local server.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

struct WebRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{20'000};
    qint64 maxBody = 1 << 20;
};

struct WebReply {
    // 0 when no HTTP answer came; `error` then says why in one line.
    int status = 0;
    QByteArray body;
    std::optional<QString> error;
};

class Web {
  public:
    virtual ~Web() = default;
    virtual QCoro::Task<WebReply> send(WebRequest request) = 0;
};

class HttpsWeb final : public Web {
  public:
    explicit HttpsWeb(QNetworkAccessManager& network) : network_(network) {}
    QCoro::Task<WebReply> send(WebRequest request) override;

  private:
    QNetworkAccessManager& network_;
};

// No network: every request fails at once.
class NoWeb final : public Web {
  public:
    QCoro::Task<WebReply> send(WebRequest) override {
        co_return WebReply{0, {}, QStringLiteral("no network")};
    }
};
