// The feedback report: its rules, its body, and the sender against a scripted server.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "FakeHttpServer.h"
#include "ModelFakes.h"
#include "TestSupport.h"
#include "features/FeedbackForm.h"
#include "features/FeedbackReport.h"

using ReportKind = FeedbackReport::Kind;
using FeedbackReport::Report;

namespace {

// The line expected whenever the service answered but gave no error text fit to show. Failures
// without an answer read "Couldn't send: " and a reason instead.
const QString kFixed = QStringLiteral("Couldn't send. Check your connection and try again.");

// Only for servers that never finish: a short silence, so the test does not wait 20 s.
Https::Limits quick() {
    // Starts from the real limits, so whatever is not shortened here stays as in use. Silence is
    // far below overall, so a server that goes quiet meets that limit first.
    Https::Limits l = FeedbackReport::limits();
    l.silence = std::chrono::milliseconds(400);
    l.overall = std::chrono::milliseconds(3000);
    return l;
}

TEST(FeedbackReport, ReadyNeedsTwoTextsAndAPlausibleEmail) {
    struct Case {
        const char* name;
        Report report;
        bool ready;
    };
    // Five characters are enough and blanks around a text don't count: "  abcd \n" has four. The
    // flag is one character made of two code points, so "abcd" and a flag make five. The e-mail
    // may be left empty, but a single blank is not empty and is refused for lacking an @.
    const std::vector<Case> cases = {
        {"both texts long enough", {ReportKind::bug, "12345", "abcde", ""}, true},
        {"four letters inside blanks", {ReportKind::bug, "  abcd \n", "abcde", ""}, false},
        {"second text short", {ReportKind::feature, "abcde", "abc", ""}, false},
        {"five characters, one of them a flag", {ReportKind::bug, "abcd🇫🇷", "abcde", ""}, true},
        {"e-mail with @", {ReportKind::bug, "abcde", "abcde", "ann@example.org"}, true},
        {"e-mail without @", {ReportKind::bug, "abcde", "abcde", "ann"}, false},
        {"e-mail of one blank", {ReportKind::bug, "abcde", "abcde", " "}, false},
    };
    // The row's name is printed on failure, as the values alone don't tell which rule broke.
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackReport::ready(c.report), c.ready) << c.name;
}

TEST(FeedbackReport, BodyCarriesSixTextsAndTheDetailsOnlyWhenAsked) {
    const QString details =
        QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0, x86_64, GNOME desktop, x11 session");
    // The last value turns the details off. The blanks and line breaks around the three typed
    // texts are there to be trimmed.
    Report r{ReportKind::feature, QStringLiteral("  an idea \n"), QStringLiteral("\tbecause\n"),
             QStringLiteral(" a@b.c "), false};
    const auto parse = [](const QByteArray& b) { return QJsonDocument::fromJson(b).object(); };
    QJsonObject o = parse(FeedbackReport::body(QStringLiteral(" id "), r, QStringLiteral("0.1.0"), details));
    EXPECT_EQ(o.size(), 6);
    // The app id is passed on as it stands, blanks included, unlike the texts the user types.
    EXPECT_EQ(o["appId"].toString(), QStringLiteral(" id "));
    EXPECT_EQ(o["appVersion"].toString(), QStringLiteral("0.1.0"));
    EXPECT_EQ(o["type"].toString(), QStringLiteral("feature"));
    EXPECT_EQ(o["finding"].toString(), QStringLiteral("an idea"));
    EXPECT_EQ(o["desired"].toString(), QStringLiteral("because"));
    EXPECT_EQ(o["email"].toString(), QStringLiteral("a@b.c"));
    r.includeDetails = true;
    r.kind = ReportKind::bug;
    o = parse(FeedbackReport::body(QStringLiteral("id"), r, QStringLiteral("0.1.0"), details));
    EXPECT_EQ(o["type"].toString(), QStringLiteral("bug"));
    // The details have no key of their own: they follow the trimmed finding after a blank line and
    // a dash.
    EXPECT_EQ(o["finding"].toString(), QStringLiteral("an idea\n\n— ") + details);
}

