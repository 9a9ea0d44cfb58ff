// Claude Code sessions and alert cards: decoding the bus's events, the session table, the
// card's rules and answers, sending to a session and the sessions panel.
#include <QVariantMap>

#include <cstdio>

#include <gtest/gtest.h>

#include "ModelState.h"
#include "TestSupport.h"
#include "claude/AlertView.h"
#include "claude/BarNotes.h"
#include "claude/ClaudeSessions.h"
#include "claude/HookEvent.h"
#include "desktop/FloatingPanel.h"
#include "look/Chip.h"

namespace {

using ClaudeHook::Alert;
using ClaudeHook::Event;
using Status = ClaudeSession::Status;

// The bar as the sessions see it: whether one shows, its note and its sessions panel.
struct FakeBarNotes : BarNotes {
    bool showing = false;
    std::optional<QString> note;
    // Open, and whether it tells that no session runs.
    std::optional<bool> panel;
    bool barShowing() const override { return showing; }
    void noteOnBar(const QString& text) override { note = text; }
    // Hiding also clears the note and the panel, so a note found after a hide must have been set
    // after it.
    void hideBar() override {
        showing = false;
        note.reset();
        panel.reset();
    }
};

// The sessions over the platform's fakes and a fake bar: `m->` is the model.
class Sessions {
  public:
    // The sessions keep references into the rig, the model state and the fake bar, so the rig has
    // to outlive this object. The latter two live on the heap and keep their addresses if the
    // object is moved.
    explicit Sessions(PlatformRig& r)
        : bar_(std::make_unique<FakeBarNotes>()), state_(std::make_unique<ModelState>(r)),
          sessions_(std::make_unique<ClaudeSessions>(ClaudeSessions::Context{
              *state_->model, *state_->live, r.clock, r.log, r.panels, r.mouse, r.cue, r.applications,
              r.hookAnswers, r.workspace, r.clipboard, r.notifier, r.platform().processRuns, *bar_})) {}
    BriselModel* operator->() const { return state_->model.get(); }
    LiveState& live() const { return *state_->live; }
    ClaudeSessions& claudeSessions() const { return *sessions_; }
    FakeBarNotes& bar() const { return *bar_; }
    // The component ends; the model and the platform live on.
    void endSessions() { sessions_.reset(); }

