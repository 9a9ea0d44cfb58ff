// perform() over the fakes: what each action does to the bar and to the desktop, how uses
// are counted, and that a result which waited lands only on the bar it was started for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

#include <unicode/locid.h>

#include <functional>

#include "BarRig.h"
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "features/Places.h"
#include "features/Timers.h"

namespace {

// Performs the bar's actions over fake desktop services and looks at what reached them: addresses
// opened, chords sent, clipboard content, notes and result rows. A test shows a text on a Bar,
// performs an action and reads the bar's state, which is gone once the bar hides. Direct effects
// are checked at once, while answers from a task list, a server or a notifier are awaited in the
// event loop. For late answers the tests change the selection first and then check which bar, if
// any, receives them.
const QString kApp = QStringLiteral("org.example.Editor");

// One bar with its fakes and a runtime folder of its own. Members are initialised before the
// constructor's body runs, so XDG_RUNTIME_DIR already points to that folder when make() builds the
// model; runtime stands before runtimeDir because its path is the value.
struct Bar {
    BarRig rig;
    BriselModel* m = nullptr;
    QTemporaryDir runtime;
    EnvVar runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};

    explicit Bar(bool withApp = true) {
        if (withApp) rig.workspace.front = FrontApp{kApp, 42};
        rig.make();
        m = rig.model.get();
    }
    BarController& bar() { return *rig.bar; }
    void show(const QString& text) { bar().show(text, {100, 100}); }
    // Valid only while the bar shows, as the state is dereferenced without a check. Where the bar
    // may have gone, ask hidden() or note().
    const BarState& state() { return *bar().state(); }
    bool hidden() { return !bar().state(); }
    // Empty both for a bar without a note and for no bar at all, so an empty note does not prove
    // that the bar is still there.
    QString note() { return bar().state() && bar().state()->note ? *bar().state()->note : QString(); }
    // Fully encoded, so the tests compare the exact address and not Qt's readable form of it.
    QStringList opened() {
        QStringList out;
        for (const QUrl& url : rig.opener.opened)
            out << url.toString(QUrl::FullyEncoded);
        return out;
    }
    // Takes the first day that has the action and does not look at the date, which is enough as
    // long as a test's uses fall on one day. An action that was not counted gives 0.
    int64_t todayCount(std::string_view action) {
        for (const auto& [day, counts] : m->usage().days)
            if (auto it = counts.find(std::string(action)); it != counts.end()) return it->second;
        return 0;
    }
    // Runs the event loop until the note is exactly this text, for ten seconds at most. It returns
    // false on a timeout and asserts nothing, so the caller has to check the result.
    bool noteIs(const QString& text) {
        return QTest::qWaitFor([&] { return note() == text; }, 10'000);
    }
};

// Pins ICU's default locale for one test.
class IcuLocale {
  public:
    // The old default is saved before the new one is set, and the destructor puts it back even
    // when an assertion leaves the test early.
    explicit IcuLocale(const char* name) : saved_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~IcuLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

