// Places, to-do links, path resolution and the timers, each over plain inputs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <unicode/timezone.h>

#include "FakeHttpServer.h"
#include "ModelFakes.h"
#include "TestSupport.h"
#include "features/Files.h"
#include "features/HandedFiles.h"
#include "features/Places.h"
#include "features/Tasks.h"
#include "features/Timers.h"

namespace {

// The flag chooses between a search (q) and directions to the place (daddr). An ampersand in the
// address must be escaped, or it would end the parameter there.
TEST(Places, MapAddressesAndCoordinates) {
    EXPECT_EQ(Places::mapURL("10 Downing St, London", false)->toString(QUrl::FullyEncoded),
              "https://maps.google.com/?q=10%20Downing%20St%2C%20London");
    EXPECT_EQ(Places::mapURL("A & B", true)->toString(QUrl::FullyEncoded),
              "https://maps.google.com/?daddr=A%20%26%20B");
    // Five decimals, rounded and zero-filled: 151.2092955 becomes 151.20930.
    EXPECT_EQ(Places::coordinatesText(-33.868819, 151.2092955), "-33.86882, 151.20930");
    // The numbers arrive as JSON strings and come out in the same five-decimal form as
    // coordinatesText.
    EXPECT_EQ(Places::readCoordinates(R"([{"lat":"51.5034","lon":"-0.1276"}])"), "51.50340, -0.12760");
    // No match, a latitude that is no number and a reply that is not JSON all give the same empty
    // result.
    EXPECT_EQ(Places::readCoordinates("[]"), std::nullopt);
    EXPECT_EQ(Places::readCoordinates(R"([{"lat":"north"}])"), std::nullopt);
    EXPECT_EQ(Places::readCoordinates("<html>"), std::nullopt);
}

// An unacceptable host gives no address at all; it does not fall back to the default, which is
// used only while nothing is set.
TEST(Places, TheGeocoderHostMustBeHttpsOrThisMachine) {
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    EXPECT_EQ(Places::geocoderURL(store, "Main St")->toString(QUrl::FullyEncoded),
              "https://nominatim.openstreetmap.org/search?q=Main%20St&format=jsonv2&limit=1");
    store.setText(Places::kGeocoderKey, "http://geocoder.example.com");
    EXPECT_EQ(Places::geocoderURL(store, "Main St"), std::nullopt);
    // Plain http is accepted for the loopback address. The path of the setting is kept and
    // "/search" is added to it.
    store.setText(Places::kGeocoderKey, "http://127.0.0.1:9/geo");
    EXPECT_EQ(Places::geocoderURL(store, "Main St")->path(), "/geo/search");
}

// Three look-ups fail in three ways: an error status, a good reply without matches and a dropped
// connection. Three requests in total show that none was repeated.
TEST(Places, AFailedLookUpGivesNothingAndOneRequest) {
    FakeHttpServer server;
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    // The fake server can stand in as geocoder over plain http because that is allowed for this
    // machine.
    store.setText(Places::kGeocoderKey, server.url());
    QNetworkAccessManager network;
    HttpsWeb web(network);
    for (int status : {500, 200}) {
        FakeResponse r;
        r.status = status;
        r.chunks = {status == 200 ? "[]" : "oops"};
        server.respond(r);
        EXPECT_EQ(finished(Places::coordinates(web, store, "Nowhere")), std::nullopt);
    }
    FakeResponse dropped;
    // The connection ends without any reply, so there is no status to read.
    dropped.dropUnanswered = true;
    server.respond(dropped);
    EXPECT_EQ(finished(Places::coordinates(web, store, "Nowhere")), std::nullopt);
    EXPECT_EQ(server.requests.size(), 3u);
}

TEST(Tasks, LinksCarryTheDueDateInAFixedForm) {
    // The default zone belongs to the whole process, so it is kept here and put back at the end.
    // The checks between are EXPECTs, which do not leave the function early and so cannot skip
    // that step.
    const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Lisbon"));
    const Instant due = Instants::fromUnixSeconds(1804084200); // 2027-03-03 14:30 in Lisbon
    EXPECT_EQ(Tasks::dueText(due, true), "2027-03-03 14:30");
    EXPECT_EQ(Tasks::thingsURL("Call Ana", due, true).toString(QUrl::FullyEncoded),
              "things:///add?title=Call%20Ana&when=2027-03-03");
    EXPECT_EQ(Tasks::todoistURL("Call Ana", due, true).toString(QUrl::FullyEncoded),
              "todoist://addtask?content=Call%20Ana&date=2027-03-03%2014%3A30");
    // Without a due date the date parameter is left out. The plus is escaped because a bare one in
    // a query may be read as a space.
    EXPECT_EQ(Tasks::todoistURL("A+B", std::nullopt, false).toString(QUrl::FullyEncoded),
              "todoist://addtask?content=A%2BB");
    icu::TimeZone::setDefault(*saved);
}

// A "~" path or an absolute one gives a single candidate and ignores the bases, and a trailing
// ":3" is cut off. A relative path is joined to each absolute base and then to the home folder,
// with ".." resolved, so "relative/dir" adds nothing.
TEST(Files, CandidatesTakeOnlyAbsoluteBases) {
    const QString home = "/home/ana";
    EXPECT_EQ(Files::candidates("~/notes.txt", {"/work/p"}, home), QStringList{"/home/ana/notes.txt"});
    EXPECT_EQ(Files::candidates("/etc/hosts:3", {"/work/p"}, home), QStringList{"/etc/hosts"});
    EXPECT_EQ(Files::candidates("notes/../plan.txt", {"relative/dir", "/work/p"}, home),
              (QStringList{"/work/p/plan.txt", "/home/ana/plan.txt"}));
}

TEST(Files, ExistingFilesFoldersAndWhatMustOnlyBeShown) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("folder");
    QFile plain(dir.path() + "/a.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The first path does not exist, so the result must be the second: candidates are tried in
    // order.
    const auto found = finished(Files::resolve({dir.path() + "/none", dir.path() + "/a.txt"}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, dir.path() + "/a.txt");
    EXPECT_FALSE(found->executable);
    const auto folder = Files::firstExisting({dir.path() + "/folder"});
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->folder);

    // The same path and type serve the next two checks, so that only the executable flag changes
    // the verdict.
    const Files::Found text{"/p/a.txt", false, false};
    EXPECT_FALSE(Files::mustReveal(text, "text/plain"));
    EXPECT_TRUE(Files::mustReveal({"/p/a.txt", false, true}, "text/plain"));
    // These types are started rather than shown when opened, so the type alone is enough even with
    // the executable flag off.
    for (const char* type : {"application/x-desktop", "application/x-shellscript", "application/vnd.appimage",
                             "application/x-executable"})
        EXPECT_TRUE(Files::mustReveal({"/p/x", false, false}, type)) << type;
    // On a folder the execute permission only allows entering it, so it does not count here.
    EXPECT_FALSE(Files::mustReveal({"/p", true, true}, "inode/directory"));
}

TEST(Files, EditorLinks) {
    EXPECT_EQ(Files::editorURL("/p/my file.c", 42)->toString(QUrl::FullyEncoded),
              "vscode://file/p/my%20file.c:42");
    EXPECT_EQ(Files::editorURL("/p/a.c", 0)->toString(QUrl::FullyEncoded), "vscode://file/p/a.c");
    EXPECT_EQ(Files::editorURL("/p/a.c", std::nullopt)->toString(QUrl::FullyEncoded), "vscode://file/p/a.c");
}

// write does two things: it makes a file under a new name and removes old files of its own. Own
// means both the "brisel-" prefix and an extension it hands out.
TEST(HandedFiles, EachIsNewAndOursOlderThanAnHourGo) {
    QTemporaryDir dir;
    const Instant now = Instants::now();
    // Makes an empty file and sets its modification time back by the given age, which is what the
    // clean-up goes by.
    const auto touch = [&](const QString& name, std::chrono::minutes age) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * age.count()),
                      QFileDevice::FileModificationTime);
    };
    // One minute past the hour, and the only one of the four that meets every condition for
    // removal.
    touch("brisel-OLD.ics", std::chrono::minutes(61));
    touch("brisel-NEW.vcf", std::chrono::minutes(5));
    touch("notes-OLD.ics", std::chrono::minutes(120));
    touch("brisel-OLD.txt", std::chrono::minutes(120));
    // Both calls get the same extension, moment and folder, so different names cannot come from
    // the inputs.
    const auto first = HandedFiles::write(".vcf", "A", now, dir.path());
    const auto second = HandedFiles::write(".vcf", "B", now, dir.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    QFile a(*first);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    // The first file still holds its own text, so the second write did not go over it.
    EXPECT_EQ(a.readAll(), "A");
    EXPECT_FALSE(QFile::exists(dir.path() + "/brisel-OLD.ics"));
    // Each of these misses one condition: too young, another prefix, another extension.
    for (const char* kept : {"brisel-NEW.vcf", "notes-OLD.ics", "brisel-OLD.txt"})
        EXPECT_TRUE(QFile::exists(dir.path() + "/" + kept)) << kept;
}