TEST(FeedbackReport, TheLabelListsExactlyTheDetailsSent) {
    // The fields are system name, kernel version, architecture, desktop and session, in the order
    // in which text() joins them.
    const FeedbackReport::SystemDetails d{QStringLiteral("Fedora Linux 40"), QStringLiteral("6.8.5"),
                                          QStringLiteral("aarch64"), QStringLiteral("KDE"),
                                          QStringLiteral("wayland")};
    EXPECT_EQ(d.text(),
              QStringLiteral("Fedora Linux 40, Linux 6.8.5, aarch64, KDE desktop, wayland session"));
    // The label must quote the same text that is sent, so that the user agrees to exactly what
    // leaves the machine.
    EXPECT_EQ(
        FeedbackReport::includeLabel(QStringLiteral("Brisel"), QStringLiteral("0.1.0"), d.text()),
        QStringLiteral("Include Brisel 0.1.0 and system details (Fedora Linux 40, Linux 6.8.5, aarch64, KDE "
                       "desktop, wayland session)"));
    // What the environment says is kept to one short line.
    const FeedbackReport::SystemDetails odd{{}, {}, {}, QStringLiteral("GNOME\nInjected: yes"), {}};
    EXPECT_EQ(odd.text(),
              QStringLiteral("Linux, Linux (unknown version), unknown architecture, GNOME Injected: yes "
                             "desktop, unknown session"));
    // These values come from the machine running the test, so only the shape can be checked: one
    // line, with the kernel in second place or later.
    const QString now = FeedbackReport::SystemDetails::current().text();
    EXPECT_FALSE(now.contains(QLatin1Char('\n')));
    EXPECT_TRUE(now.contains(QStringLiteral(", Linux "))) << now.toStdString();
}