  private:
    // The order of these three members matters: they are built from top to bottom and destroyed in
    // reverse, so the sessions go before the bar and the state they refer to.
    std::unique_ptr<FakeBarNotes> bar_;
    std::unique_ptr<ModelState> state_;
    std::unique_ptr<ClaudeSessions> sessions_;
};

struct SessionsRig : PlatformRig {
    Sessions make() { return Sessions(*this); }
};

QVariantMap info(std::initializer_list<std::pair<const char*, QVariant>> items) {
    QVariantMap m;
    for (const auto& [k, v] : items)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

// The event carries no alert, so handling it touches the session table and brings up no card. A
// pid or folder that is left out is absent, not zero or empty.
Event ev(const char* name, const char* session, std::optional<int32_t> pid = std::nullopt,
         std::optional<QString> cwd = std::nullopt) {
    Event e;
    e.name = QString::fromLatin1(name);
    e.session = QString::fromLatin1(session);
    e.project = QStringLiteral("shop");
    e.cwd = cwd;
    e.appPID = pid;
    return e;
}

// The request id is what makes an alert a question that needs an answer. With the default rule the
// card also offers "Always allow".
Alert request(const char* id, std::optional<QString> rule = QStringLiteral("Bash(npm test:*)")) {
    Alert a;
    a.title = QStringLiteral("Claude wants to use Bash");
    a.message = QStringLiteral("$ npm test");
    a.requestID = QString::fromLatin1(id);
    a.rule = std::move(rule);
    return a;
}

// Without a request id there is nothing to answer, so closing or replacing a notice sends nothing
// to a hook.
Alert notice(bool finished = false) {
    Alert a;
    a.title = finished ? QStringLiteral("Claude finished in shop") : QStringLiteral("Claude needs you");
    a.message = QStringLiteral("Your task is done.");
    a.finished = finished;
    return a;
}

// The card on screen, once the turn that builds it has come.
AlertView* shownCard(SessionsRig&, const Sessions& m) {
    // Builds a card that is still waiting for its turn of the event loop, so the tests see the
    // result at once.
    m.claudeSessions().showCard();
    // A hidden panel counts as no card, whatever it may still host.
    if (!m.claudeSessions().alertPanel().isVisible()) return nullptr;
    return dynamic_cast<AlertView*>(m.claudeSessions().alertPanel().hosted());
}

Chip* chipNamed(AlertView* view, const QString& title) {
    for (Chip* c : view->chips())
        if (c->title() == title) return c;
    return nullptr;
}

// Clicks the card's chip of this title, or its close button for "close"; false when it has none.
bool press(AlertView* card, const QString& title) {
    QAbstractButton* button = nullptr;
    if (title == "close") {
        // The close button is not one of the card's chips, so it is looked up by its accessible
        // name among the buttons.
        for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
            if (b->accessibleName() == "Close") button = b;
    } else {
        button = chipNamed(card, title);
    }
    if (button) button->click();
    // The click runs its handlers at once and may close the card, so afterwards the pointer is
    // compared and not followed.
    return button != nullptr;
}

// Titles keep the order of the card, so comparing the list checks the order of the chips too.
std::vector<QString> chipTitles(AlertView* view) {
    std::vector<QString> out;
    for (Chip* c : view->chips())
        out.push_back(c->title());
    return out;
}

using Answers = std::vector<std::pair<QString, QString>>;

// Sounds on, and a running application "Terminal" (7) for the sessions to name.
struct TerminalRig : SessionsRig {
    TerminalRig() {
        store.setBool(QStringLiteral("sounds"), true);
        applications.running[7] = QStringLiteral("Terminal");
    }
};

// The card of request "R1" from a session in the terminal.
AlertView* terminalRequestCard(TerminalRig& rig, const Sessions& m) {
    // The process number 7 is what gives the card its "Answer in Terminal" chip, named after the
    // running application.
    Alert a = request("R1");
    a.appPID = 7;
    m.claudeSessions().showAlert(a);
    return shownCard(rig, m);
}

} // namespace

TEST(ClaudeHookEvent, Decoding) {
    struct Case {
        const char* name;
        std::optional<QVariantMap> in;
        std::optional<Event> out;
    };
    // What an event holds when its fields are missing: the name Notification, the project Claude
    // Code, and no session, folder, process or alert.
    Event defaults;
    defaults.name = QStringLiteral("Notification");
    defaults.project = QStringLiteral("Claude Code");
    Event stop = defaults;
    stop.name = QStringLiteral("Stop");
    stop.session = QStringLiteral("s1");
    stop.project = QStringLiteral("shop");
    stop.cwd = QStringLiteral("/work/shop");
    stop.appPID = 4242;
    // The alert's fields in order are title, message, process, request id, rule and finished. The
    // process is repeated from the event, and finished is true because the event is a Stop.
    stop.alert = Alert{QStringLiteral("Claude finished in shop"),
                       QStringLiteral("Done."),
                       4242,
                       std::nullopt,
                       std::nullopt,
                       true};
    Event permission = defaults;
    permission.name = QStringLiteral("PermissionRequest");
    // The missing message becomes an empty text, while the missing process stays absent.
    permission.alert = Alert{QStringLiteral("Claude wants to use Bash"),
                             QString(),
                             std::nullopt,
                             QStringLiteral("R1"),
                             QStringLiteral("Bash(ls:*)"),
                             false};
    Event pid64 = defaults;
    pid64.appPID = 77;
    // An alert needs a title, so the cases without a usable one expect none. 1 << 40 is far above
    // the 32-bit maximum of 2147483647, and cutting it to 32 bits would give 0, which must not
    // pass as a process. The text "77" is refused although QVariant could convert it.
    const std::vector<Case> cases = {
        {"no user information: no event", std::nullopt, std::nullopt},
        {"empty user information takes the defaults", QVariantMap(), defaults},
        {"a finished task",
         info({{"event", "Stop"},
               {"session", "s1"},
               {"cwd", "/work/shop"},
               {"project", "shop"},
               {"pid", 4242},
               {"title", "Claude finished in shop"},
               {"message", "Done."}}),
         stop},
        {"a request without a message has an empty one",
         info({{"event", "PermissionRequest"},
               {"title", "Claude wants to use Bash"},
               {"request", "R1"},
               {"rule", "Bash(ls:*)"}}),
         permission},
        {"a 64-bit pid within range", info({{"pid", qlonglong(77)}}), pid64},
        {"a pid out of the 32-bit range is none", info({{"pid", qlonglong(1) << 40}}), defaults},
        {"a pid as text is none", info({{"pid", "77"}}), defaults},
        {"texts of another type count as absent",
         info({{"event", 5}, {"session", 1.5}, {"title", QStringList{"x"}}}), defaults},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeHook::event(c.in), c.out) << c.name;
}

TEST(ClaudeHookEvent, TextsAreBounded) {
    // About a million characters, given to three fields at once.
    const QString huge(1 << 20, 'x');
    const auto e = ClaudeHook::event(info({{"title", huge}, {"message", huge}, {"session", huge}}));
    ASSERT_TRUE(e && e->alert);
    EXPECT_LE(e->alert->title.size(), ClaudeHook::kTextCap);
    EXPECT_LE(e->alert->message.size(), ClaudeHook::kTextCap);
    // The ellipsis that marks a cut counts towards the cap, as the size checked above includes it.
    EXPECT_TRUE(e->alert->message.endsWith(QChar(0x2026)));
    // Never half a surrogate pair.
    QString emoji;
    // Each emoji takes two UTF-16 units, so the text has 10000 units and a cut can fall in the
    // middle of a pair.
    for (int i = 0; i < 5000; ++i)
        emoji += QString::fromUtf8("😀");
    const QString cut = ClaudeHook::bounded(emoji);
    // The last unit is the ellipsis, so the one before it is the last that was kept. A high
    // surrogate there would have lost its other half.
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
}

TEST(ClaudeSessions, Table) {
    SessionsRig rig;
    // Both processes must count as running, or the next event would prune their sessions.
    rig.running = {10, 20};
    const auto m = rig.make();
    ClaudeSessions& s = m.claudeSessions();
    const Instant start = rig.clock.at;

    s.handle(ev("Stop", "a", 10, QStringLiteral("/work/a")));
    ASSERT_EQ(m->sessions().size(), 1u);
    EXPECT_EQ(m->sessions()[0].status, Status::done);

    rig.clock.at = start + std::chrono::seconds(5);
    s.handle(ev("Notification", "b", 20));
    s.handle(ev("UserPromptSubmit", "a")); // no cwd, no pid: both kept
    ASSERT_EQ(m->sessions().size(), 2u);
    // b and a were both updated at start + 5 s, so a is in front because its event came last and
    // not because of a later time.
    EXPECT_EQ(m->sessions()[0].id, "a");
    EXPECT_EQ(m->sessions()[0].status, Status::working);
    EXPECT_EQ(m->sessions()[0].cwd, QStringLiteral("/work/a"));
    EXPECT_EQ(m->sessions()[0].appPID, 10);
    EXPECT_EQ(m->sessions()[0].updated, start + std::chrono::seconds(5));
    EXPECT_EQ(m->sessions()[1].status, Status::needsYou);

    // A permission request means the same status as a notification, and it moves b to the front.
    s.handle(ev("PermissionRequest", "b"));
    EXPECT_EQ(m->sessions()[0].id, "b");
    EXPECT_EQ(m->sessions()[0].status, Status::needsYou);

    // An event without a session changes nothing, not even by pruning.
    rig.running.erase(20);
    // Process 20 is gone by now, yet b stays: an event with an empty session id is dropped before
    // any pruning.
    s.handle(ev("Stop", ""));
    EXPECT_EQ(m->sessions().size(), 2u);

    // The next update prunes the session whose application quit.
    s.handle(ev("SessionEnd", "a"));
    EXPECT_TRUE(m->sessions().empty());
}

// A peer that makes up sessions by the thousand: the table keeps the ones heard of last, and
// a session heard of again comes back to the front instead of twice.
TEST(ClaudeSessions, TheTableKeepsTheLatestSessions) {
    SessionsRig rig;
    const auto m = rig.make();
    ClaudeSessions& s = m.claudeSessions();
    s.handle(ev("Stop", "mine"));
    // These sessions have no process and share one clock time, so neither a quit application nor
    // age can remove them; what goes is pushed out by the size limit.
    for (int i = 0; i < 2000; ++i)
        s.handle(ev("Stop", QByteArray::number(i).constData()));
    EXPECT_LE(m->sessions().size(), ClaudeSessions::kMostSessions);
    EXPECT_EQ(m->sessions().front().id, "1999");
    const auto has = [&](const char* id) {
        return std::any_of(m->sessions().begin(), m->sessions().end(),
                           [&](const ClaudeSession& c) { return c.id == QLatin1String(id); });
    };
    EXPECT_FALSE(has("mine"));
    EXPECT_FALSE(has("0"));
    // 1990 is the tenth newest of the 2000, so this holds as long as the table keeps at least ten
    // sessions.
    EXPECT_TRUE(has("1990"));
    s.handle(ev("Notification", "1990"));
    EXPECT_EQ(m->sessions().front().id, "1990");
    // The id is counted as well, because a second copy further down would not show in the check of
    // the front.
    EXPECT_EQ(std::count_if(m->sessions().begin(), m->sessions().end(),
                            [](const ClaudeSession& c) { return c.id == QLatin1String("1990"); }),
              1);
}

// Two thousand made-up requests of as many sessions, each handed over on its own turn as
// the bus server hands them: the main thread is never held long, only the last card is
// built, and every replaced request is answered "ask".
TEST(ClaudeSessions, AFloodOfCardsDoesNotHoldTheMainThread) {
    SessionsRig rig;
    const auto m = rig.make();
    ClaudeSessions& s = m.claudeSessions();
    // Long titles and messages make a card costly to lay out, so building one for each request
    // would show up in the measured stall.
    const QString text(8192, QChar('x'));
    // One card first, so that the first widget's one-time set-up (fonts, style) is not
    // counted as the flood's; the flood replaces it, and it is answered "ask" too.
    Event first = ev("PermissionRequest", "first");
    first.alert = request("first");
    s.handle(first);
    // Lets the event loop run, so that the first card is really built before the measurement
    // starts.
    QTest::qWait(50);
    constexpr int kCards = 2000;
    for (int i = 0; i < kCards; ++i) {
        Event e = ev("PermissionRequest", QByteArray::number(i).constData());
        Alert a = request(QByteArray::number(i).constData());
        a.title = text;
        a.message = text;
        e.alert = a;
        // Queued calls give every event a turn of its own. The event is copied into the call but
        // the sessions are held by reference, which works because the wait below runs the calls
        // while they still exist.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&s, e] { s.handle(e); }, Qt::QueuedConnection);
    }
    // The wait runs inside the measurement, as the queued events are handled during it.
    const qint64 worst = longestStall([] { QTest::qWait(300); });
    std::printf("longest main-thread stall: %lld ms\n", static_cast<long long>(worst));
    EXPECT_LT(worst, 200 * kStallScale);
    // The first card and the 2000 of the flood make 2001 requests. The last one is still open,
    // which leaves 2000 replaced and answered.
    EXPECT_EQ(rig.hookAnswers.answers.size(), size_t(kCards));
    AlertView* card = shownCard(rig, m);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->alert().requestID, QString::number(kCards - 1));
}

