#include "services/Web.h"

#include <QNetworkRequest>

#include "services/Https.h"
#include "services/ServerText.h"

namespace {

QString why(const Https::Exchange& exchange) {
    // One short line, whatever the socket or the server said.
    const QString text = ServerText::shown(Https::reason(exchange));
    return text.isEmpty() ? QStringLiteral("network error") : text;
}

} // namespace

QCoro::Task<WebReply> HttpsWeb::send(WebRequest request) {
    WebReply reply;
    if (!Https::allowed(request.url)) {
        reply.error = QStringLiteral("the address must be https");
        co_return reply;
    }
    QNetworkRequest head(request.url);
    for (const auto& [name, value] : request.headers)
        head.setRawHeader(name, value);
    Https::Limits limits;
    limits.silence = request.timeout;
    limits.overall = request.timeout;
    limits.body = request.maxBody;
    Https::Exchange exchange(network_, head, request.method, std::move(request.body), limits);
    reply.status = co_await exchange.head();
    if (const auto body = co_await exchange.body()) reply.body = *body;
    // A status with an error is an answer cut short: callers judge by the status first.
    if (exchange.trouble()) reply.error = why(exchange);
    co_return reply;
}