TEST(FeedbackReport, TheAddressComesFromTheSettings) {
    struct Case {
        const char* base;
        const char* appId;
        const char* url;     // empty: refused
        const char* problem; // a part of the message
    };
    // Plain http is accepted only for the local machine, which is what lets the tests use a fake
    // server. A query or a user name in the address is refused. The path is kept and "/feedback"
    // is added with a single slash, whether or not the base ends in one.
    const std::vector<Case> cases = {
        {"", "brisel", "", "\"feedbackBaseURL\" is not set"},
        {"  ", "brisel", "", "\"feedbackBaseURL\" is not set"},
        {"https://feedback.example", "", "", "\"feedbackAppId\" is not set"},
        {"http://feedback.example", "brisel", "", "\"feedbackBaseURL\" is not an https address"},
        {"ftp://feedback.example", "brisel", "", "is not an https address"},
        {"not an address", "brisel", "", "is not an https address"},
        {"https://feedback.example/?x=1", "brisel", "", "is not an https address"},
        {"https://user:pw@feedback.example", "brisel", "", "is not an https address"},
        {"https://feedback.example", "brisel", "https://feedback.example/feedback", ""},
        {"https://feedback.example/api/v1/", "brisel", "https://feedback.example/api/v1/feedback", ""},
        {"http://127.0.0.1:8080", "brisel", "http://127.0.0.1:8080/feedback", ""},
        {"http://localhost:8080/", "brisel", "http://localhost:8080/feedback", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const auto e = FeedbackReport::endpoint(QString::fromUtf8(c.base), QString::fromUtf8(c.appId));
        // An accepted address has no failure, which becomes an empty text here.
        const QString problem = failureOf(e).value_or(QString());
        EXPECT_EQ(e ? e->toString() : QString(), QString::fromUtf8(c.url));
        // Every text contains the empty one, so for the accepted rows it is the address check that
        // counts.
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
        // An address exactly when no setting is at fault.
        EXPECT_EQ(bool(e), *c.url != '\0');
    }
}

// Each test gets a new fixture, so scripts, recorded requests and the connection count start
// afresh. The server lives on the test's own thread, so waiting for a send has to keep the event
// loop running or no reply would ever come.
class FeedbackSendTest : public ::testing::Test {
  protected:
    // Sends a fixed body and returns the failure's text, or nullopt on success. The address is put
    // together by hand, so the settings' rules play no part here.
    std::optional<QString> send(const QString& base, Https::Limits limits = FeedbackReport::limits()) {
        const QUrl url(base + QStringLiteral("/feedback"));
        return failureOf(finished(FeedbackReport::send(network, url, "{\"type\":\"bug\"}", limits)));
    }
    QNetworkAccessManager network;
    FakeHttpServer server;
};

TEST_F(FeedbackSendTest, RepliesAreSuccessTheServicesErrorOrOneFixedLine) {
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<QString> outcome;
    };
    // The redirect leads back to this same server, so following it would show up as a second
    // recorded request.
    const QByteArray elsewhere = "location: " + server.url().toLatin1() + "/elsewhere\r\n";
    const std::vector<Case> cases = {
        {"204 with no body", FakeResponse::whole(204, {}), std::nullopt},
        {"200 with a body", FakeResponse::whole(200, "{\"id\":7}"), std::nullopt},
        {"422 with its error, shown on one plain line",
         FakeResponse::whole(422, "{\"error\":\"Describe the <b>steps</b>,\\nplease.\"}"),
         QStringLiteral("Describe the <b>steps</b>, please.")},
        {"422 with an override and an escape, shown as escapes",
         FakeResponse::whole(422, "{\"error\":\"Sent \\u202eok\\u001b[8m.\"}"),
         QStringLiteral("Sent \\u202Eok\\u001B[8m.")},
        {"422 whose error is no text", FakeResponse::whole(422, "{\"error\":{\"code\":1}}"), kFixed},
        {"500 with an HTML page", FakeResponse::whole(500, "<html><body>Oops</body></html>", "text/html"),
         kFixed},
        {"a redirect is not followed", FakeResponse::whole(302, {}, "text/plain", elsewhere), kFixed},
        {"an endless error reply is cut at its bound",
         [] {
             FakeResponse r = FakeResponse::whole(500, QByteArray(8192, 'x'));
             r.repeat = 0;
             return r;
         }(),
         kFixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the record lets each case count from zero, while the server and its port stay
        // the same.
        server.requests.clear();
        // One response is queued and one request should use it up, so no case leaves a reply
        // behind for the next.
        server.respond("/feedback", c.response);
        EXPECT_EQ(send(server.url()), c.outcome);
        // Exactly one request proves that nothing was resent or redirected. It has to be an
        // ASSERT, as the lines below read the first element.
        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(server.requests[0].method, "POST");
        EXPECT_EQ(server.requests[0].path, "/feedback");
        EXPECT_EQ(server.requests[0].headers.value("content-type"), "application/json");
        EXPECT_EQ(server.requests[0].body, "{\"type\":\"bug\"}");
    }
}

// The service may have taken the report before the connection broke, so a silent resend could file
// it twice. The user is told instead and decides.
TEST_F(FeedbackSendTest, ADroppedConnectionSendsTheReportOnce) {
    FakeResponse dropped;
    dropped.dropUnanswered = true;
    server.respond("/feedback", dropped);
    const auto outcome = send(server.url());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome,
              QStringLiteral("Couldn't send: the connection closed before the feedback service answered."));
    // Give a resend every chance to show up.
    QTest::qWait(200);
    // Requests show a resend on any connection, and the connection count shows a new attempt even
    // if no full request came with it. The script repeats its last response, so a second try would
    // be dropped too, but still recorded.
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.connections, 1);
}

TEST_F(FeedbackSendTest, AServiceThatHangsEndsInTime) {
    // A server that takes the connection and never answers.
    QTcpServer silent;
    // The system completes connections to a listening port by itself, so the client gets through
    // although nothing here ever reads or replies.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const auto outcome = send(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), quick());
    EXPECT_EQ(outcome, QStringLiteral("Couldn't send: the feedback service did not answer in time."));
    // One that sends an error's head and then nothing.
    FakeResponse stalls = FakeResponse::whole(500, "{\"error\":");
    stalls.hang = true;
    server.respond("/feedback", stalls);
    // The body is JSON broken off before the error's text, so there is nothing to quote and the
    // fixed line is shown.
    EXPECT_EQ(send(server.url(), quick()), kFixed);
    // Nobody listening.
    const quint16 closed = silent.serverPort();
    // The port has to be read before closing, as a closed server reports port 0. Having just been
    // free for use, it now refuses connections.
    silent.close();
    const auto refused = send(QStringLiteral("http://127.0.0.1:%1").arg(closed));
    ASSERT_TRUE(refused);
    // Only the start is checked, as the reason after it depends on the network error.
    EXPECT_TRUE(refused->startsWith(QStringLiteral("Couldn't send: "))) << refused->toStdString();
}