TEST(ClaudeSessions, PruneAtExactlyADay) {
    SessionsRig rig;
    const auto m = rig.make();
    const Instant start = rig.clock.at;
    m.claudeSessions().handle(ev("Stop", "old"));
    rig.clock.at = start + std::chrono::seconds(1);
    m.claudeSessions().handle(ev("Stop", "new"));
    // The clock is moved by hand: old is now exactly 86400 s of age and new 86399 s.
    rig.clock.at = start + std::chrono::seconds(86400);
    m.claudeSessions().prune();
    EXPECT_EQ(m->sessions().size(), 2u); // exactly a day old stays
    // One millisecond more takes old past the limit, while new is at 86399.001 s. The comparison
    // is therefore strict: a session goes when it is older than a day, not when it is a day old.
    rig.clock.at = start + std::chrono::seconds(86400) + std::chrono::milliseconds(1);
    m.claudeSessions().prune();
    ASSERT_EQ(m->sessions().size(), 1u);
    EXPECT_EQ(m->sessions()[0].id, "new");
}

TEST(ClaudeSessions, AlertRules) {
    struct Case {
        const char* name;
        // Runs after the model is made and before the first alert.
        std::function<void(SessionsRig&, const Sessions&)> arrange;
        std::vector<Alert> alerts;
        Answers answers;
        bool shown;
        std::optional<QString> open;
    };
    // Three rules are covered. A request that cannot be shown, with alerts off or paused, is
    // answered "ask" at once so that its hook does not wait. A card that is replaced has its
    // request answered "ask". The same request id again counts as still open, so answering it
    // would settle the question that the new card is about to put.
    const std::vector<Case> cases = {
        {"alerts off: a request is answered ask at once",
         [](auto&, auto& m) { m->setClaudeAlerts(false); },
         {request("R1")},
         {{"R1", "ask"}},
         false,
         std::nullopt},
        {"alerts off: a notice is dropped",
         [](auto&, auto& m) { m->setClaudeAlerts(false); },
         {notice()},
         {},
         false,
         std::nullopt},
        {"paused: a request is answered ask",
         [](auto& rig, auto& m) { m.live().setPausedUntil(rig.clock.at + std::chrono::seconds(60)); },
         {request("R1")},
         {{"R1", "ask"}},
         false,
         std::nullopt},
        {"a pause that has ended shows the card",
         [](auto& rig, auto& m) { m.live().setPausedUntil(rig.clock.at - std::chrono::seconds(1)); },
         {request("R1")},
         {},
         true,
         QStringLiteral("R1")},
        {"a notice replaces an open request, which is answered ask",
         [](auto&, auto&) {},
         {request("R1"), notice(true)},
         {{"R1", "ask"}},
         true,
         std::nullopt},
        {"a newer request replaces the open one",
         [](auto&, auto&) {},
         {request("R1"), request("R2")},
         {{"R1", "ask"}},
         true,
         QStringLiteral("R2")},
        {"the same request again replaces the card without answering",
         [](auto&, auto&) {},
         {request("R1"), request("R1")},
         {},
         true,
         QStringLiteral("R1")},
    };
    for (const Case& c : cases) {
        SessionsRig rig;
        const auto m = rig.make();
        c.arrange(rig, m);
        for (const Alert& a : c.alerts)
            m.claudeSessions().showAlert(a);
        // Compared before shownCard builds anything, so the answers must have been sent by
        // showAlert itself.
        EXPECT_EQ(rig.hookAnswers.answers, c.answers) << c.name;
        // shownCard also builds a card that is merely waiting, so a null result means that none
        // was queued either.
        EXPECT_EQ(shownCard(rig, m) != nullptr, c.shown) << c.name;
        EXPECT_EQ(m.claudeSessions().openRequest(), c.open) << c.name;
    }
}