  private:
    icu::Locale saved_;
};

struct ActionCase {
    const char* name;
    QString text;
    Action action;
    std::function<void(Bar&)> check;
};

// Needs a bar that shows, like state(), and returns a copy of its rows.
std::vector<ResultRow> rows(Bar& b) {
    return b.state().results;
}

TEST(Dispatch, EveryActionHasItsEffect) {
    // The money rows depend on this: in en_US the local currency is USD, so 25 EUR goes to USD,
    // while $25 is local already and goes to EUR.
    IcuLocale locale("en_US");
    const std::vector<ActionCase> cases = {
        {"a link opens and the bar hides", "https://example.com/a?utm_source=x&id=3", Action::openLink,
         [](Bar& b) {
             EXPECT_EQ(b.opened(), QStringList{"https://example.com/a?utm_source=x&id=3"});
             EXPECT_TRUE(b.hidden());
         }},
        {"a link in other scripts opens encoded", "https://例え.jp/wiki/Straße?q=a|b[1]", Action::openLink,
         [](Bar& b) {
             // Each part has its own encoding: the host becomes punycode, ß in the path becomes
             // its two UTF-8 bytes %C3%9F, and the bar and brackets in the query become %7C, %5B
             // and %5D.
             EXPECT_EQ(b.opened(), QStringList{"https://xn--r8jz45g.jp/wiki/Stra%C3%9Fe?q=a%7Cb%5B1%5D"});
             EXPECT_TRUE(b.hidden());
         }},
        {"a clean link is one insertable row", "https://example.com/a?utm_source=x&id=3", Action::cleanLink,
         [](Bar& b) {
             ASSERT_EQ(rows(b).size(), 1u);
             EXPECT_EQ(rows(b)[0].label, "Clean");
             // utm_source is dropped as a tracking parameter and id=3 stays, as the page may need
             // it.
             EXPECT_EQ(rows(b)[0].value, "https://example.com/a?id=3");
             EXPECT_TRUE(rows(b)[0].canInsert);
         }},
        {"a new mail opens mailto", "ana@example.com", Action::newMail,
         [](Bar& b) { EXPECT_EQ(b.opened(), QStringList{"mailto:ana@example.com"}); }},
        {"a colour gives its three formats", "#FF8800", Action::colorFormats,
         [](Bar& b) {
             ASSERT_EQ(rows(b).size(), 3u);
             EXPECT_EQ(rows(b)[1].label, "RGB");
             // Each pair of hex digits is one channel: FF is 255, 88 is 136 and 00 is 0.
             EXPECT_EQ(rows(b)[1].value, "rgb(255, 136, 0)");
         }},
        {"a sum gives its result", "2+3*4", Action::calcResult,
         [](Bar& b) {
             ASSERT_EQ(rows(b).size(), 1u);
             // The product comes first: 3*4 is 12, and 2 more make 14. Working from left to right
             // would give 20.
             EXPECT_EQ(rows(b)[0].value, "14");
         }},
        {"a unit gives its conversion", "5 km", Action::unitResult,
         [](Bar& b) {
             ASSERT_EQ(rows(b).size(), 1u);
             // A mile is 1.609344 km, so 5 km are 3.107 miles, shown with two decimals.
             EXPECT_EQ(rows(b)[0].value, "3.11 mi");
         }},
        {"maps searches the address", "1600 Amphitheatre Parkway, Mountain View, CA 94043", Action::openMaps,
         [](Bar& b) {
             EXPECT_EQ(b.opened(),
                       QStringList{"https://maps.google.com/"
                                   "?q=1600%20Amphitheatre%20Parkway%2C%20Mountain%20View%2C%20CA%2094043"});
             EXPECT_TRUE(b.hidden());
         }},
        {"directions go to the address", "1600 Amphitheatre Parkway, Mountain View, CA 94043",
         Action::directions,
         [](Bar& b) {
             ASSERT_EQ(b.opened().size(), 1);
             EXPECT_TRUE(b.opened()[0].startsWith("https://maps.google.com/?daddr=1600%20"));
         }},
        {"the messaging link takes the digits only", "+1 415 555 0100", Action::whatsApp,
         [](Bar& b) { EXPECT_EQ(b.opened(), QStringList{"https://wa.me/14155550100"}); }},
        {"a call without a tel: handler leaves a note", "+1 415 555 0100", Action::call,
         [](Bar& b) {
             // The rig has no handler for tel:, so nothing may be opened, and the bar has to stay
             // to show the reason.
             EXPECT_TRUE(b.opened().isEmpty());
             EXPECT_EQ(b.note(), "Nothing on this computer opens tel: links.");
         }},
        {"define without a dictionary searches the web", "serendipity", Action::define,
         [](Bar& b) {
             EXPECT_EQ(b.opened(), QStringList{"https://www.google.com/search?q=define%20serendipity"});
         }},
        {"money is searched in the local currency", "25 EUR", Action::convertMoney,
         [](Bar& b) {
             EXPECT_EQ(b.opened(), QStringList{"https://www.google.com/search?q=25%20EUR%20to%20USD"});
         }},
        {"dollars in a dollar locale go to euros", "$25", Action::convertMoney,
         [](Bar& b) {
             EXPECT_EQ(b.opened(), QStringList{"https://www.google.com/search?q=25%20USD%20to%20EUR"});
         }},
        {"a search opens the engine", "hello world", Action::search,
         [](Bar& b) { EXPECT_EQ(b.opened(), QStringList{"https://www.google.com/search?q=hello%20world"}); }},
        {"cut hides, then sends the cut chord", "hello world", Action::cut,
         [](Bar& b) {
             EXPECT_TRUE(b.hidden());
             ASSERT_EQ(b.rig.keys.sent.size(), 1u);
             EXPECT_EQ(b.rig.keys.sent[0].macKeyCode, Keystroke::keyX);
         }},
        {"paste hides, then sends the paste chord", "hello world", Action::paste,
         [](Bar& b) {
             ASSERT_EQ(b.rig.keys.sent.size(), 1u);
             EXPECT_EQ(b.rig.keys.sent[0].macKeyCode, Keystroke::keyV);
         }},
        {"copy puts the text on the clipboard", "hello world", Action::copy,
         [](Bar& b) {
             EXPECT_EQ(b.rig.pasteboard.text(), "hello world");
             // The front application here is an ordinary editor, so the copied text carries no
             // password hint.
             EXPECT_FALSE(b.rig.pasteboard.data(Clipboard::passwordManagerHint));
             EXPECT_TRUE(b.hidden());
         }},
        {"a payload of another kind only hides", "ana@example.com", Action::openMaps,
         [](Bar& b) {
             // The text is a mail address and holds no place to look up, so the action opens
             // nothing and still closes the bar.
             EXPECT_TRUE(b.opened().isEmpty());
             EXPECT_TRUE(b.hidden());
         }},
        {"pretty JSON on prose only hides", "hello world", Action::prettyJSON,
         [](Bar& b) { EXPECT_TRUE(b.hidden()); }},
        {"600 words take 4 minutes aloud", QString("word ").repeated(600).trimmed(), Action::readingTime,
         [](Bar& b) {
             EXPECT_TRUE(b.note().startsWith("600 words \u00B7 ")) << b.note().toStdString();
             EXPECT_TRUE(b.note().endsWith(" \u00B7 4 min to read aloud")) << b.note().toStdString();
         }},
        {"601 words take 5", QString("word ").repeated(601).trimmed(), Action::readingTime,
         [](Bar& b) {
             // 600 words in 4 minutes and 601 in 5 fit 150 words a minute, rounded up: 601 / 150
             // is just over 4.
             EXPECT_TRUE(b.note().endsWith("\u00B7 5 min to read aloud")) << b.note().toStdString();
         }},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar for each row, so addresses, chords and clipboard content from one action
        // cannot satisfy the check of the next.
        Bar b;
        b.rig.opener.allFiles = true;
        b.show(c.text);
        // Without a bar perform() does nothing, and the rows that expect a hidden bar would pass
        // although no action ran.
        ASSERT_TRUE(b.bar().state());
        b.bar().actions().perform(c.action);
        c.check(b);
    }
}

TEST(Dispatch, UsesAreCountedForTheBarAndItsApplication) {
    {
        Bar b;
        b.bar().actions().perform(Action::search); // no bar: nothing
        EXPECT_EQ(b.todayCount("search"), 0);
        // Performing one of these three is not counted as a use by itself.
        for (Action a : {Action::clipboard, Action::share, Action::aiAsk}) {
            b.show("hello world");
            b.bar().actions().perform(a);
            EXPECT_EQ(b.todayCount(a.id()), 0) << a.id();
        }
        // openMaps finds no address in "hello world" and only hides the bar, yet it counts: a use
        // is counted whatever the action achieves.
        for (Action a : {Action::cut, Action::aiFix, Action::openMaps}) { // an AI action, one that only hides
            b.show("hello world");
            b.bar().actions().perform(a);
            EXPECT_EQ(b.todayCount(a.id()), 1) << a.id();
            EXPECT_EQ(b.m->appCounts().at(kApp).at(QString::fromUtf8(a.id().data())), 1);
        }
        // Both counters reach the file.
        const SettingsStore again = b.rig.reread();
        EXPECT_TRUE(again.data("usage")->contains("\"cut\""));
        EXPECT_TRUE(again.data("appCounts")->contains("\"openMaps\""));
        // An action that is not counted must leave no entry in the file either, not even one of
        // zero.
        EXPECT_FALSE(again.data("appCounts")->contains("\"share\""));
    }
    // With no front application there is nothing to file the use under, so only the total for the
    // day grows.
    Bar noApp(false);
    noApp.show("hello world");
    noApp.bar().actions().perform(Action::copy);
    EXPECT_EQ(noApp.todayCount("copy"), 1);
    EXPECT_TRUE(noApp.m->appCounts().empty());
}

TEST(Dispatch, CopyFromAPasswordManagerCarriesTheHint) {
    Bar b(false);
    // Set before show(), so that the selection is taken with the password manager in front.
    b.rig.workspace.front = FrontApp{QStringLiteral("org.keepassxc.KeePassXC"), 7};
    // The premise of the test: if the application were not on this list, a missing hint below
    // would say nothing about copying.
    ASSERT_TRUE(b.m->aiBlockedApps().contains("org.keepassxc.KeePassXC"));
    b.show("hunter2 is the password");
    b.bar().actions().perform(Action::copy);
    EXPECT_EQ(b.rig.pasteboard.data(Clipboard::passwordManagerHint), QByteArray("secret"));
}

TEST(Dispatch, TimeZonesOfAnUnplaceableTimeChangeNothing) {
    Bar b;
    b.show("3:30 PM XYZ");
    // A copy, because state() refers into the bar, which perform() may change.
    const BarState before = b.state();
    b.bar().actions().perform(Action::timeZones);
    if (b.state().kind.is<Kind::Time>()) {
        ASSERT_TRUE(b.bar().state());
        EXPECT_EQ(b.state().results, before.results);
    }
}

TEST(Dispatch, CalendarEventsAreNewFilesInThePrivateFolder) {
    Bar b;
    b.show("Lunch with Ana next Friday at 1pm");
    ASSERT_TRUE(b.state().kind.is<Kind::Date>());
    b.bar().actions().perform(Action::addToCalendar);
    EXPECT_TRUE(b.hidden());
    // The same text a second time, so a file name made from the content would collide; the two
    // events must still get files of their own.
    b.show("Lunch with Ana next Friday at 1pm");
    b.bar().actions().perform(Action::addToCalendar);
    ASSERT_EQ(b.rig.opener.opened.size(), 2u);
    const QString first = b.rig.opener.opened[0].toLocalFile(), second = b.rig.opener.opened[1].toLocalFile();
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(b.runtime.path() + "/brisel/brisel-")) << first.toStdString();
    EXPECT_TRUE(first.endsWith(".ics"));
    for (const QString& path : {first, second})
        EXPECT_TRUE(
            QRegularExpression("^brisel-[0-9A-F]{8}\\.ics$").match(QFileInfo(path).fileName()).hasMatch())
            << path.toStdString();
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("SUMMARY:Lunch with Ana next Friday at 1pm"));
    // The event holds the user's own words, so neither the group nor others may read it.
    EXPECT_EQ(QFile(first).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // Without an application for calendar files the note says so and the bar stays.
    b.rig.opener.allFiles = false;
    b.show("Lunch with Ana next Friday at 1pm");
    b.bar().actions().perform(Action::addToCalendar);
    EXPECT_EQ(b.note(), "No application on this computer opens calendar files.");
}

