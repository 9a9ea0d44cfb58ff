// `brisel --snapshot`: the files it writes and prints, the user's settings it must leave
// alone, its status when it cannot write, the demonstration states, and every image
// against its golden, light and dark. Regenerate the goldens after a change of a view:
//   BRISEL_UPDATE_GOLDENS=1 build/tests/app/brisel_app_tests --gtest_filter='Snapshot*Golden*'
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include "Golden.h"
#include "ModelFakes.h"
#include "bar/BarView.h"
#include "desktop/Cld2Language.h"
#include "desktop/EnchantSpellChecker.h"
#include "shell/Snapshot.h"

namespace {

// Every view in the order it is written: the special views, then the bar states.
const QStringList kOrder = {
    "diff", "focus",   "last-ai",   "toast",   "error", "clips",   "follow",  "alert", "finished",
    "text", "text-ai", "text-more", "extract", "ask",   "foreign", "address", "long",  "email",
    "link", "date",    "phone",     "path",    "json",  "word",    "typos",
};
QStringList expectedNames() {
    return kOrder;
}

// The result is compared with the printed lines as text, so the program has to print each path in
// just this form, folder included.
QStringList pathsIn(const QString& folder, const QStringList& names) {
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(folder).filePath(name + ".png");
    return paths;
}

// Every file below a folder with its bytes.
std::map<QString, QByteArray> contents(const QString& folder) {
    // Keyed by full path, so comparing two of these maps shows a file that was added, removed or
    // changed.
    std::map<QString, QByteArray> out;
    // Hidden and system entries are listed too, so a dot file left behind also counts as a
    // difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        out[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

// The executable as a user starts it, with the settings in a folder of the test's own.
class SnapshotRun : public ::testing::Test {
  protected:
    struct Ran {
        // Stays apart from the program's own 0 and 1: -1 means that it crashed or was killed.
        int status = -1;
        QStringList lines;
    };

    // Starts from the real environment, then takes away the display and the session bus and points
    // settings, home, runtime and temporary folders at the fixture's own, so a run can neither
    // need a desktop nor touch the user's files.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("BRISEL_CONFIG_DIR", config.path());
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("TMPDIR", temp.path());
        return env;
    }

    Ran snapshot(const QString& folder) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(BRISEL_EXE), {"--snapshot", folder});
        if (!p.waitForFinished(60000)) {
            p.kill();
            // Waits for the killed process to be gone, so that its exit status below is settled.
            p.waitForFinished();
            // ADD_FAILURE rather than an ASSERT, which cannot be used in a function that returns a
            // value.
            ADD_FAILURE() << "brisel --snapshot did not end";
        }
        Ran ran;
        // The exit code means something only after a normal exit.
        ran.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        // Drops the empty piece after the last line break, which would otherwise count as a line.
        ran.lines = out.split('\n', Qt::SkipEmptyParts);
        return ran;
    }

    // Separate folders, so that a leftover file tells by its place whether it went to the runtime
    // or the temporary folder.
    QTemporaryDir config, home, runtime, temp, work;
};