TEST(ClaudeSessions, TimersCloseWithoutAnswering) {
    struct Case {
        const char* name;
        Alert alert;
        std::chrono::milliseconds timeout;
    };
    const std::vector<Case> cases = {
        {"a request", request("R1"), std::chrono::milliseconds(58000)},
        {"a finished task", notice(true), std::chrono::milliseconds(2000)},
        {"another notice", notice(false), std::chrono::milliseconds(5000)},
    };
    for (const Case& c : cases) {
        SessionsRig rig;
        const auto m = rig.make();
        m.claudeSessions().showAlert(c.alert);
        EXPECT_EQ(m.claudeSessions().alertTimeout(), c.timeout) << c.name;
        // Calls what the timer would call, so the 58 s of a request need not be waited for.
        m.claudeSessions().alertTimedOut();
        EXPECT_EQ(shownCard(rig, m), nullptr) << c.name;
        EXPECT_FALSE(m.claudeSessions().openRequest()) << c.name;
        EXPECT_FALSE(m.claudeSessions().alertTimeout()) << c.name;
        // Even the request goes unanswered when its time is up, unlike a request that is replaced
        // or closed by the user.
        EXPECT_TRUE(rig.hookAnswers.answers.empty()) << c.name;
    }
    // The finished card's real timer closes it.
    SessionsRig rig;
    const auto m = rig.make();
    m.claudeSessions().showAlert(notice(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.claudeSessions().alertPanel().isVisible(); }, 10000));
}