// Builds a row as a search through a text would give it. The label is the same for each one; kind
// and value make the difference.
ResultRow extracted(RowKind kind, const QString& value) {
    ResultRow r;
    r.label = QStringLiteral("Found");
    r.value = value;
    r.kind = std::move(kind);
    return r;
}

TEST(Dispatch, AnAddedRowIsMarkedBeforeItsAddRunsAndStaysMarkedWhenItFails) {
    // Each add fails: the mark stands, the other rows stay, the note says why.
    struct Case {
        const char* name;
        RowKind kind;
        QString note;
    };
    const Case cases[] = {
        {"an event no application opens", RowKind{RowKind::Event{Instants::now(), false}},
         "No application on this computer opens calendar files."},
        {"a to-do the task list refused", RowKind{RowKind::Todo{std::nullopt, false}}, NoTaskList::missing},
        {"a contact no application opens", RowKind{RowKind::Contact{"ana@example.com", ""}},
         "No application on this computer opens contact cards."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b;
        b.show("Call Ana on Friday; lunch at noon");
        const ResultRow row = extracted(c.kind, "Ana");
        const ResultRow other = extracted(RowKind{RowKind::Text{}}, "Another row");
        b.bar().showResults({row, other}, std::nullopt);
        // Two ways to fail are set for each row: no application for files stops the event and the
        // contact, and a task list that refuses stops the to-do.
        b.rig.opener.allFiles = false;
        b.rig.tasks.answer = TodoOutcome{false, NoTaskList::missing};
        b.bar().actions().add(row);
        ASSERT_TRUE(b.bar().state());
        // Checked before the event loop has run, so the mark cannot come from the answer. The
        // second check, after the note, shows that the failure does not take it away.
        EXPECT_TRUE(b.state().added.contains(row.id()));
        ASSERT_TRUE(b.noteIs(c.note));
        EXPECT_TRUE(b.state().added.contains(row.id()));
        EXPECT_FALSE(b.state().added.contains(other.id()));
        EXPECT_EQ(b.state().results.size(), 2u);
    }
    // One that succeeds is marked too, and its bar stays.
    Bar b;
    b.show("Call Ana on Friday; lunch at noon");
    const ResultRow todo = extracted(RowKind{RowKind::Todo{std::nullopt, false}}, "Call Ana");
    b.bar().showResults({todo}, std::nullopt);
    b.rig.tasks.answer = TodoOutcome{true, QStringLiteral("Added.")};
    b.bar().actions().add(todo);
    // The task list answers through the event loop, so the progress note is still there now and is
    // replaced only while noteIs() waits.
    EXPECT_EQ(b.note(), "Adding to the task list\u2026");
    ASSERT_TRUE(b.noteIs("Added."));
    EXPECT_TRUE(b.state().added.contains(todo.id()));
}

TEST(Dispatch, TwoContactsGetTwoCards) {
    Bar b;
    b.show("Ana Lima, ana@example.com");
    const ResultRow ana = extracted(RowKind{RowKind::Contact{"ana@example.com", ""}}, "Ana Lima");
    // The name holds a semicolon followed by what looks like a telephone property, to show that a
    // value cannot start a property of its own.
    const ResultRow bo = extracted(RowKind{RowKind::Contact{"", "+1 555"}}, "Bo;TEL:999");
    b.bar().actions().add(ana);
    b.bar().actions().add(bo);
    ASSERT_EQ(b.rig.opener.opened.size(), 2u);
    QFile first(b.rig.opener.opened[0].toLocalFile()), second(b.rig.opener.opened[1].toLocalFile());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().contains("FN:Ana Lima\r\n"));
    const QByteArray card = second.readAll();
    // A semicolon separates parts in a vCard, so it is written with a backslash and the whole name
    // stays one value.
    EXPECT_TRUE(card.contains("FN:Bo\\;TEL:999\r\n"));
    EXPECT_EQ(card.count("\r\nTEL"), 1); // the escaped name adds no line
    EXPECT_TRUE(b.state().added.contains(ana.id()));
    EXPECT_TRUE(b.state().added.contains(bo.id()));
}