// Takes one form through its whole life: unfinished, without an address, rejected by the service,
// accepted, and cleared for another report. The steps build on each other, so their order matters.
TEST(FeedbackForm, SubmitsOnceReadyAndKeepsTheFormForAnother) {
    ModelRig rig;
    auto model = rig.make();
    model->loadSettings();
    FeedbackForm& form = model.app().feedbackForm();
    // The app hands out the same form each time, so typed text is not lost between calls.
    EXPECT_EQ(&form, &model.app().feedbackForm());
    EXPECT_EQ(form.includeLabel(), QStringLiteral("Include Brisel ") + FeedbackReport::appVersion() +
                                       QStringLiteral(" and system details (") + form.details() +
                                       QLatin1Char(')'));
    form.setFinding(QStringLiteral("The bar flickers"));
    form.setEmail(QStringLiteral("ann@example.org"));
    // Not ready: nothing happens (Ctrl+Return on an unfinished form).
    QCoro::waitFor(form.submit());
    // Submitting too early is ignored without a message, since the second text is still missing.
    EXPECT_FALSE(form.error());
    form.setDesired(QStringLiteral("It stays still"));
    ASSERT_TRUE(form.ready());

    // No address yet: the message names the setting, and nothing is sent.
    EXPECT_EQ(form.setupProblem(),
              QStringLiteral("Reports cannot be sent: the setting \"feedbackBaseURL\" is not set."));
    // The form is ready now, so this submit gets as far as the address and puts the setup problem
    // into error().
    QCoro::waitFor(form.submit());
    EXPECT_EQ(form.error(), form.setupProblem());
    EXPECT_FALSE(form.sending());
    EXPECT_FALSE(form.sent());

    FakeHttpServer server;
    // Two replies in order: the first submit is rejected and the second, with the same texts, is
    // accepted.
    server.respond("/feedback", FakeResponse::whole(422, "{\"error\":\"Too short.\"}"));
    server.respond("/feedback", FakeResponse::whole(204, {}));
    model->setFeedbackBaseURL(server.url());
    model->setFeedbackAppId(QStringLiteral("brisel-linux"));
    // The new settings reach the existing form at once, without loading them again.
    EXPECT_FALSE(form.setupProblem());
    QCoro::waitFor(form.submit());
    EXPECT_EQ(form.error(), QStringLiteral("Too short."));
    // A rejected report keeps its text, so the user can correct it and resend.
    EXPECT_EQ(form.finding(), QStringLiteral("The bar flickers"));
    QCoro::waitFor(form.submit());
    // The success must also clear the message left by the rejected attempt.
    EXPECT_FALSE(form.error());
    EXPECT_TRUE(form.sent());
    ASSERT_EQ(server.requests.size(), 2u);
    // The second request is the accepted one. It carries the details although the test never asked
    // for them, so they are on by default.
    const QJsonObject sent = QJsonDocument::fromJson(server.requests[1].body).object();
    EXPECT_EQ(sent["appId"].toString(), QStringLiteral("brisel-linux"));
    EXPECT_EQ(sent["finding"].toString(), QStringLiteral("The bar flickers\n\n— ") + form.details());

    // The kind is set before the form is cleared, to show that it survives. Only the two texts and
    // the sent mark are reset; e-mail, kind and the choice about details stay for the next report.
    form.setKind(ReportKind::feature);
    form.sendAnother();
    EXPECT_FALSE(form.sent());
    EXPECT_TRUE(form.finding().isEmpty());
    EXPECT_TRUE(form.desired().isEmpty());
    EXPECT_EQ(form.email(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(form.kind(), ReportKind::feature);
    EXPECT_TRUE(form.includeDetails());
}

} // namespace
