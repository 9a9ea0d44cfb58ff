// Export and import of the settings that move between machines, through the model.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ModelFakes.h"
#include "model/SettingsTransfer.h"
#include "services/Plist.h"

namespace {

const QString kNotOurs = QStringLiteral("That is not a Brisel settings file.");

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

Plist::Dict readDict(const QString& path) {
    const auto read = Plist::read(bytesOf(path));
    EXPECT_TRUE(read.value) << read.error.toStdString();
    if (!read.value) return {};
    return std::get<Plist::Dict>(read.value->value);
}

QStringList backups(const ModelRig& rig) {
    return QDir(rig.dir.path()).entryList({QStringLiteral("backup-before-import-*")}, QDir::Files);
}

QString fixture() {
    return QStringLiteral(BRISEL_FIXTURES "/settings-export-other-platform.plist");
}

QByteArray plist(const QByteArray& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody +
           "</dict>\n</plist>\n";
}

TEST(SettingsTransfer, ExportHoldsTheMarkerAndExactlyTheTransferableKeys) {
    ModelRig rig;
    // Settings that must never leave: hosts, updates, feedback, the AI block list, and
    // anything else the store may hold; the secrets live in the keyring.
    rig.store.setText(QStringLiteral("messagesHost"), QStringLiteral("https://proxy.example"));
    rig.store.setText(QStringLiteral("anthropic-api-key"), QStringLiteral("sk-ant-secret"));
    rig.secrets.items.insert(QStringLiteral("anthropic-api-key"), QStringLiteral("sk-ant-secret"));
    rig.secrets.items.insert(QStringLiteral("notion-token"), QStringLiteral("secret_notion"));
    auto model = rig.make();
    model->loadSettings();
    model->setFeedbackBaseURL(QStringLiteral("https://feedback.example"));
    model->setFeedbackAppId(QStringLiteral("brisel-id"));
    model->setUpdateRepo(QStringLiteral("someone/fork"));
    model->setAiBlockedApps({QStringLiteral("org.keepassxc.KeePassXC")});
    model->setRedactSecrets(false);

    const QString path = rig.dir.filePath(QStringLiteral("out/Brisel settings.plist"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_EQ(model.commands().exportSettings(path), QStringLiteral("Saved to Brisel settings.plist."));
    EXPECT_EQ(model.commands().transferMessage(), QStringLiteral("Saved to Brisel settings.plist."));

    const Plist::Dict file = readDict(path);
    QStringList keys;
    for (const auto& [k, v] : file)
        keys.push_back(k);
    QStringList expected = SettingsCommands::exportedKeys();
    expected.push_back(QStringLiteral("BriselSettings"));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(SettingsCommands::exportedKeys().size(), 21);
    EXPECT_TRUE(file.at(QStringLiteral("BriselSettings")) == Plist::Value(1));
    // Values exactly as stored: flags as truth values, lists as arrays, JSON as data.
    EXPECT_TRUE(file.at(QStringLiteral("automatic")) == Plist::Value(true));
    EXPECT_TRUE(file.at(QStringLiteral("excludedApps")) == Plist::Value(Plist::Array{}));
    EXPECT_TRUE(file.at(QStringLiteral("snippets")) ==
                Plist::Value(*rig.store.data(QStringLiteral("snippets"))));
    const QByteArray raw = bytesOf(path);
    for (const char* secret :
         {"sk-ant-secret", "secret_notion", "proxy.example", "feedback.example", "someone/fork", "KeePassXC"})
        EXPECT_FALSE(raw.contains(secret)) << secret;
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(SettingsTransfer, ExportReplacesAFileAtomicallyAndPrivately) {
    ModelRig rig;
    auto model = rig.make();
    model->loadSettings();
    const QString path = rig.dir.filePath(QStringLiteral("shared.plist"));
    put(path, "old content");
    ::chmod(QFile::encodeName(path).constData(), 0644);
    EXPECT_EQ(model.commands().exportSettings(path), QStringLiteral("Saved to shared.plist."));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(readDict(path).count(QStringLiteral("BriselSettings")));

    // A folder that is not there: the message says why, nothing is made.
    const QString nowhere = rig.dir.filePath(QStringLiteral("missing/x.plist"));
    const QString failed = model.commands().exportSettings(nowhere);
    EXPECT_TRUE(failed.startsWith(QStringLiteral("Could not save: "))) << failed.toStdString();
    EXPECT_FALSE(failed.contains(QLatin1Char('\n')));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST(SettingsTransfer, ImportsAFileFromTheOtherPlatform) {
    ModelRig rig;
    auto model = rig.make();
    model->loadSettings();
    model->setTaskTarget(TaskTarget::todoist);
    const auto before = SettingsTransfer::document(rig.store).bytes;
    const auto registered = rig.hotKeys.created.size();

    EXPECT_EQ(model.commands().importSettings(fixture()), QStringLiteral("Settings imported."));
    EXPECT_EQ(model.commands().transferMessage(), QStringLiteral("Settings imported."));
    EXPECT_FALSE(model->claudeAlerts());
    EXPECT_FALSE(model->approveFromAlert());
    EXPECT_EQ(model->searchEngine().id(), "duckDuckGo");
    EXPECT_EQ(model->excludedApps(), QStringList({"com.apple.Terminal", "org.keepassxc.KeePassXC"}));
    EXPECT_EQ(model->appHidden().at(QStringLiteral("com.apple.Safari")),
              QStringList({"translate", "define"}));
    ASSERT_EQ(model->customActions().size(), 1u);
    EXPECT_EQ(model->customActions()[0].name, "Shout");
    ASSERT_EQ(model->snippets().size(), 1u);
    EXPECT_EQ(model->snippets()[0].text,
              "Best,\nAnn & the <team>, for a long enough line that the Base64 wraps");
    EXPECT_FALSE(model->snippetsOn());
    EXPECT_FALSE(model->keepClipboardHistory());
    EXPECT_EQ(model->notesTarget(), NotesTarget::obsidian);
    EXPECT_EQ(model->barTheme(), BarTheme::light);
    EXPECT_EQ(model->buttonLabels(), ButtonLabels::both);
    EXPECT_EQ(model->accent(), AccentChoice::pink);
    EXPECT_TRUE(model->ignoreCodeWords());
    EXPECT_TRUE(model->sounds());
    EXPECT_EQ(model->shortcut().keyCode, 11);
    EXPECT_EQ(model->aiProvider(), AIProvider::apiKey);
    // Keys the file holds but that never move stay as they were.
    EXPECT_EQ(model->taskTarget(), TaskTarget::todoist);
    EXPECT_EQ(model->updateRepo(), BriselModel::defaultUpdateRepo);
    // Stored for the next start too, and the hot keys registered again.
    EXPECT_EQ(rig.reread().text(QStringLiteral("accent")), QStringLiteral("pink"));
    EXPECT_GT(rig.hotKeys.created.size(), registered);

    // The replaced values are kept beside the settings, privately, as a file that imports.
    const QStringList kept = backups(rig);
    ASSERT_EQ(kept.size(), 1);
    const QString backup = rig.dir.filePath(kept[0]);
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(bytesOf(backup), before);
    EXPECT_EQ(model.commands().importSettings(backup), QStringLiteral("Settings imported."));
    EXPECT_EQ(model->accent(), AccentChoice::blue);
    ASSERT_EQ(model->snippets().size(), BriselModel::defaultSnippets().size());
    EXPECT_EQ(model->snippets()[0].trigger, BriselModel::defaultSnippets()[0].trigger);
}

TEST(SettingsTransfer, RefusedFilesChangeNothing) {
    QByteArray deep = "<key>x</key>";
    for (int i = 0; i < 40; ++i)
        deep += "<array>";
    for (int i = 0; i < 40; ++i)
        deep += "</array>";
    const QByteArray marker = "<key>BriselSettings</key><integer>1</integer>";
    // Without a reason, the file is no settings file of ours; with one, the message names it.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"array root",
         "<?xml version=\"1.0\"?><plist "
         "version=\"1.0\"><array><string>BriselSettings</string></array></plist>",
         nullptr},
        {"empty dictionary", plist(""), nullptr},
        {"no marker", plist("<key>sounds</key><true/>"), nullptr},
        {"binary", QByteArray("bplist00\xd2\x01\x02\x03\x04\x00\x00", 15),
         "the file is a binary property list, not XML"},
        {"truncated", plist(marker + "<key>sounds</key><true/>").chopped(20),
         "the file ends before </plist>"},
        {"ends after its dictionary", plist(marker + "<key>sounds</key><true/>").chopped(9),
         "line 5: the file ends before </plist>"},
        {"oversized",
         plist(marker + "<key>pad</key><string>" + QByteArray(Plist::kMaxBytes, ' ') + "</string>"),
         "the file is larger than 16 MiB"},
        {"deep", plist(marker + deep), "the values nest deeper than 32"},
        {"entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY on \"true\">]><plist version=\"1.0\"><dict>" +
             marker + "<key>automatic</key><string>&on;</string></dict></plist>",
         "the document type declares entities of its own"},
        {"NaN", plist(marker + "<key>volume</key><real>nan</real>"), "a real number is not a finite number"},
        {"empty file", "", "line "},
    };
    const auto expect = [](const QString& message, const char* reason) {
        if (!reason) {
            EXPECT_EQ(message, kNotOurs);
            return;
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Could not import: "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(reason))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral(". Nothing was changed."))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral(".."))) << message.toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        auto model = rig.make();
        model->loadSettings();
        const QByteArray stored = bytesOf(rig.store.filePath());
        const QString path = rig.dir.filePath(QStringLiteral("in.plist"));
        put(path, c.bytes);
        expect(model.commands().importSettings(path), c.reason);
        expect(model.commands().transferMessage().value_or(QString()), c.reason);
        EXPECT_EQ(bytesOf(rig.store.filePath()), stored);
        EXPECT_TRUE(backups(rig).isEmpty());
        EXPECT_FALSE(rig.log.lines.empty());
    }
    // Not a file at all.
    ModelRig rig;
    auto model = rig.make();
    expect(model.commands().importSettings(rig.dir.filePath(QStringLiteral("absent.plist"))),
           "the file does not exist");
    expect(model.commands().importSettings(rig.dir.path()), "the file is not a regular file");
    const QString fifo = rig.dir.filePath(QStringLiteral("fifo.plist"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    expect(model.commands().importSettings(fifo), "the file is not a regular file");
}

TEST(SettingsTransfer, ValuesThatDoNotReadGiveTheirDefaults) {
    ModelRig rig;
    auto model = rig.make();
    model->loadSettings();
    model->setSnippets({Snippet(";me", "Ann")});
    model->setSounds(true);
    model->setAccent(AccentChoice::green);
    const QString path = rig.dir.filePath(QStringLiteral("in.plist"));
    // The marker's value is not looked at; keys outside the set are ignored.
    put(path, plist("<key>BriselSettings</key><string>whatever</string>"
                    "<key>sounds</key><string>yes</string>"
                    "<key>snippets</key><data>bm90IGpzb24=</data>"
                    "<key>accent</key><string>chartreuse</string>"
                    "<key>excludedApps</key><array><integer>1</integer></array>"
                    "<key>numberKeys</key><false/>"
                    "<key>usage</key><data>e30=</data>"
                    "<key>taskTarget</key><string>things</string>"));
    EXPECT_EQ(model.commands().importSettings(path), QStringLiteral("Settings imported."));
    EXPECT_FALSE(model->numberKeys());
    EXPECT_FALSE(model->sounds());
    EXPECT_EQ(model->accent(), AccentChoice::blue);
    ModelRig fresh;
    auto defaults = fresh.make();
    defaults->loadSettings();
    EXPECT_EQ(model->snippets().size(), defaults->snippets().size());
    for (const Snippet& snippet : model->snippets())
        EXPECT_NE(snippet.trigger, ";me");
    EXPECT_EQ(model->taskTarget(), TaskTarget::reminders);
    EXPECT_EQ(backups(rig).size(), 1);

    // One that does not read alone: its default too.
    model->setSounds(true);
    put(path, plist("<key>BriselSettings</key><integer>0</integer><key>sounds</key><string>yes</string>"));
    EXPECT_EQ(model.commands().importSettings(path), QStringLiteral("Settings imported."));
    EXPECT_FALSE(model->sounds());
}

TEST(SettingsTransfer, AFailedWriteChangesNothingAndSaysSo) {
    ModelRig rig;
    auto model = rig.make();
    model->loadSettings();
    const QString settings = rig.store.filePath();
    const QByteArray stored = bytesOf(settings);
    // The settings file turns into something the store will not write over.
    ASSERT_TRUE(QFile::rename(settings, settings + QStringLiteral(".real")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    const QString message = model.commands().importSettings(fixture());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not import: "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" Nothing was changed."))) << message.toStdString();
    EXPECT_EQ(model->accent(), AccentChoice::blue);
    EXPECT_TRUE(backups(rig).isEmpty());
    ::unlink(QFile::encodeName(settings).constData());
    EXPECT_EQ(bytesOf(settings + QStringLiteral(".real")), stored);
}

} // namespace

TEST(SettingsTransfer, AnAcceptedImportExportsAndImportsAgain) {
    const QByteArray marker = "<key>BriselSettings</key><integer>1</integer>";
    // Unescaped inside CDATA, each "&" is written back as "&amp;": five times its size.
    const auto ampersands = [](int n) {
        return "<key>excludedApps</key><array><string><![CDATA[" + QByteArray(n, '&') +
               "]]></string></array>";
    };
    const QString tooLarge = QStringLiteral("Settings imported. Too large to keep, so unchanged: ");
    struct Case {
        const char* name;
        QByteArray file;
        bool imported;
        QString message;
    } cases[] = {
        {"a list that fits", plist(marker + ampersands(1 << 20)), true, QStringLiteral("Settings imported.")},
        // A text no setting may hold is not even decoded; the setting keeps its value.
        {"a list past what one setting may hold", plist(marker + ampersands(4 << 20)), true,
         tooLarge + QStringLiteral("excludedApps.")},
        {"a list past what one setting may hold, and a value that fits",
         plist(marker + "<key>excludedApps</key><array><string>" +
               QByteArray(int(SettingsStore::kMaxValueBytes), 'x') +
               "</string></array><key>sounds</key><true/>"),
         true, tooLarge + QStringLiteral("excludedApps.")},
        {"data past what one setting may hold",
         plist(marker + "<key>snippets</key><data>" +
               QByteArray(int(SettingsStore::kMaxValueBytes) + 1, 'x').toBase64() +
               "</data><key>accent</key><string>green</string>"),
         true, tooLarge + QStringLiteral("snippets.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        auto model = rig.make();
        model->loadSettings();
        model->setSnippets({Snippet(";me", "Ann")});
        const QByteArray stored = bytesOf(rig.store.filePath());
        const QString path = rig.dir.filePath(QStringLiteral("in.plist"));
        put(path, c.file);
        const QString message = model.commands().importSettings(path);
        if (!c.imported) {
            EXPECT_TRUE(message.startsWith(QStringLiteral("Could not import: "))) << message.toStdString();
            EXPECT_EQ(bytesOf(rig.store.filePath()), stored);
            continue;
        }
        EXPECT_EQ(message.toStdString(), c.message.toStdString());
        if (c.message.contains(QStringLiteral("snippets"))) {
            ASSERT_EQ(model->snippets().size(), 1u);
            EXPECT_EQ(model->snippets()[0].trigger, ";me");
        }
        const QString out = rig.dir.filePath(QStringLiteral("out.plist"));
        EXPECT_TRUE(model.commands().exportSettings(out).startsWith(QStringLiteral("Saved to ")));
        EXPECT_EQ(model.commands().importSettings(out), QStringLiteral("Settings imported."));
    }
}

TEST(SettingsTransfer, AFileWithTheMarkerIsImportedWhateverItCarries) {
    const QByteArray marker = "<key>BriselSettings</key><integer>1</integer>";
    struct Case {
        const char* name;
        QByteArray body;
        bool changes;
    } cases[] = {
        {"the marker alone", marker, false},
        {"only keys that are not carried", marker + "<key>usage</key><data>e30=</data>", false},
        {"only values that do not read", marker + "<key>sounds</key><string>yes</string>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        auto model = rig.make();
        model->loadSettings();
        model->setSounds(true);
        const QByteArray stored = bytesOf(rig.store.filePath());
        const QString path = rig.dir.filePath(QStringLiteral("in.plist"));
        put(path, plist(c.body));
        EXPECT_EQ(model.commands().importSettings(path), QStringLiteral("Settings imported."));
        EXPECT_EQ(model->sounds(), !c.changes);
        EXPECT_EQ(backups(rig).size(), c.changes ? 1 : 0);
        if (!c.changes) {
            EXPECT_EQ(bytesOf(rig.store.filePath()), stored);
        }
    }
}