TEST(Dispatch, ToDoTargetsOfTheUrlSchemes) {
    Bar b;
    b.m->setTaskTarget(TaskTarget::todoist);
    b.show("next Friday at 3pm");
    b.bar().actions().perform(Action::addToDo);
    EXPECT_EQ(b.note(), "Todoist is not installed.");
    // From here the opener knows the scheme, so the same action on the same bar gets through. A
    // note leaves the bar in place, which is why no new show() is needed.
    b.rig.opener.schemes.insert("todoist");
    b.bar().actions().perform(Action::addToDo);
    EXPECT_EQ(b.note(), "Sent to Todoist.");
    // The scheme is still registered, so this failure is one of starting the application and needs
    // a note other than "not installed".
    b.rig.opener.failLaunch = true;
    b.bar().actions().perform(Action::addToDo);
    EXPECT_EQ(b.note(), "Could not start Todoist.");
    b.m->setTaskTarget(TaskTarget::things);
    b.bar().actions().perform(Action::addToDo);
    EXPECT_EQ(b.note(), "Things is not installed.");
}

// Results that waited: each lands on a bar of its own selection, never on another one.
TEST(Dispatch, LateResultsStayWithTheirSelection) {
    Bar b;
    // Holds the answer back until finish(), so the test decides what happens to the bar in
    // between.
    b.rig.tasks.held = true;
    b.show("next Friday at 3pm");
    b.bar().actions().perform(Action::addToDo);
    EXPECT_EQ(b.note(), "Adding to the task list\u2026");
    b.show("a newer selection");
    // Gives the newer bar a row of its own, so a stray answer would have something to replace.
    b.bar().showResults({extracted(RowKind{}, "streaming answer")}, std::nullopt);
    b.rig.tasks.finish();
    // Once nothing is pending the answer has been given, and processEvents() runs what it queued.
    // Without both steps the empty note below could simply mean that the answer was still on its
    // way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.rig.tasks.pending == 0; }, 10'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(b.note(), QString());
    EXPECT_EQ(b.state().results.size(), 1u);

    // The same selection shown again before the answer: its bar gets the answer.
    b.rig.tasks.answer = TodoOutcome{true, QStringLiteral("Added.")};
    b.show("next Friday at 3pm");
    b.bar().actions().perform(Action::addToDo);
    // Showing the same text again makes a fresh bar, as its empty note proves. The answer still
    // reaches it, because it is matched by the selection and not by the bar that asked.
    b.show("next Friday at 3pm");
    EXPECT_EQ(b.note(), QString());
    b.rig.tasks.finish();
    ASSERT_TRUE(b.noteIs(QStringLiteral("Added.")));

    // The timer's note too.
    b.rig.notifier.up = true;
    b.show("5 min");
    b.bar().actions().perform(Action::timer);
    b.show("another one");
    // The notifier's reply has to be in before the check, or an empty note would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.rig.notifier.answered == 1; }, 10'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(b.note(), QString());
}

