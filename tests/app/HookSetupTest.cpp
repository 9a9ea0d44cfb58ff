// The hook installer over fixture settings files in a private home folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "claude/HookSetup.h"
#include "services/SettingsStore.h"

namespace {

using json = nlohmann::json;
using Status = HookSetup::Status;

// Everything one test needs: a home folder, a settings store in a second folder and an executable
// in a third, all deleted with the object. The store is built from config.path(), so config has to
// stay declared before it.
struct Home {
    QTemporaryDir home, config, bin;
    SettingsStore store{config.path()};
    QString exe;
    Home() {
        exe = bin.path() + "/brisel";
        QFile f(exe);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ClaudeHookSetup setup() { return ClaudeHookSetup(store, home.path(), {exe, QString()}); }
    QString claude() const { return home.path() + "/.claude"; }
    QString file() const { return claude() + "/settings.json"; }
    // Truncates in place, so an existing file keeps its inode and mode, and a symbolic link is
    // written through. A failing ASSERT_TRUE leaves only this helper; the calling test goes on.
    void write(const QByteArray& bytes, const QString& path = {}) {
        QDir().mkpath(claude());
        QFile f(path.isEmpty() ? file() : path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void write(const json& doc) { write(QByteArray::fromStdString(doc.dump())); }
    // A missing or unreadable file gives the same empty array as an empty one, so tests that care
    // about the difference ask QFile::exists or restore the permissions first.
    QByteArray bytes(const QString& path = {}) const {
        QFile f(path.isEmpty() ? file() : path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    json doc() const { return json::parse(bytes().toStdString()); }
    std::string own() const { return exe.toStdString(); }
};

// Uses lstat, so a link would report its own bits and not its target's. The mask drops the file
// type: a regular file stored as 0100640 gives 0640.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

json group(const std::string& command) {
    return json{{"hooks", json::array({json{{"type", "command"}, {"command", command}}})}};
}

// The exact group install has to write. Tests compare whole values, so the permission entry must
// lack "async" altogether; an explicit false would not compare equal.
json ownGroupOf(const std::string& path, bool permission) {
    json entry = {{"type", "command"},
                  {"command", path},
                  {"args", json::array({"--hook"})},
                  {"timeout", permission ? 70 : 10}};
    if (!permission) entry["async"] = true;
    return json{{"hooks", json::array({entry})}};
}

} // namespace

TEST(HookSetup, InstallKeepsTheRestAndBacksUp) {
    Home h;
    const QByteArray before = "{\"model\": \"opus\", \"statusLine\": {\"command\": \"/usr/bin/x\"}}";
    h.write(before);
    // Mode 0640, wider than the 0600 given to a new file, so the checks below can tell a kept mode
    // from a default one.
    QFile::setPermissions(h.file(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    auto s = h.setup();
    EXPECT_EQ(s.status(), Status::notInstalled);
    ASSERT_TRUE(s.install());
    const QByteArray after = h.bytes();
    // Dropping the closing brace leaves a prefix that must reappear byte for byte, which also puts
    // the new member after the existing ones.
    EXPECT_TRUE(after.startsWith(before.chopped(1))); // the rest as it was
    EXPECT_TRUE(after.contains("\"/usr/bin/x\""));    // slashes plain
    const json d = h.doc();
    EXPECT_EQ(d["model"], "opus");
    EXPECT_TRUE(after.contains(QByteArray::fromStdString(d["hooks"].dump(2)))); // pretty, keys sorted
    for (const std::string& e : ClaudeHookSetup::events())
        EXPECT_EQ(d["hooks"][e], json::array({ownGroupOf(h.own(), e == "PermissionRequest")})) << e;
    EXPECT_EQ(h.bytes(h.file() + ".brisel-backup"), before);
    EXPECT_EQ(modeOf(h.file() + ".brisel-backup"), 0600u);
    EXPECT_EQ(modeOf(h.file()), 0640u);
    EXPECT_EQ(s.status(), Status::installed);
    ASSERT_TRUE(s.install());
    EXPECT_EQ(h.bytes(), after); // installing twice gives the same file
}

TEST(HookSetup, NewFolderIsPrivate) {
    Home h;
    auto s = h.setup();
    ASSERT_TRUE(s.install());
    EXPECT_EQ(modeOf(h.claude()), 0700u);
    EXPECT_EQ(modeOf(h.file()), 0600u);
    EXPECT_FALSE(QFile::exists(h.file() + ".brisel-backup"));
    EXPECT_EQ(h.doc().size(), 1u);
}

TEST(HookSetup, OtherToolsFirstAndRemove) {
    Home h;
    json mixed = group("/usr/bin/other");
    mixed["matcher"] = "Bash";
    // Copies of Brisel at other paths are planted twice: one shares a group with another tool's
    // entry, the other has a group to itself. The first must be cut out while the matcher and its
    // neighbour stay; the second must take its whole group with it.
    mixed["hooks"].push_back(json{{"type", "command"}, {"command", "/opt/old/brisel"}});
    h.write(json{{"hooks",
                  {{"PermissionRequest", json::array({mixed, group("/opt/x/Brisel")})},
                   {"Stop", json::array({group("/usr/bin/notify"), json{{"matcher", "x"}}})},
                   {"PreToolUse", json::array({group("/usr/bin/keep")})}}}});
    auto s = h.setup();
    // Only the permission list names a copy: the status looks at notices and stops.
    EXPECT_EQ(s.status(), Status::notInstalled);
    EXPECT_EQ(s.otherPermissionHooks(), (std::vector<QString>{"/usr/bin/other"}));
    ASSERT_TRUE(s.install());
    json d = h.doc();
    json kept = group("/usr/bin/other");
    kept["matcher"] = "Bash";
    // Copies at other paths are replaced, not joined, and our group goes after those of other
    // tools.
    EXPECT_EQ(d["hooks"]["PermissionRequest"], json::array({kept, ownGroupOf(h.own(), true)}));
    // A group without a list of entries is dropped by install, as by remove.
    EXPECT_EQ(d["hooks"]["Stop"], json::array({group("/usr/bin/notify"), ownGroupOf(h.own(), false)}));
    EXPECT_EQ(d["hooks"]["PreToolUse"], json::array({group("/usr/bin/keep")}));
    EXPECT_EQ(s.status(), Status::installed);

    ASSERT_TRUE(s.remove());
    d = h.doc();
    EXPECT_EQ(d["hooks"]["PermissionRequest"], json::array({kept}));
    EXPECT_EQ(d["hooks"]["Stop"], json::array({group("/usr/bin/notify")}));
    EXPECT_FALSE(d["hooks"].contains("Notification"));
    EXPECT_EQ(s.status(), Status::notInstalled);

    // Only ours left: "hooks" goes.
    Home only;
    auto t = only.setup();
    ASSERT_TRUE(t.install());
    ASSERT_TRUE(t.remove());
    // The file that install created stays behind as an empty object; it is not deleted.
    EXPECT_EQ(only.doc(), json::object());
}

TEST(HookSetup, Status) {
    struct Case {
        const char* name;
        std::vector<const char*> ownIn; // events naming this copy
        Status status;
    };
    // The entries come from group(), without arguments or timeout, and five of them still count as
    // installed: status goes by the command path and by the events naming it. Stop alone makes a
    // partial set outdated, UserPromptSubmit alone counts as nothing.
    const std::vector<Case> cases = {
        {"nothing", {}, Status::notInstalled},
        {"notification and stop only", {"Notification", "Stop"}, Status::outdated},
        {"stop only", {"Stop"}, Status::outdated},
        {"user prompt only", {"UserPromptSubmit"}, Status::notInstalled},
        {"all five",
         {"Notification", "Stop", "UserPromptSubmit", "SessionEnd", "PermissionRequest"},
         Status::installed},
    };
    for (const Case& c : cases) {
        Home h;
        json hooks = json::object();
        for (const char* e : c.ownIn)
            hooks[e] = json::array({group(h.own())});
        h.write(json{{"hooks", hooks}});
        EXPECT_EQ(h.setup().status(), c.status) << c.name;
    }
    // A copy at another path counts as another copy; install takes its place.
    Home h;
    h.write(
        json{{"hooks",
              {{"Notification", json::array({group("/Applications/Brisel.app/Contents/MacOS/Brisel")})}}}});
    auto s = h.setup();
    EXPECT_EQ(s.status(), Status::otherCopy);
    ASSERT_TRUE(s.install());
    EXPECT_EQ(h.doc()["hooks"]["Notification"], json::array({ownGroupOf(h.own(), false)}));
}

TEST(HookSetup, ParkAndRestore) {
    Home h;
    h.write(json{{"hooks", {{"PermissionRequest", json::array({group("/usr/bin/a")})}}}});
    auto s = h.setup();
    ASSERT_TRUE(s.install());
    EXPECT_FALSE(s.hasParked());
    // Parking moves the other tools' groups out of the settings file into the store under
    // parkedKey and leaves ours in the file.
    ASSERT_TRUE(s.parkOtherPermissionHooks());
    EXPECT_TRUE(s.hasParked());
    EXPECT_TRUE(s.otherPermissionHooks().empty());
    EXPECT_EQ(h.doc()["hooks"]["PermissionRequest"], json::array({ownGroupOf(h.own(), true)}));
    // Another tool adds itself again; parking twice appends.
    json d = h.doc();
    d["hooks"]["PermissionRequest"].push_back(group("/usr/bin/b"));
    h.write(d);
    ASSERT_TRUE(s.parkOtherPermissionHooks());
    EXPECT_EQ(json::parse(h.store.data(ClaudeHookSetup::parkedKey)->toStdString()),
              json::array({group("/usr/bin/a"), group("/usr/bin/b")}));
    EXPECT_EQ(s.status(), Status::installed);
    ASSERT_TRUE(s.restoreParkedPermissionHooks());
    EXPECT_EQ(h.doc()["hooks"]["PermissionRequest"],
              json::array({group("/usr/bin/a"), group("/usr/bin/b"), ownGroupOf(h.own(), true)}));
    EXPECT_FALSE(s.hasParked());

    // Nothing parked: restoring writes nothing.
    const QByteArray now = h.bytes();
    // With the backup out of the way, a rewrite would have to create it again and so show itself
    // even if the bytes came out equal.
    QFile::remove(h.file() + ".brisel-backup");
    ASSERT_TRUE(s.restoreParkedPermissionHooks());
    EXPECT_EQ(h.bytes(), now);
    EXPECT_FALSE(QFile::exists(h.file() + ".brisel-backup"));

    // No other tool: an empty list is parked, and restoring it only removes the key.
    Home e;
    auto t = e.setup();
    ASSERT_TRUE(t.parkOtherPermissionHooks());
    // hasParked() goes by the key, not by what its list holds: an empty list counts until restore
    // removes the key.
    EXPECT_TRUE(t.hasParked());
    ASSERT_TRUE(t.restoreParkedPermissionHooks());
    EXPECT_FALSE(t.hasParked());
    EXPECT_EQ(e.doc(), json::object());
}

TEST(HookSetup, ParkingThatFailsKeepsEverything) {
    Home h;
    h.write(json{{"hooks", {{"PermissionRequest", json::array({group("/usr/bin/a")})}}}});
    auto s = h.setup();
    // A backup that cannot be written (a folder at its name) stops the change.
    QDir().mkpath(h.file() + ".brisel-backup");
    const QByteArray before = h.bytes();
    EXPECT_FALSE(s.parkOtherPermissionHooks());
    EXPECT_EQ(h.bytes(), before);
    // A list kept in the store after the file change was refused would leave the same hook in both
    // places.
    EXPECT_FALSE(s.hasParked());
}

TEST(HookSetup, AChangeMadeMeanwhileIsNotOverwritten) {
    Home h;
    h.write(json{{"model", "opus"}});
    auto s = h.setup();
    // The callback runs once per attempt, after the file was read and before it is replaced. On
    // the first attempt writes goes from 0 to 1 and the file changes, so the installer starts
    // over; on the second it goes from 1 to 2 without a change and the install lands. Hence the
    // count of 2 below.
    int writes = 0;
    s.setBeforeCheck([&] {
        // Claude Code saves a new setting between our read and our rename, once.
        if (writes++ == 0) h.write(json{{"model", "sonnet"}});
    });
    ASSERT_TRUE(s.install());
    EXPECT_EQ(h.doc()["model"], "sonnet");
    EXPECT_TRUE(h.doc().contains("hooks"));
    EXPECT_EQ(writes, 2);
    // A file that never stops changing is left to its writer.
    s.setBeforeCheck([&] { h.write(json{{"model", std::to_string(writes++)}}); });
    // The counter goes on from 2, so each attempt meets a new text: "2", "3" and so on. The
    // installer has to give up at some point, or this call would not return. If the last write was
    // "6", writes is 7 by then, hence the writes - 1 below.
    const Outcome removed = s.remove();
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().contains("kept changing"));
    EXPECT_EQ(h.doc(), (json{{"model", std::to_string(writes - 1)}})); // the writer's last word stays
}

TEST(HookSetup, SymbolicLinkKeepsTheLinkAndTheMode) {
    Home h;
    QTemporaryDir dotfiles;
    const QString target = dotfiles.path() + "/claude-settings.json";
    h.write(QByteArray("{\"env\": {\"KEY\": \"secret\"}}"), target);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir().mkpath(h.claude());
    // The settings file is now a link into another folder. Renaming a new file over it would leave
    // a regular file here and an unchanged target, so install has to replace the target itself.
    ASSERT_TRUE(QFile::link(target, h.file()));
    auto s = h.setup();
    ASSERT_TRUE(s.install());
    EXPECT_TRUE(QFileInfo(h.file()).isSymLink());
    EXPECT_EQ(json::parse(h.bytes(target).toStdString())["env"]["KEY"], "secret");
    EXPECT_TRUE(json::parse(h.bytes(target).toStdString()).contains("hooks"));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(s.status(), Status::installed);
}

TEST(HookSetup, RefusedFiles) {
    struct Case {
        const char* name;
        std::function<void(Home&)> arrange;
        const char* sentence;
    };
    // Texts with a NUL give their length, since the plain constructor would stop at it: 17 bytes
    // of object, the NUL and 10 bytes of a second object make 28. A parser that stopped at the NUL
    // would accept the first object and lose the rest.
    const std::vector<Case> cases = {
        {"invalid JSON", [](Home& h) { h.write(QByteArray("{\"hooks\": ")); }, "valid JSON"},
        {"not an object", [](Home& h) { h.write(QByteArray("[1, 2]")); }, "JSON object"},
        {"a NUL after the object, and more",
         [](Home& h) { h.write(QByteArray("{\"model\": \"opus\"}\0{\"env\": 1}", 28)); }, "valid JSON"},
        {"a NUL at the end", [](Home& h) { h.write(QByteArray("{}\0", 3)); }, "valid JSON"},
        {"nested too deeply",
         [](Home& h) {
             // Balanced JSON of 200,006 bytes, so only its depth can be the reason for refusal; a
             // recursive parser without a limit could run out of stack.
             h.write(QByteArray("{\"a\":") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
         },
         "nests too deeply"},
        {"a folder at the name", [](Home& h) { QDir().mkpath(h.file()); }, "not a regular file"},
        {"a FIFO at the name",
         [](Home& h) {
             // Opening a FIFO that has no writer for reading blocks, so the file type must be
             // known before a plain open, or the test would hang.
             QDir().mkpath(h.claude());
             ASSERT_EQ(::mkfifo(QFile::encodeName(h.file()).constData(), 0600), 0);
         },
         "not a regular file"},
        {"a link to nothing",
         [](Home& h) {
             QDir().mkpath(h.claude());
             QFile::link(h.home.path() + "/gone.json", h.file());
         },
         "does not exist"},
    };
    for (const Case& c : cases) {
        Home h;
        c.arrange(h);
        auto s = h.setup();
        EXPECT_EQ(s.status(), Status::notInstalled) << c.name;
        for (auto run : {&ClaudeHookSetup::install, &ClaudeHookSetup::remove,
                         &ClaudeHookSetup::parkOtherPermissionHooks}) {
            const Outcome changed = (s.*run)();
            ASSERT_FALSE(changed) << c.name;
            EXPECT_TRUE(changed.error().contains(QString::fromLatin1(c.sentence)))
                << c.name << changed.error().toStdString();
        }
        EXPECT_FALSE(QFile::exists(h.file() + ".brisel-backup")) << c.name;
        // Writing through the dangling link would have created its target.
        EXPECT_FALSE(QFile::exists(h.home.path() + "/gone.json")) << c.name;
        EXPECT_FALSE(s.hasParked()) << c.name;
    }
}

TEST(HookSetup, UnreadableFileIsNeverReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Home h;
    h.write(QByteArray("{\"model\": \"opus\"}"));
    // Write-only: if the failed read were taken for an absent file, install would put a fresh file
    // in place of this one.
    QFile::setPermissions(h.file(), QFileDevice::WriteOwner);
    auto s = h.setup();
    EXPECT_FALSE(s.install());
    // bytes() needs read permission; without it the comparison would see an empty array.
    QFile::setPermissions(h.file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(h.bytes(), QByteArray("{\"model\": \"opus\"}"));
}

TEST(HookSetup, OwnPath) {
    Home h;
    EXPECT_TRUE(ClaudeHookSetup::refusal(h.exe));
    QTemporaryDir dir;
    const QString spaced = dir.path() + "/my apps/brisel";
    QDir().mkpath(dir.path() + "/my apps");
    // QFile::copy takes the permissions along, so the copy is executable and the space in its path
    // is what gets it refused.
    QFile::copy(h.exe, spaced);
    QFile plain(dir.path() + "/plain");
    plain.open(QIODevice::WriteOnly);
    plain.close();
    struct Case {
        const char* name;
        QString path;
        const char* sentence;
    };
    // The expected sentences also fix the order of the checks. The dollar path does not exist, yet
    // the answer is about splitting, so the characters are looked at before the file. The deleted
    // one contains a space, yet is reported as replaced, so that suffix, which Linux appends to
    // the path of a running program whose file is gone, comes earlier still.
    const std::vector<Case> cases = {
        {"missing", dir.path() + "/nope/brisel", "does not exist"},
        {"not executable", dir.path() + "/plain", "not an executable file"},
        {"a space", spaced, "split"},
        {"a dollar", dir.path() + "/$(x)/brisel", "split"},
        {"replaced by an upgrade", h.exe + " (deleted)", "replaced on disk"},
    };
    for (const Case& c : cases) {
        const Outcome usable = ClaudeHookSetup::refusal(c.path);
        ASSERT_FALSE(usable) << c.name;
        EXPECT_TRUE(usable.error().contains(QString::fromLatin1(c.sentence)))
            << c.name << usable.error().toStdString();
    }
    // A refused path installs nothing and says why.
    ClaudeHookSetup refused(h.store, h.home.path(), {std::nullopt, QStringLiteral("it is gone")});
    EXPECT_EQ(refused.install(), QStringLiteral("it is gone"));
    EXPECT_FALSE(QFile::exists(h.file()));
}

TEST(HookSetup, OnlyTheHooksMemberChangesAndTheUsersOwnFileIsKept) {
    // Bytes a JSON library would not write back as they were.
    const QByteArray rest[] = {
        "  \"big\": 12345678901234567890123,\n",
        "  \"twice\": 1,\n  \"twice\": 2,\n",
        "  \"z\": 1,\n  \"a\": 2,\n",
        "  \"name\": \"caf\\u00e9 \\/ x\",\n",
        "\t\"tabbed\":   [1,2,   3],\n",
        "  \"float\": 1.10,\n",
    };
    for (const QByteArray& member : rest) {
        for (const bool bom : {false, true}) {
            SCOPED_TRACE(member.toStdString() + (bom ? " with a BOM" : ""));
            Home h;
            const QByteArray head = QByteArray(bom ? "\xEF\xBB\xBF" : "") + "{\n" + member;
            const QByteArray tail = "  \"model\": \"opus\"\n}\n";
            h.write(head + tail);
            auto s = h.setup();
            ASSERT_TRUE(s.install());
            const QByteArray installed = h.bytes();
            // Install adds a comma after the last member and takes over its two-space indent; the
            // text before that point, BOM included, stays as it was.
            EXPECT_TRUE(installed.startsWith(head + "  \"model\": \"opus\",\n  \"hooks\": {\n"))
                << installed.toStdString();
            EXPECT_TRUE(installed.endsWith("\n  }\n}\n"));
            EXPECT_EQ(s.status(), Status::installed);
            ASSERT_TRUE(s.remove());
            // Remove has to take out the added comma too, or the bytes would differ.
            EXPECT_EQ(h.bytes(), head + tail);
            // The backup is the file before Brisel first changed it, whatever came after.
            EXPECT_EQ(h.bytes(h.file() + ".brisel-backup"), head + tail);
            h.write(head + "  \"model\": \"sonnet\"\n}\n");
            ASSERT_TRUE(s.install());
            EXPECT_EQ(h.bytes(h.file() + ".brisel-backup"), head + tail);
        }
    }
}

// Replacing a file by rename needs write permission on the folder, not on the file, so the system
// would not stop it for a read-only file; the installer has to look for that itself.
TEST(HookSetup, AReadOnlyFileIsNeverReplaced) {
    for (const mode_t mode : {0444u, 0400u}) {
        SCOPED_TRACE(mode);
        Home h;
        const QByteArray before = "{\"model\": \"opus\"}";
        h.write(before);
        ::chmod(QFile::encodeName(h.file()).constData(), mode);
        // A replacement by rename would bring a new inode even with equal bytes and mode, so the
        // number is kept for comparison.
        const ino_t inode = [&] {
            struct stat st {};
            ::stat(QFile::encodeName(h.file()).constData(), &st);
            return st.st_ino;
        }();
        auto s = h.setup();
        for (auto run : {&ClaudeHookSetup::install, &ClaudeHookSetup::remove,
                         &ClaudeHookSetup::parkOtherPermissionHooks}) {
            const Outcome changed = (s.*run)();
            ASSERT_FALSE(changed);
            EXPECT_TRUE(changed.error().contains(QStringLiteral("read-only")))
                << changed.error().toStdString();
        }
        struct stat st {};
        ::stat(QFile::encodeName(h.file()).constData(), &st);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(modeOf(h.file()), mode);
        EXPECT_EQ(h.bytes(), before);
        EXPECT_FALSE(s.hasParked());
    }
}