TEST(ClaudeSessions, CardAnswers) {
    struct Case {
        const char* name;
        QString press; // a chip's title, or "close"
        Answers answers;
        const char* counted; // the usage name, or null
        std::vector<int32_t> activated;
    };
    // Both "Answer in Terminal" and the close button answer "ask", but the first also brings
    // process 7 to the front. Neither is a decision, so neither is counted or heard.
    const std::vector<Case> cases = {
        {"allow", "Allow", {{"R1", "allow"}}, "claudeAllow", {}},
        {"always allow counts as allow", "Always allow", {{"R1", "always"}}, "claudeAllow", {}},
        {"deny", "Deny", {{"R1", "deny"}}, "claudeDeny", {}},
        {"answer in the terminal asks and activates it", "Answer in Terminal", {{"R1", "ask"}}, nullptr, {7}},
        {"close asks", "close", {{"R1", "ask"}}, nullptr, {}},
    };
    for (const Case& c : cases) {
        TerminalRig rig;
        const auto m = rig.make();
        AlertView* card = terminalRequestCard(rig, m);
        ASSERT_TRUE(card) << c.name;
        // This rig's request has a rule and a running application, so the card has its full set of
        // four chips.
        EXPECT_EQ(chipTitles(card),
                  (std::vector<QString>{"Allow", "Always allow", "Deny", "Answer in Terminal"}))
            << c.name;
        ASSERT_TRUE(press(card, c.press)) << c.name;
        EXPECT_EQ(rig.hookAnswers.answers, c.answers) << c.name;
        EXPECT_FALSE(m.claudeSessions().alertPanel().isVisible()) << c.name;
        EXPECT_FALSE(m.claudeSessions().openRequest()) << c.name;
        EXPECT_EQ(rig.applications.activated, c.activated) << c.name;
        int64_t uses = 0;
        // Usage is kept per day, so the days are summed and the test does not depend on the date
        // of the clock.
        for (const auto& [day, names] : m->usage().days)
            if (c.counted && names.contains(c.counted)) uses += names.at(c.counted);
        EXPECT_EQ(uses, c.counted ? 1 : 0) << c.name;
        // A sound is played for allow, always allow and deny, and not for handing the question
        // back.
        EXPECT_EQ(rig.sounds.played.size(), c.counted ? 1u : 0u) << c.name;
        if (c.counted) {
            // The count has to reach the store with the click, not at some later save.
            EXPECT_TRUE(rig.store.contains(QStringLiteral("usage"))) << c.name;
        }
    }
}