TEST(Dispatch, CoordinatesGoOnlyToABarOfTheirSelection) {
    FakeHttpServer server;
    FakeResponse found;
    found.contentType = "application/json";
    found.chunks = {R"([{"lat":"-33.8688197","lon":"151.2092955"}])"};
    found.framing = FakeResponse::Framing::length;
    server.respond("/search", found);
    Bar b;
    // Sends the lookup to the local server, so the test needs no network and can read the request.
    b.rig.store.setText(Places::kGeocoderKey, server.url());
    const QString address = "1600 Amphitheatre Parkway, Mountain View, CA 94043";
    b.show(address);
    b.bar().actions().perform(Action::coordinates);
    EXPECT_EQ(b.note(), "Finding it\u2026");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.state().results.empty(); }, 10'000));
    EXPECT_EQ(b.state().results[0].label, "Lat, long");
    // Both numbers are rounded to five decimals and keep their zeros: -33.8688197 becomes
    // -33.86882, and 151.2092955 becomes 151.20930.
    EXPECT_EQ(b.state().results[0].value, "-33.86882, 151.20930");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].headers.value("user-agent").startsWith("Brisel/"));

    // The same address selected again before the answer: the new bar gets it.
    FakeResponse slow = found;
    // 200 ms is long enough to show the address again before the answer; the empty rows checked
    // after that confirm the order.
    slow.delayMs = 200;
    server.respond("/search", slow);
    b.show(address);
    b.bar().actions().perform(Action::coordinates);
    b.show(address);
    EXPECT_TRUE(b.state().results.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.state().results.empty(); }, 10'000));
    EXPECT_EQ(b.state().results[0].value, "-33.86882, 151.20930");

    // Hidden, or another selection, before the answer: nothing shows, on this bar or the next.
    for (const bool hidden : {true, false}) {
        // The server keeps the earlier requests as well, so the wait below is for one more than
        // now. It proves that the lookup was really sent, even though its bar is gone.
        const size_t asked = server.requests.size();
        b.show(address);
        b.bar().actions().perform(Action::coordinates);
        // Both rounds end on a bar for the mail address. They differ only in whether the old bar
        // was hidden first or replaced directly.
        if (hidden) b.bar().hide();
        b.show("ana@example.com");
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == asked + 1; }, 10'000));
        // Twice the 200 ms the server takes, so an answer that landed on the wrong bar would have
        // shown by now.
        QTest::qWait(400);
        EXPECT_TRUE(b.state().results.empty()) << hidden;
        EXPECT_EQ(b.note(), QString()) << hidden;
    }
}

