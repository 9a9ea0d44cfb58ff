/*
 * Runs Https::Exchange against servers on this machine and checks the status, the body or lines,
 * and the trouble that come out. A test first tells the fake server what to answer, then starts an
 * exchange; run() awaits the head and, if that went well, the rest, and finished() waits for the
 * collected result. The server's requests and connections add up over a test, so checks compare
 * them with earlier values. The last test uses a real TLS server to check the peer's certificate.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>

#include "FakeHttpServer.h"
#include "services/Https.h"

using Https::Trouble;

namespace {

// An absent body differs from an empty one: no value means that it was read by line or that
// trouble came first, while a reply without content gives an empty array.
struct Outcome {
    int status = 0;
    QByteArray pad; // the reply's x-pad header field
    std::optional<QByteArray> body;
    std::vector<QByteArray> lines;
    std::optional<Trouble> trouble;
};

// Holds the exchange by reference across suspensions, so the caller must keep it alive until the
// task is done. Trouble is read again at the end because it may come while the body arrives:
// line() ends the loop in the same way for a finished body and a failed one, and only trouble()
// tells them apart.
QCoro::Task<Outcome> run(Https::Exchange& exchange, bool byLine) {
    Outcome out;
    out.status = co_await exchange.head();
    out.pad = exchange.header("X-Pad");
    if (!exchange.trouble()) {
        if (byLine)
            while (const auto line = co_await exchange.line())
                out.lines.push_back(*line);
        else
            out.body = co_await exchange.body();
    }
    out.trouble = exchange.trouble();
    co_return out;
}

class HttpsTest : public ::testing::Test {
  protected:
    Outcome exchange(const QByteArray& path = "/v1/messages", bool byLine = false,
                     Https::Limits limits = {}) {
        Https::Exchange e(network, QNetworkRequest(QUrl(server.url() + QString::fromLatin1(path))), "POST",
                          "{\"q\":1}", limits);
        return finished(run(e, byLine));
    }

    QNetworkAccessManager network;
    FakeHttpServer server;
};

FakeResponse withHeaders(QByteArray headers) {
    FakeResponse r;
    r.headers = std::move(headers);
    r.chunks = {"ok"};
    return r;
}

// A field with a one-digit number takes 48 bytes: 3 for the name, 1 for the digit, 2 for colon and
// space, 40 of value and 2 for the line end. The loop stops once the goal is reached, so the
// result exceeds it by less than one field.
QByteArray shortFields(qsizetype total) {
    QByteArray fields;
    for (int i = 0; fields.size() < total; ++i)
        fields += "x-f" + QByteArray::number(i) + ": " + QByteArray(40, 'v') + "\r\n";
    return fields;
}

} // namespace

TEST_F(HttpsTest, TheHeadIsBoundedAsItArrives) {
    const qint64 bound = Https::Limits{}.header;
    // The 2048 bytes left over have to hold the status line, the field name, the server's other
    // fields and the small overshoot of shortFields().
    const QByteArray under(bound - 2048, 'a');
    struct Case {
        const char* name;
        QByteArray headers;
        bool fits;
    } cases[] = {
        {"one field just under the bound", "x-pad: " + under + "\r\n", true},
        {"many fields just under the bound", shortFields(bound - 2048), true},
        {"one field just over the bound", "x-pad: " + QByteArray(bound, 'a') + "\r\n", false},
        {"one 10 MB field", "x-pad: " + QByteArray(10 << 20, 'a') + "\r\n", false},
        {"10 MB of short fields", shortFields(10 << 20), false},
    };
    for (const auto& c : cases) {
        server.respond(withHeaders(c.headers));
        const size_t before = server.requests.size();
        const Outcome out = exchange();
        EXPECT_EQ(server.requests.size(), before + 1) << c.name;
        if (c.fits) {
            EXPECT_EQ(out.status, 200) << c.name;
            EXPECT_FALSE(out.trouble) << c.name;
            EXPECT_EQ(out.body, QByteArray("ok")) << c.name;
            if (c.headers.startsWith("x-pad")) {
                EXPECT_EQ(out.pad, under) << c.name;
            }
        } else {
            // A head that breaks the bound is given up as a whole, so not even its status is
            // reported, and the request count above shows that it is not tried again.
            EXPECT_EQ(out.status, 0) << c.name;
            EXPECT_EQ(out.trouble, Trouble::tooLarge) << c.name;
        }
    }
}

TEST_F(HttpsTest, BodiesArriveWhateverTellsTheirEnd) {
    using Framing = FakeResponse::Framing;
    // The three-piece bodies cut the word "three" in two and end without a newline, so lines must
    // be joined across pieces and the last one delivered when the body ends.
    struct Case {
        const char* name;
        Framing framing;
        std::vector<QByteArray> chunks;
        int repeat;
    } cases[] = {
        {"chunked", Framing::chunked, {"one\n", "two\r\nthr", "ee"}, 1},
        {"content-length", Framing::length, {"one\n", "two\r\nthr", "ee"}, 1},
        {"until the connection closes", Framing::close, {"one\n", "two\r\nthr", "ee"}, 1},
        {"chunked, many chunks", Framing::chunked, {"one\ntwo\r\nthree\n"}, 500},
        {"content-length, large", Framing::length, {QByteArray("one\ntwo\r\nthree\n").repeated(100)}, 300},
        {"empty", Framing::length, {}, 1},
    };
    for (const auto& c : cases) {
        QByteArray whole;
        std::vector<QByteArray> lines;
        for (int i = 0; i < c.repeat; ++i)
            for (const QByteArray& chunk : c.chunks)
                whole += chunk;
        for (const QByteArray& l : whole.split('\n'))
            lines.push_back(l.endsWith('\r') ? l.chopped(1) : l);
        // split() yields an empty last item after a closing newline, and a single empty one for an
        // empty text. line() must report neither: "one\n" is one line, and an empty body has none.
        if (whole.endsWith('\n') || whole.isEmpty()) lines.pop_back();
        for (const bool byLine : {false, true}) {
            FakeResponse r;
            r.framing = c.framing;
            r.chunks = c.chunks;
            r.repeat = c.repeat;
            server.respond(r);
            const Outcome out = exchange("/", byLine);
            EXPECT_EQ(out.status, 200) << c.name;
            EXPECT_FALSE(out.trouble) << c.name << (byLine ? " by line" : " whole");
            if (byLine)
                EXPECT_EQ(out.lines, lines) << c.name;
            else
                EXPECT_EQ(out.body, whole) << c.name;
        }
    }
}

TEST_F(HttpsTest, ABodyOverItsBoundIsTooLargeHoweverFramed) {
    for (const auto framing :
         {FakeResponse::Framing::chunked, FakeResponse::Framing::length, FakeResponse::Framing::close}) {
        FakeResponse r;
        r.framing = framing;
        r.chunks = {QByteArray(1000, 'x')};
        r.repeat = 3000; // 3 MB
        server.respond(r);
        Https::Limits limits;
        // The bound is 1,048,576 bytes and the server sends 3,000,000. The head is in before the
        // bound is crossed, so the status is kept, but the part of the body that did arrive is not
        // handed out.
        limits.body = 1 << 20;
        const Outcome out = exchange("/", false, limits);
        EXPECT_EQ(out.status, 200);
        EXPECT_FALSE(out.body);
        EXPECT_EQ(out.trouble, Trouble::tooLarge) << int(framing);
    }
}

TEST_F(HttpsTest, ADroppedConnectionIsNeverASecondRequest) {
    FakeResponse unanswered;
    unanswered.dropUnanswered = true;
    FakeResponse chunkedCut;
    chunkedCut.chunks = {"half"};
    chunkedCut.drop = true;
    struct Case {
        const char* name;
        FakeResponse response;
        int status;
        Trouble trouble;
    } cases[] = {
        {"before the head", unanswered, 0, Trouble::resent},
        {"within a chunked body", chunkedCut, 200, Trouble::network},
    };
    for (const auto& c : cases) {
        server.respond(c.response);
        // A POST repeated by the network layer could take effect twice, so both counters may rise
        // by just one. The connection count also shows that each exchange opened a connection of
        // its own.
        const size_t before = server.requests.size();
        const int connected = server.connections;
        const Outcome out = exchange();
        EXPECT_EQ(out.status, c.status) << c.name;
        EXPECT_EQ(out.trouble, c.trouble) << c.name;
        EXPECT_EQ(server.requests.size(), before + 1) << c.name;
        EXPECT_EQ(server.connections, connected + 1) << c.name;
    }
}

TEST_F(HttpsTest, TheRequestGoesOutOnceAsGiven) {
    // Status 307 asks a client to repeat the same method and body at the new address, so following
    // it would show up as a second POST.
    server.respond(FakeResponse{.status = 307, .headers = "location: /elsewhere\r\n", .chunks = {"moved"}});
    QNetworkRequest request(QUrl(server.url() + "/v1/messages?beta=true"));
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("x-api-key", "key-1");
    Https::Exchange e(network, request, "POST", "{\"q\":1}");
    const Outcome out = finished(run(e, false));
    // A redirect is only a status; nothing follows it.
    EXPECT_EQ(out.status, 307);
    EXPECT_EQ(out.body, QByteArray("moved"));
    ASSERT_EQ(server.requests.size(), 1u);
    const RecordedRequest& sent = server.requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/messages?beta=true");
    EXPECT_EQ(sent.headers.value("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    EXPECT_EQ(sent.headers.value("x-api-key"), "key-1");
    EXPECT_EQ(sent.headers.value("content-length"), "7");
    EXPECT_EQ(sent.body, "{\"q\":1}");
}

TEST_F(HttpsTest, AHeaderFieldWithALineBreakSendsNothing) {
    // Each value could end its field early and start another line, so it must be caught before a
    // connection is opened. The single LF and CR are tried too, since a check for the pair alone
    // would miss them.
    for (const QByteArray& value :
         {QByteArray("a\r\nx-injected: 1"), QByteArray("a\nb"), QByteArray("a\rb")}) {
        QNetworkRequest request(QUrl(server.url() + "/v1/messages"));
        request.setRawHeader("authorization", value);
        Https::Exchange e(network, request, "POST", "{}");
        const Outcome out = finished(run(e, false));
        EXPECT_EQ(out.trouble, Trouble::network);
        EXPECT_FALSE(e.errorString().isEmpty());
    }
    // A request that does go out afterwards is the only one the server sees.
    server.respond(withHeaders({}));
    EXPECT_EQ(exchange().status, 200);
    // The counters cover the whole test, so 1 means that the three refused requests did not even
    // connect.
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.connections, 1);
}

TEST_F(HttpsTest, AServerThatStopsSendingFallsSilent) {
    Https::Limits limits;
    limits.silence = std::chrono::milliseconds(300);
    // Before any response byte: a server that takes the connection and says nothing.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    {
        Https::Exchange e(
            network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(mute.serverPort()))),
            "POST", "{}", limits);
        const Outcome out = finished(run(e, false));
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.trouble, Trouble::silent);
    }
    // After the head.
    FakeResponse r;
    r.hang = true;
    server.respond(r);
    const Outcome out = exchange("/", false, limits);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.trouble, Trouble::silent);
}

namespace {

// A one-answer https server on 127.0.0.1 with a fresh self-signed certificate for that
// address; it records what arrived decrypted.
class TlsServer {
  public:
    // False means that no certificate could be made or no port opened, and the test is then
    // skipped. waitForFinished() also fails when the program cannot be started, so a machine
    // without openssl ends here too.
    bool start(const QString& folder) {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0) return false;
        QFile certFile(folder + "/cert.pem");
        QFile keyFile(folder + "/key.pem");
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return false;
        cert = QSslCertificate(certFile.readAll());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(config);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // The request may come in several reads, so the bytes are gathered until the
                    // blank line and the body {} are there. The text is not cleared between
                    // connections.
                    received += s->readAll();
                    if (received.contains("\r\n\r\n{}"))
                        s->write("HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok");
                });
            }
        });
        return !cert.isNull() && server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& host) const {
        return QStringLiteral("https://%1:%2/v1/messages").arg(host).arg(server.serverPort());
    }

    QSslServer server;
    QSslCertificate cert;
    QByteArray received;
};

// Trusts one more certificate authority for the life of the object.
class ExtraAuthority {
  public:
    // The default configuration is shared by the whole process, so the old one is saved first and
    // put back at the end. Requests without a configuration of their own pick up the changed one.
    explicit ExtraAuthority(const QSslCertificate& cert) : saved_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration config = saved_;
        config.addCaCertificate(cert);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    ~ExtraAuthority() { QSslConfiguration::setDefaultConfiguration(saved_); }
    ExtraAuthority(const ExtraAuthority&) = delete;
    ExtraAuthority& operator=(const ExtraAuthority&) = delete;

  private:
    QSslConfiguration saved_;
};

} // namespace

TEST_F(HttpsTest, HttpsVerifiesThePeerBeforeAnythingIsSent) {
    QTemporaryDir folder;
    // Its received text only grows, so both refused attempts have to come before the one that
    // succeeds.
    TlsServer tls;
    if (!tls.start(folder.path())) GTEST_SKIP() << "no openssl to make a certificate";
    const auto ask = [&](const QString& host) {
        Https::Exchange e(network, QNetworkRequest(QUrl(tls.url(host))), "POST", "{}");
        return finished(run(e, false));
    };
    // Not signed by an authority the system trusts.
    Outcome out = ask("127.0.0.1");
    EXPECT_EQ(out.trouble, Trouble::network);
    EXPECT_FALSE(tls.received.contains("POST"));
    {
        const ExtraAuthority trusted(tls.cert);
        // Trusted, but made out to another name.
        out = ask("localhost");
        EXPECT_EQ(out.trouble, Trouble::network);
        EXPECT_FALSE(tls.received.contains("POST"));
        out = ask("127.0.0.1");
        EXPECT_FALSE(out.trouble);
        EXPECT_EQ(out.status, 200);
        EXPECT_EQ(out.body, QByteArray("ok"));
        // Starting with the request line shows that the refused attempts left no bytes ahead of
        // it.
        EXPECT_TRUE(tls.received.startsWith("POST /v1/messages HTTP/1.1\r\n")) << tls.received.toStdString();
    }
}