// A press on a card whose alert has just been replaced, before the newer card is built:
// it answers nothing more, so the user never answers a request they have not seen, and
// the newer card still comes.
TEST(ClaudeSessions, APressOnAReplacedCardLeavesTheNewerAlone) {
    struct Case {
        const char* name;
        Alert newer;
        QString press; // a chip's title, or "close"
    };
    const std::vector<Case> cases = {
        {"allow, a newer request", request("R2"), "Allow"},
        {"always allow, a newer request", request("R2"), "Always allow"},
        {"deny, a newer request", request("R2"), "Deny"},
        {"answer in the terminal, a newer request", request("R2"), "Answer in Terminal"},
        {"close, a newer request", request("R2"), "close"},
        {"allow, the same request again", request("R1"), "Allow"},
        {"allow, a newer notice", notice(), "Allow"},
        {"close, a newer notice", notice(), "close"},
    };
    for (const Case& c : cases) {
        TerminalRig rig;
        const auto m = rig.make();
        AlertView* card = terminalRequestCard(rig, m);
        ASSERT_TRUE(card) << c.name;
        // No turn of the event loop passes between this call and the press, so the old card is
        // still there to be clicked while the newer alert is already the current one.
        m.claudeSessions().showAlert(c.newer);
        // Taken after the replacement, so it holds the "ask" for R1 where a different alert came.
        // For R1 again it is empty. In either case the press must add nothing to it.
        const Answers replaced = rig.hookAnswers.answers;
        ASSERT_TRUE(press(card, c.press)) << c.name;
        EXPECT_EQ(rig.hookAnswers.answers, replaced) << c.name;
        // For a newer notice this expects no open request, because a notice has no id.
        EXPECT_EQ(m.claudeSessions().openRequest(), c.newer.requestID) << c.name;
        EXPECT_TRUE(rig.applications.activated.empty()) << c.name;
        EXPECT_TRUE(rig.sounds.played.empty()) << c.name;
        EXPECT_TRUE(m->usage().days.empty()) << c.name;
        // Builds the newer card, which shows that the press on the old one did not cancel it.
        AlertView* newer = shownCard(rig, m);
        EXPECT_TRUE(newer) << c.name;
        // Goes on to the next case instead of following a null pointer or ending the test.
        if (!newer) continue;
        EXPECT_EQ(newer->alert().requestID, c.newer.requestID) << c.name;
        EXPECT_EQ(newer->alert().title, c.newer.title) << c.name;
    }
}