// The timer wakes at short intervals and compares its deadline with the clock, rather than
// trusting one long wait. So time that jumps forward, as after a suspend, is noticed at the next
// wake.
TEST(Timers, RingAtTheWallClockDeadlineNotBefore) {
    FakeClock clock;
    FakeLog log;
    FakeNotifier notifier;
    // Re-arming every 5 ms lets several wakes fit into the 30 ms wait below.
    Timers timers(notifier, clock, log, std::chrono::milliseconds(5));
    timers.start(clock.at + std::chrono::hours(2), "2 h timer finished.");
    timers.start(clock.at + std::chrono::seconds(1), "1 s timer finished.");
    // The clock has not moved: several re-arms later nothing has rung.
    QTest::qWait(30);
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_EQ(timers.running(), 2u);
    // A suspend of an hour passes: the short one rings at its next re-arm, the long one waits.
    clock.at += std::chrono::hours(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.shown.size() == 1; }, 10'000));
    EXPECT_EQ(notifier.shown[0], std::make_pair(QString("Time's up"), QString("1 s timer finished.")));
    EXPECT_EQ(timers.running(), 1u);
    // The clock now stands at exactly two hours after the start, so reaching the deadline is
    // enough to ring.
    clock.at += std::chrono::hours(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.shown.size() == 2; }, 10'000));
    // A refused notification is logged.
    notifier.up = false;
    // The deadline is the present moment, so it rings without the clock being moved.
    timers.start(clock.at, "0 s");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines.empty(); }, 10'000));
}

} // namespace