TEST(Dispatch, TimersNeedANotificationServer) {
    Bar b;
    b.rig.notifier.up = false;
    b.show("5 min");
    b.bar().actions().perform(Action::timer);
    ASSERT_TRUE(b.noteIs("Timers need desktop notifications, and none answer here."));
    b.rig.notifier.up = true;
    b.bar().actions().perform(Action::timer);
    // The end time depends on the clock, so only the start of the note is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.note().startsWith("Timer set, ends at "); }, 10'000));
}

// Where a systemd user manager runs, systemd-run gets the timer (a program and its
// arguments, no shell); without one, or when it refuses, the timer is kept here and the
// note says that it rings only while Brisel runs.
TEST(Dispatch, TimersGoToTheUserManagerWhereOneRuns) {
    QTemporaryDir bin;
    const QString argsFile = bin.filePath("args");
    // Writes an executable script into bin. That folder comes first in PATH, so the script is
    // found before an installed program of the same name.
    auto tool = [&](const QString& name, const QByteArray& body) {
        QFile f(bin.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        // The script must be complete on disk before it is run, so buffered text is flushed here.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    tool("gdbus", "exit 0\n");
    EnvVar path("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
    // A fixed address, so that the arguments expected further down can be written out in full.
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    const QString kept = "; it rings only while Brisel runs.";
    struct Case {
        const char* name;
        bool manager;
        QByteArray run; // the fake systemd-run's body
        bool handed;
    };
    const Case cases[] = {
        {"no user manager", false, "printf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + "'\n", false},
        {"a user manager", true, "printf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + "'\n", true},
        {"a user manager that refuses", true, "exit 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments left by an earlier row could otherwise be read as this row's.
        QFile::remove(argsFile);
        Bar b; // its own runtime folder, where the manager's socket goes
        // The file systemd/private in the runtime folder is the sign of a running user manager. A
        // plain file is enough; without it the timer must stay here even though systemd-run
        // exists.
        QDir(b.runtime.path()).mkpath("systemd");
        QFile socket(b.runtime.filePath("systemd/private"));
        if (c.manager)
            ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
        else
            socket.remove();
        socket.close();
        // Rewritten for each row: it either records its arguments, one to a line, or exits with 1
        // to refuse the timer.
        tool("systemd-run", c.run);
        b.show("5 min");
        b.bar().actions().perform(Action::timer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.note().startsWith("Timer set, ends at "); }, 10'000));
        // The addition to the note and the handover exclude each other: a timer given to the
        // manager must not carry it, one kept here must.
        EXPECT_EQ(b.note().endsWith(kept), !c.handed) << b.note().toStdString();
        // Only a handover leaves arguments worth reading; the other rows are finished with the
        // note.
        if (!c.handed) continue;
        QFile args(argsFile);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        QStringList got = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
        // The unit is read at index 3, so the list needs at least four entries.
        ASSERT_GT(got.size(), 3);
        EXPECT_TRUE(got[3].startsWith("--unit=brisel-timer-")) << got[3].toStdString();
        // "--unit=" has seven characters, so the rest is the unit's name. It is chosen at run
        // time, so the expected list has to be built with the name that was really passed.
        const QString unit = got[3].mid(7);
        EXPECT_EQ(got, Timers::handOffArguments(std::chrono::seconds(300), "5 min timer finished.", unit,
                                                bin.filePath("gdbus"), "unix:path=/run/user/1000/bus"));
        // 5 minutes are handed over as 300 seconds.
        EXPECT_TRUE(got.contains("--on-active=300s"));
        // gdbus reads its arguments as GVariant text, so a string comes in quotes of its own and
        // the apostrophe within it is escaped.
        EXPECT_TRUE(got.contains("'Time\\'s up'"));
        EXPECT_TRUE(got.contains("'5 min timer finished.'"));
    }
}

TEST(Dispatch, SaveNoteNamesTheFileAndTheSoundFollowsOnlyASave) {
    QTemporaryDir home;
    // HOME and the configuration folder are redirected before the bar is built, so the note goes
    // into the temporary folder and not into the user's documents.
    EnvVar homeVar("HOME", home.path().toUtf8());
    EnvVar config("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    Bar b;
    b.rig.store.setBool("sounds", true);
    b.rig.opener.apps[kApp] = "Text Editor.app";
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    b.show("a thought worth keeping");
    b.bar().actions().perform(Action::saveNote);
    ASSERT_TRUE(b.noteIs("Saved to Documents/Brisel Notes.md."));
    EXPECT_EQ(b.rig.sounds.played.size(), 1u);
    QFile file(home.path() + "/Documents/Brisel Notes.md");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The heading names the application without the ".app" its display name carries here, and the
    // text follows after a blank line.
    EXPECT_TRUE(file.readAll().contains(" \u00B7 Text Editor\n\na thought worth keeping\n"));

    // A stored Apple Notes choice saves to the same file; a save that fails makes no sound.
    b.m->setNotesTarget(NotesTarget::appleNotes);
    file.close();
    ASSERT_TRUE(QFile::remove(file.fileName()));
    // A folder now has the note file's name, so the save fails even for root, whom a missing
    // permission would not stop.
    ASSERT_TRUE(QDir(file.fileName()).mkpath("."));
    b.bar().actions().perform(Action::saveNote);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.note().startsWith("Could not save the note: "); }, 10'000));
    // Still the one sound of the first save: the failed one added none.
    EXPECT_EQ(b.rig.sounds.played.size(), 1u);
}

TEST(Dispatch, ShareOffersEmailWhenSomethingHandlesMailto) {
    Bar b;
    b.show("hello world");
    b.bar().actions().perform(Action::share);
    EXPECT_EQ(b.state().open, BarState::Sub::share);
    // The list is made from what the opener can handle; mailto is registered in the rig from the
    // start.
    EXPECT_EQ(b.state().shareServices, QStringList{"Email"});
    b.bar().actions().perform(Action::share); // open already: closes
    EXPECT_EQ(b.state().open, BarState::Sub::none);
    // The call before closed the list, so it has to be opened again before a service is picked by
    // its index, 0 being "Email".
    b.bar().actions().perform(Action::share);
    b.bar().actions().shareWith(0);
    EXPECT_TRUE(b.hidden());
    EXPECT_EQ(b.opened(), QStringList{"mailto:?body=hello%20world"});

    // With the one handler gone the list is empty, and the note has to say why nothing is offered.
    b.rig.opener.schemes.erase("mailto");
    b.show("hello world");
    b.bar().actions().perform(Action::share);
    EXPECT_TRUE(b.state().shareServices.isEmpty());
    EXPECT_EQ(b.note(), "Nothing on this computer can share text.");
}

TEST(Dispatch, FilesResolveUnderSessionsAndOpenInTheEditorFirst) {
    QTemporaryDir project;
    QDir(project.path()).mkpath("src");
    QFile source(project.path() + "/src/main.c");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    QFile script(project.path() + "/run.sh");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    // Executable, so opening it with a default application could run it. The cases below depend on
    // that.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Bar b;
    ClaudeSession session;
    // The selections name relative paths, which are looked up under the folders of the known
    // sessions.
    session.cwd = project.path();
    b.m->setSessions({session});
    b.rig.opener.apps["code"] = "Visual Studio Code";
    b.rig.opener.schemes.insert("vscode");
    b.show("src/main.c:42");
    b.bar().actions().perform(Action::openInEditor);
    // The action finishes through the event loop, and the hidden bar is the sign that the address
    // can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.hidden(); }, 10'000));
    EXPECT_EQ(b.opened(), QStringList{"vscode://file" + project.path() + "/src/main.c:42"});

    // The editor runs nothing: a script opens in it, at its line.
    b.show("./run.sh:3");
    b.bar().actions().perform(Action::openInEditor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.hidden(); }, 10'000));
    EXPECT_EQ(b.opened().back(), "vscode://file" + project.path() + "/run.sh:3");
    EXPECT_TRUE(b.rig.workspace.revealed.empty());

    // Without the editor the default application would run it: only shown. A plain file
    // opens there.
    b.rig.opener.apps.erase("code");
    b.show("./run.sh:3");
    b.bar().actions().perform(Action::openInEditor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.hidden(); }, 10'000));
    // The file manager gets the bare path; the line number 3 means nothing to it.
    EXPECT_EQ(b.rig.workspace.revealed, std::vector<QString>{project.path() + "/run.sh"});
    // Still the two files opened in the editor, so the script was shown and not opened as well.
    EXPECT_EQ(b.rig.opener.opened.size(), 2u);
    b.show("src/main.c:42");
    b.bar().actions().perform(Action::openInEditor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.hidden(); }, 10'000));
    // The default application gets a plain file address, without the :42 that only the editor's
    // scheme understands.
    EXPECT_EQ(b.opened().back(),
              QUrl::fromLocalFile(project.path() + "/src/main.c").toString(QUrl::FullyEncoded));

    // Neither the session's folder nor another place has this file, so the bar stays and says so
    // instead of revealing something else.
    b.show("src/none.c");
    b.bar().actions().perform(Action::revealFile);
    ASSERT_TRUE(b.noteIs("No such file on this computer."));
}

} // namespace