TEST(ClaudeSessions, CardOfAGoneHookClosesUnanswered) {
    SessionsRig rig;
    rig.store.setBool(QStringLiteral("sounds"), true);
    const auto m = rig.make();
    m.claudeSessions().showAlert(request("R1"));
    m.claudeSessions().requestGone(QStringLiteral("R2")); // another request: nothing
    EXPECT_TRUE(shownCard(rig, m));
    // The hook has stopped waiting, so the card closes without the "ask" that a replaced or closed
    // request gets.
    m.claudeSessions().requestGone(QStringLiteral("R1"));
    EXPECT_FALSE(m.claudeSessions().alertPanel().isVisible());
    EXPECT_FALSE(m.claudeSessions().openRequest());
    // A click that lands after the hook has gone neither answers nor counts.
    m.claudeSessions().decide(QStringLiteral("allow"));
    // decide() finds no open request, so it does nothing: no answer, no sound and no count.
    EXPECT_TRUE(rig.hookAnswers.answers.empty());
    EXPECT_TRUE(rig.sounds.played.empty());
    EXPECT_TRUE(m->usage().days.empty());
}

TEST(ClaudeSessions, CardOpensTheHostingApplication) {
    SessionsRig rig;
    rig.applications.running[7] = QStringLiteral("Konsole");
    const auto m = rig.make();
    // A notice has no request to answer, so its card has a single chip, for opening the
    // application that hosts the session.
    Alert a = notice();
    a.appPID = 7;
    m.claudeSessions().showAlert(a);
    AlertView* card = shownCard(rig, m);
    ASSERT_TRUE(card);
    EXPECT_EQ(chipTitles(card), (std::vector<QString>{"Open Konsole"}));
    chipNamed(card, "Open Konsole")->click();
    EXPECT_EQ(rig.applications.activated, (std::vector<int32_t>{7}));
    EXPECT_FALSE(m.claudeSessions().alertPanel().isVisible());
    // Gone: no name, no open chip.
    rig.applications.running.clear();
    // The same alert with the same process number: the name is looked up again for the new card,
    // and without a name there is no chip.
    m.claudeSessions().showAlert(a);
    EXPECT_TRUE(chipTitles(shownCard(rig, m)).empty());
}