TEST_F(SnapshotRun, WritesEveryViewInOrderAndPrintsItsPath) {
    ASSERT_TRUE(QDir(work.path()).mkdir("empty"));
    // One folder that exists and one whose parents are missing as well; the program has to make
    // the whole chain.
    for (const QString& folder : {work.filePath("empty"), work.filePath("missing/nested/folder")}) {
        SCOPED_TRACE(folder.toStdString());
        const Ran ran = snapshot(folder);
        EXPECT_EQ(ran.status, 0);
        const QStringList paths = pathsIn(folder, expectedNames());
        EXPECT_EQ(ran.lines, paths);
        for (const QString& path : paths)
            EXPECT_FALSE(QImage(path, "PNG").isNull()) << path.toStdString();
        // The same number of files as paths, so nothing besides the images is left in the folder.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), paths.size());
    }
    // The private copy of the settings goes with the run.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A run killed while it renders leaves its copy of the settings in the private runtime
// folder, never in the shared temporary one, and the next run clears it.
TEST_F(SnapshotRun, TheCopyOfAKilledRunIsPrivateAndClearedByTheNextRun) {
    // The store is a temporary that ends with this statement, so the setting is in place before
    // the program starts.
    SettingsStore(config.path()).setText("barTheme", "light");
    const QString folder = runtime.filePath("brisel");
    // Reads the folder afresh at each call, because the copies come and go while the test runs.
    const auto copies = [&] {
        return QDir(folder).entryList({"snapshot-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(BRISEL_EXE), {"--snapshot", work.filePath("killed")});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms until the copy appears, so that the kill lands while it is in use. The loop
    // also ends if the program finishes by itself or 30 seconds pass; the count below is then not
    // 1 and the test fails.
    while (copies().isEmpty() && p.state() == QProcess::Running && waited.elapsed() < 30000)
        QThread::msleep(5);
    // A kill cannot be caught, so the program gets no chance to remove its copy.
    p.kill();
    p.waitForFinished();
    ASSERT_EQ(copies().size(), 1) << "the copy stands in the private folder";
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // This run has two copies to clear, its own and the one left by the killed run.
    EXPECT_EQ(snapshot(work.filePath("out")).status, 0);
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(SnapshotRun, LeavesTheUserSettingsAsTheyWere) {
    {
        // The store lives only in this block, so it is closed before the folder's contents are
        // recorded.
        SettingsStore user(config.path());
        // Values the model's load writes back (an unknown case, a missing provider), what
        // the special views change (the last AI action, the pinned clips), and a value
        // large enough for a side file.
        user.setText("buttonLabels", "sideways");
        user.setText("barTheme", "light");
        user.setText("lastAI", "aiRewrite");
        user.setTextList("smartOff", {"phone"});
        user.setData("pinnedClips", QByteArray::fromStdString(Clip::encodeList(
                                        {{"0D4E3B0A-5C57-4C55-9A32-1E2B0C6F7A11", QString("kept"),
                                          std::nullopt, true, Instants::fromUnixSeconds(1'700'000'000)}})));
        user.setData("parkedPermissionHooks", QByteArray(20000, 'x'));
    }
    const std::map<QString, QByteArray> before = contents(config.path());
    // Without a second file the large value would not have gone to a side file, and the comparison
    // below would not cover that case.
    ASSERT_GE(before.size(), 2u) << "a settings file and a side file";
    const Ran ran = snapshot(work.filePath("out"));
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(contents(config.path()), before);
}

TEST_F(SnapshotRun, AnImageThatCannotBeWrittenGivesStatusOneAndNoPath) {
    // A folder that cannot be made: its parent is a file.
    QFile blocker(work.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Ran ran = snapshot(work.filePath("file/out"));
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(ran.lines.isEmpty()) << ran.lines.join(' ').toStdString();

    // One name taken by a folder: every other image is written and printed.
    const QString folder = work.filePath("taken");
    // A folder at the image's own name makes just that one write fail.
    ASSERT_TRUE(QDir().mkpath(folder + "/diff.png"));
    ran = snapshot(folder);
    EXPECT_EQ(ran.status, 1);
    QStringList names = expectedNames();
    // "diff" is the first view written, so this also shows that a failure does not stop the views
    // after it. The rest keep their order, and the status is 1 all the same.
    names.removeAll("diff");
    EXPECT_EQ(ran.lines, pathsIn(folder, names));
}

TEST(Snapshot, BarStatesAreLiveStatesWithTheDemonstrationChanges) {
    for (const bool phoneOff : {false, true}) {
        SCOPED_TRACE(phoneOff ? "phone switched off" : "no switch off");
        ModelRig rig;
        // Has to be stored before the model is made from this rig.
        if (phoneOff) rig.store.setTextList("smartOff", {"phone"});
        auto model = rig.make();
        const auto states = Snapshot::barStates(model.app());
        QStringList names;
        for (const auto& [name, state] : states)
            names << name;
        // The first nine names, "diff" to "finished", are the special views; the bar states start
        // at index 9 with "text".
        EXPECT_EQ(names, kOrder.mid(9));
        // The name has to be one of the states, since the iterator found is used straight away.
        const auto state = [&states](const char* name) {
            return std::find_if(states.begin(), states.end(),
                                [name](const auto& s) { return s.first == name; })
                ->second;
        };
        // Switching phone numbers off turns that state into plain text, while the other kinds
        // below stay the same in both rounds.
        EXPECT_EQ(state("phone").kind.is<Kind::Text>(), phoneOff);
        EXPECT_EQ(state("phone").kind.is<Kind::Phone>(), !phoneOff);
        EXPECT_TRUE(state("address").kind.is<Kind::Address>());
        EXPECT_TRUE(state("link").kind.is<Kind::Url>());
        EXPECT_TRUE(state("path").kind.is<Kind::Path>());
        EXPECT_TRUE(state("json").kind.is<Kind::Json>());
        EXPECT_TRUE(state("long").kind.is<Kind::Long>());
        EXPECT_FALSE(state("text").appID.has_value());
        const BarState extract = state("extract");
        // An ASSERT, because the rows are indexed below.
        ASSERT_EQ(extract.results.size(), 3u);
        EXPECT_EQ(extract.added, std::set<QString>{extract.results[1].id()}) << "the to-do is already added";
        EXPECT_TRUE(extract.results[1].kind.is<RowKind::Todo>());
        EXPECT_TRUE(state("long").text.startsWith(
            "The quarterly review covers revenue, hiring and the roadmap for next year. The quarterly"));
        // The event's time comes from the rig's clock, not from the real one, which keeps the
        // demonstration repeatable.
        EXPECT_EQ(extract.results[0].kind, (RowKind{RowKind::Event{rig.clock.at, false}}));
        EXPECT_EQ(state("text-ai").results, std::vector<ResultRow>{Snapshot::grammarRow()});
        EXPECT_TRUE(state("ask").asking);
    }
    const Snapshot::DemoAlert permission = Snapshot::permissionAlert();
    EXPECT_EQ(permission.rule, QStringLiteral("Edit(//home/me/app/src/BarView.cpp)"));
    EXPECT_EQ(permission.requestID, QStringLiteral("x"));
    EXPECT_FALSE(Snapshot::finishedAlert().requestID.has_value());
}

TEST(Snapshot, ImageIsTheViewPaddedOnBlackAtTwoPixelsAPoint) {
    ModelRig rig;
    auto model = rig.make();
    const std::unique_ptr<BarView> made = model.bar().newView();
    BarView& view = *made;
    // The first state is "text", as the order of the names has it.
    view.draw(Snapshot::barStates(model.app()).front().second);
    // This format has no transparency, so each pixel reads as opaque and can be compared directly
    // with qRgb(0, 0, 0).
    const QImage image = Snapshot::image(view).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(view.size().isEmpty());
    // The 40 is the padding of both sides together, in points, and the 2 is the scale: a view of
    // 300 by 50 points gives an image of 680 by 180 pixels.
    EXPECT_EQ(image.size(), (view.size() + QSize(40, 40)) * 2);
    // The same padding for one side, in image pixels.
    const int border = Snapshot::kPadding * Snapshot::kScale;
    int litInBorder = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inBorder =
                x < border || y < border || x >= image.width() - border || y >= image.height() - border;
            // Counted instead of expected pixel by pixel, so a stray border gives one failure and
            // not thousands.
            if (inBorder && image.pixel(x, y) != qRgb(0, 0, 0)) ++litInBorder;
        }
    EXPECT_EQ(litInBorder, 0);
    EXPECT_NE(image.pixel(image.width() / 2, border + 4), qRgb(0, 0, 0)) << "the card is drawn";
}

TEST(Snapshot, EveryViewMatchesItsGoldenLightAndDark) {
    const Cld2Language cld2;
    // Made only to learn which dictionaries are installed. The language is asked for as "en-US"
    // but listed as "en_US".
    const EnchantSpellChecker english(cld2, {"en-US"});
    const auto& tags = english.dictionaries();
    if (std::find(tags.begin(), tags.end(), "en_US") == tags.end())
        GTEST_SKIP() << "no en_US dictionary (hunspell-en-us) installed: the typos view would differ";
    // The default zone belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow. The skip above returns before anything is changed.
    const std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    // Pins the zone, so that dates and times in the images do not depend on the machine.
    // adoptDefault takes ownership of the new zone.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    FakeClock clock;
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        QTemporaryDir settings, out;
        // The run reads the theme from this settings folder, so it has to be stored first.
        SettingsStore(settings.path()).setText("barTheme", theme);
        QStringList written;
        // Runs inside the test process rather than through the executable, which lets it take the
        // fake clock and a fixed language; the callback collects the paths in the order they are
        // written.
        const int status =
            Snapshot::run(out.path(), {settings.path(), &clock, std::vector<std::string>{"en-US"},
                                       [&written](const QString& path) { written << path; }});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(written, pathsIn(out.path(), expectedNames()));
        for (const QString& path : written)
            Golden::expectMatches(
                QImage(path, "PNG"),
                QStringLiteral("snapshot/%1/%2").arg(theme, QFileInfo(path).completeBaseName()));
    }
    icu::TimeZone::setDefault(*savedZone);
}

} // namespace

TEST_F(SnapshotRun, ImagesReplaceWhatStandsAtTheirNamesAndNeverWriteThroughALink) {
    struct Case {
        const char* name;
        // Puts something at the image's path that leads to the victim file, and returns whether
        // that worked.
        std::function<bool(const QString& at, const QString& victim)> plant;
    };
    const std::vector<Case> cases = {
        {"a link to a file",
         [](const QString& at, const QString& victim) { return QFile::link(victim, at); }},
        {"a dangling link to a file to be made",
         [](const QString& at, const QString& victim) {
             // The victim is removed first, so writing through the link would create it again; the
             // check after the run expects it to be still missing.
             return QFile::remove(victim) && QFile::link(victim, at);
         }},
        {"a link to a link",
         [](const QString& at, const QString& victim) {
             return QFile::link(victim, at + ".hop") && QFile::link(at + ".hop", at);
         }},
        {"a hard link to the file",
         [](const QString& at, const QString& victim) {
             // A hard link is the same file under a second name and is not reported as a symbolic
             // link, so only the victim's bytes can show that the image was written in place.
             return ::link(QFile::encodeName(victim).constData(), QFile::encodeName(at).constData()) == 0;
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir shots, elsewhere;
        const QString victim = elsewhere.filePath("victim");
        {
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::WriteOnly));
            v.write("the user's own file");
        }
        ASSERT_TRUE(c.plant(shots.filePath("diff.png"), victim)) << c.name;
        const Ran ran = snapshot(shots.path());
        EXPECT_EQ(ran.status, 0) << c.name;
        QFile v(victim);
        // Covers both outcomes: a victim that can be read must hold its old bytes, and otherwise
        // it must not exist at all.
        if (v.open(QIODevice::ReadOnly))
            EXPECT_EQ(v.readAll(), "the user's own file") << c.name;
        else
            EXPECT_FALSE(QFileInfo::exists(victim)) << c.name << ": nothing made through the link";
        const QFileInfo image(shots.filePath("diff.png"));
        // The link itself has to give way to a regular file at that name.
        EXPECT_FALSE(image.isSymLink()) << c.name;
        EXPECT_FALSE(QImage(image.filePath(), "PNG").isNull()) << c.name;
        // No partly written file may stay behind, under a hidden name or a plain one.
        EXPECT_TRUE(QDir(shots.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty()) << c.name;
    }
}

TEST_F(SnapshotRun, APictureThatIsReplacedKeepsItsModeAndOwner) {
    QTemporaryDir shots;
    const QString at = shots.filePath("diff.png");
    {
        QFile old(at);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older picture");
    }
    const QByteArray name = QFile::encodeName(at);
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // replacement that ignored the old mode would show.
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    // Only root can give a file away; anyone else checks the mode alone.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(name.constData(), 4321, 4321), 0);
    }
    EXPECT_EQ(snapshot(shots.path()).status, 0);
    struct stat st {};
    // lstat looks at the entry itself and would not follow a link.
    ASSERT_EQ(::lstat(name.constData(), &st), 0);
    // The mask removes the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
    }
    EXPECT_FALSE(QImage(at, "PNG").isNull());
}

TEST_F(SnapshotRun, AnEmptyFolderIsAnErrorLineAndStatusOne) {
    // Started by hand rather than through snapshot(), because this test needs the error output and
    // a working folder of its own.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("BRISEL_CONFIG_DIR", config.path());
    env.insert("TMPDIR", temp.path());
    p.setProcessEnvironment(env);
    // An empty path could be taken for the current folder, so the program starts in an empty one
    // where any file it wrote would show.
    p.setWorkingDirectory(work.path());
    p.start(QStringLiteral(BRISEL_EXE), {"--snapshot", ""});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    // One line break means exactly one line of error output.
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("Brisel: ")) << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing written into the working folder";
}