TEST(ClaudeSessions, SendPastesOnlyOnceTheAppIsInFront) {
    SessionsRig rig;
    rig.applications.running[7] = QStringLiteral("Terminal");
    const auto m = rig.make();
    // The fields in order are id, project, folder, status, time of the last update and process
    // number.
    ClaudeSession s{QStringLiteral("a"), QStringLiteral("shop"), std::nullopt,
                    Status::working,     rig.clock.at,           7};

    // No process number, or an application that quit: a note, nothing pasted.
    m.bar().showing = true;
    // The missing process number is noticed before the bar is hidden, so the bar can still carry
    // the note.
    ClaudeSession noPid = s;
    noPid.appPID.reset();
    m.claudeSessions().send(QStringLiteral("fix this"), noPid);
    EXPECT_EQ(m.bar().note, QStringLiteral("That session's app has closed."));

    m.claudeSessions().send(QStringLiteral("fix this"), s);
    // The bar hides as soon as the sending begins, before the text is pasted.
    EXPECT_FALSE(m.bar().showing);
    EXPECT_EQ(rig.applications.activated, (std::vector<int32_t>{7}));
    // Activation takes time, so the paste keys are sent on a later turn, once the application is
    // in front.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.keys.sent.empty(); }, 10000));
    ASSERT_FALSE(rig.pasteboard.writes.empty());
    // The first write is the one that carries the text, so later writes to the clipboard do not
    // affect this check.
    EXPECT_EQ(rig.pasteboard.writes.front().front().data(QStringLiteral("text/plain")),
              QByteArray("fix this"));

    // An application that stays behind gets nothing; the user is told, and the text stays
    // on the clipboard to paste by hand.
    SessionsRig behind;
    behind.applications.running[7] = QStringLiteral("Terminal");
    // The fake accepts the activation but never brings the application to the front, so the wait
    // for it runs out.
    behind.applications.comesToFront = false;
    const auto m2 = behind.make();
    m2.claudeSessions().send(QStringLiteral("fix this"), s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !behind.notifier.shown.empty(); }, 10000));
    EXPECT_EQ(behind.notifier.shown[0].first, QStringLiteral("Not sent to Claude Code"));
    EXPECT_TRUE(
        behind.notifier.shown[0].second.startsWith("The terminal could not be brought to the front."));
    // No key may be sent here, as it would reach whichever application is in front instead.
    EXPECT_TRUE(behind.keys.sent.empty());
    EXPECT_EQ(behind.pasteboard.text(), QStringLiteral("fix this"));

    // A bar shown meanwhile gets the line as its note instead.
    SessionsRig shown;
    shown.applications.running[7] = QStringLiteral("Terminal");
    shown.applications.comesToFront = false;
    const auto m3 = shown.make();
    m3.claudeSessions().send(QStringLiteral("fix this"), s);
    // Set after send(), because send() hides the bar. It stands for a bar that the user opens
    // during the wait.
    m3.bar().showing = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m3.bar().note.has_value(); }, 10000));
    EXPECT_TRUE(m3.bar().note->startsWith("The terminal could not be brought to the front."));
    // The line goes either to the bar or to a notification, not to both.
    EXPECT_TRUE(shown.notifier.shown.empty());
    EXPECT_EQ(shown.pasteboard.text(), QStringLiteral("fix this"));
}

TEST(ClaudeSessions, SessionsGoneWhileAPasteWaitsSendNothing) {
    SessionsRig rig;
    rig.applications.running[7] = QStringLiteral("Terminal");
    // Not const, unlike in the other tests, because endSessions() destroys the sessions early.
    auto m = rig.make();
    const ClaudeSession s{QStringLiteral("a"), QStringLiteral("shop"), std::nullopt,
                          Status::working,     rig.clock.at,           7};
    m.claudeSessions().send(QStringLiteral("fix this"), s);
    // The paste waits for the application to come to the front; the sessions go meanwhile,
    // while the model they read stays.
    m.endSessions();
    // Nothing marks the moment at which a cancelled paste would have run, so the test gives it
    // half a second to go wrong.
    QTest::qWait(500);
    EXPECT_TRUE(rig.keys.sent.empty());
    // The clipboard is untouched as well: the text is not put there at the start of the sending,
    // so ending early leaves the user's own content alone.
    EXPECT_TRUE(rig.pasteboard.writes.empty());
    EXPECT_TRUE(rig.sounds.played.empty());
}
