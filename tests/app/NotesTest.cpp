// The note destinations: the Markdown file (made only when absent, every write checked),
// Obsidian's link, Notion over a local server, and the contact card's escaping.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "FakeHttpServer.h"
#include "ModelFakes.h"
#include "TestSupport.h"
#include "desktop/fake/FakeOpener.h"
#include "features/Notes.h"
#include "services/NotionKey.h"
#include "services/Secrets.h"
#include "services/SettingsStore.h"
#include "services/Web.h"

#include <QNetworkAccessManager>

namespace {

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(NotesMarkdown, TheFirstSaveMakesTheFileAndLaterOnesAppend) {
    // A home of its own: the note names a file below home from there, wherever the test runs.
    QTemporaryDir dir, elsewhere;
    const EnvVar home("HOME", dir.path().toUtf8());
    const QString folder = dir.path() + "/Documents";
    const QString date = "Dec 19, 2026, 9:00 AM";
    // The folder is the user's to make: without it nothing is saved.
    const QString missing = Notes::addToMarkdown("first", std::nullopt, date, folder);
    EXPECT_TRUE(missing.startsWith("Could not save the note: ")) << missing.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(Notes::addToMarkdown("first", std::nullopt, date, folder),
              "Saved to Documents/Brisel Notes.md.");
    EXPECT_EQ(Notes::addToMarkdown("second", QString("Text Editor"), date, folder).left(9), "Saved to ");
    EXPECT_EQ(read(folder + "/Brisel Notes.md"),
              "# Brisel notes\n\n## Dec 19, 2026, 9:00 AM \u00B7 Brisel\n\nfirst\n"
              "\n## Dec 19, 2026, 9:00 AM \u00B7 Text Editor\n\nsecond\n");
    // A folder outside home is named in full.
    EXPECT_EQ(Notes::addToMarkdown("third", std::nullopt, date, elsewhere.path()),
              "Saved to " + elsewhere.path() + "/Brisel Notes.md.");
}

TEST(NotesMarkdown, AFileThatCannotBeOpenedIsNeverReplaced) {
    QTemporaryDir dir;
    // A folder where the file would be: it must not be removed or written over.
    ASSERT_TRUE(QDir(dir.path()).mkpath("Brisel Notes.md/keep"));
    const QString line = Notes::addToMarkdown("text", std::nullopt, "now", dir.path());
    EXPECT_TRUE(line.startsWith("Could not save the note: ")) << line.toStdString();
    EXPECT_TRUE(QDir(dir.path() + "/Brisel Notes.md/keep").exists());
}

TEST(NotesObsidian, TheLinkCarriesTheEntryAndNeedsAHandler) {
    FakeOpener opener;
    EXPECT_EQ(Notes::addToObsidian(opener, "t", std::nullopt, "", "d"),
              "Name your Obsidian vault in Settings \u2192 Clipboard.");
    EXPECT_EQ(Notes::addToObsidian(opener, "t", std::nullopt, "Work", "d"), "Obsidian is not installed.");
    opener.schemes.insert("obsidian");
    EXPECT_EQ(Notes::addToObsidian(opener, "a+b & c", std::nullopt, "Work", "d"),
              "Saved to Obsidian (Work \u2192 Brisel Notes).");
    ASSERT_EQ(opener.opened.size(), 1u);
    const QUrlQuery query(opener.opened[0]);
    EXPECT_EQ(opener.opened[0].toString(QUrl::RemoveQuery), "obsidian://new");
    EXPECT_EQ(query.queryItemValue("content", QUrl::FullyDecoded), "\n## d \u00B7 Brisel\n\na+b & c\n");
    EXPECT_TRUE(opener.opened[0].toEncoded().contains("a%2Bb%20%26%20c"));
}

TEST(NotesNotion, PageIdsAndTokens) {
    EXPECT_EQ(Notes::notionPageID("https://www.notion.so/My-Page-0123456789abcdef0123456789ABCDEF?pvs=4"),
              "0123456789abcdef0123456789ABCDEF");
    EXPECT_EQ(Notes::notionPageID("https://www.notion.so/short-abc"), std::nullopt);
    EXPECT_TRUE(NotionKey::looksValid(u"ntn_1234567890abcdefghijkl"));
    EXPECT_TRUE(NotionKey::looksValid(u"secret_1234567890abcdefgh"));
    EXPECT_FALSE(NotionKey::looksValid(u"ntn_short"));
    EXPECT_FALSE(NotionKey::looksValid(u"ntn_1234567890 abcdefghijkl"));
}

TEST(NotesNotion, PiecesAreCutAt2000Utf16UnitsOnCharacterBoundaries) {
    // 1999 units, then a character of two units that would straddle the cut.
    const QString text = QString(1999, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b";
    const QJsonArray paragraph = QJsonDocument::fromJson(Notes::notionBody("h", text))
                                     .object()["children"]
                                     .toArray()[1]
                                     .toObject()["paragraph"]
                                     .toObject()["rich_text"]
                                     .toArray();
    ASSERT_EQ(paragraph.size(), 2);
    EXPECT_EQ(paragraph[0].toObject()["text"].toObject()["content"].toString().size(), 1999);
    EXPECT_EQ(paragraph[1].toObject()["text"].toObject()["content"].toString(),
              QString::fromUtf8("\xF0\x9F\x98\x80") + "b");
}

struct NotionRig {
    FakeHttpServer server;
    QTemporaryDir dir;
    SettingsStore settings{dir.path()};
    MemorySecrets secrets;
    QNetworkAccessManager network;
    HttpsWeb web{network};
    NotionRig() { settings.setText(Notes::kNotionKey, server.url()); }
    QString save(const QString& page = "https://www.notion.so/P-0123456789abcdef0123456789abcdef") {
        return finished(
            Notes::addToNotion(web, secrets, settings, "the text", QString("Editor"), page, "today"));
    }
};

TEST(NotesNotion, EveryAnswerHasItsLine) {
    NotionRig rig;
    EXPECT_EQ(rig.save(), "Paste a Notion integration token in Settings \u2192 Clipboard.");
    ASSERT_TRUE(finished(rig.secrets.save(NotionKey::kAccount, "ntn_1234567890abcdefghijkl")));
    EXPECT_EQ(rig.save("no page"), "Paste the Notion page's link in Settings \u2192 Clipboard.");

    struct Case {
        int status;
        QByteArray body;
        QString line;
    };
    const std::vector<Case> cases = {
        {200, "{}", "Saved to Notion."},
        {404, "{}",
         "Notion can't see that page: open it, \u2022\u2022\u2022 \u2192 Connections, add your integration."},
        {400, R"({"message":"body failed validation"})", "Notion: body failed validation"},
        {502, "<html>", "Notion: error 502"},
    };
    for (const Case& c : cases) {
        FakeResponse r;
        r.status = c.status;
        r.chunks = {c.body};
        r.framing = FakeResponse::Framing::length;
        rig.server.respond(r);
        EXPECT_EQ(rig.save(), c.line) << c.status;
    }
    const RecordedRequest& sent = rig.server.requests.back();
    EXPECT_EQ(sent.method, "PATCH");
    EXPECT_EQ(sent.path, "/v1/blocks/0123456789abcdef0123456789abcdef/children");
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer ntn_1234567890abcdefghijkl");
    EXPECT_EQ(sent.headers.value("notion-version"), "2022-06-28");

    // A dropped connection is reported, and the request went out once.
    const size_t before = rig.server.requests.size();
    FakeResponse dropped;
    dropped.dropUnanswered = true;
    rig.server.respond(dropped);
    EXPECT_TRUE(rig.save().startsWith("Could not reach Notion: "));
    EXPECT_EQ(rig.server.requests.size(), before + 1);
}

TEST(NotesNotion, TheServersTextIsOneShortLineWithoutTheToken) {
    NotionRig rig;
    const QString token = "ntn_1234567890abcdefghijkl";
    ASSERT_TRUE(finished(rig.secrets.save(NotionKey::kAccount, token)));
    struct Case {
        const char* name;
        QString message;
        QString line;
    };
    const std::vector<Case> cases = {
        {"the token", "bad token " + token, "Notion: bad token [hidden]"},
        {"the token split by a line break", "bad token ntn_1234567890\nabcdefghijkl!",
         "Notion: bad token [hidden]!"},
        {"the token in capitals", "bad token " + token.toUpper() + " here",
         "Notion: bad token [hidden] here"},
        {"the token cut by one character", "bad token " + token.chopped(1), "Notion: bad token [hidden]"},
        // Letters and digits count across whatever stands between them: the "n" before the
        // cut token is the token's first letter again.
        {"the token cut at both ends", "bad token: " + token.mid(1).chopped(1), "Notion: bad toke[hidden]"},
        {"the token after a page of line breaks", QString(1300, '\n') + token, "Notion: [hidden]"},
        {"escape, NUL and overrides", QString("a\x1b[31mred\u202Etxt.exe") + QChar(0) + "b",
         "Notion: a\\u001B[31mred\\u202Etxt.exe\\u0000b"},
        {"a 200 KB message", QString(200'000, 'm'), "Notion: " + QString(299, 'm') + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        const QByteArray body =
            QJsonDocument(QJsonObject{{"message", c.message}}).toJson(QJsonDocument::Compact);
        FakeResponse r = FakeResponse::whole(400, body);
        rig.server.respond(r);
        EXPECT_EQ(rig.save(), c.line) << c.name;
    }
}

TEST(NotesNotion, APlainHttpHostElsewhereIsRefused) {
    NotionRig rig;
    ASSERT_TRUE(finished(rig.secrets.save(NotionKey::kAccount, "ntn_1234567890abcdefghijkl")));
    rig.settings.setText(Notes::kNotionKey, "http://notion.example.com");
    EXPECT_EQ(rig.save(), "Could not reach Notion: the Notion host must be an https address.");
    EXPECT_TRUE(rig.server.requests.empty());
}

TEST(NotesVCard, ValuesCannotAddPropertiesOrCards) {
    EXPECT_EQ(Notes::vCard("Alpha", "", ""),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alpha\r\nN:;Alpha;;;\r\nEND:VCARD\r\n");
    EXPECT_EQ(Notes::vCard("Alpha  Beta Gamma", "a@b.c", "+1 555"),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alpha  Beta Gamma\r\nN:Beta Gamma;Alpha;;;\r\n"
              "EMAIL;TYPE=INTERNET:a@b.c\r\nTEL;TYPE=CELL:+1 555\r\nEND:VCARD\r\n");
    const QString hostile = "Eve\r\nEND:VCARD\r\nBEGIN:VCARD\nTEL:1,2;3\\\x01";
    const QString card = Notes::vCard(hostile, "", "");
    EXPECT_EQ(card.count("\r\n"), 5);
    EXPECT_TRUE(card.contains("FN:Eve\\nEND:VCARD\\nBEGIN:VCARD\\nTEL:1\\,2\\;3\\\\\r\n"));
}

Clip clip(const QString& text, bool pinned) {
    Clip c;
    c.id = QString::fromStdString(Records::newUuid());
    c.text = text;
    c.pinned = pinned;
    return c;
}

TEST(NotesToken, APastedTokenReplacesTheOldOneAndLeavesNoCopyInTheHistory) {
    const QString token = "ntn_1234567890abcdefghijkl";
    ModelRig rig;
    auto m = rig.make();
    PasteItem copied;
    copied.entries.emplace_back("text/plain", "short");
    rig.pasteboard.own({copied});
    m.commands().pasteNotionKey();
    EXPECT_EQ(m.commands().notesMessage(), "Copy your Notion token first (ntn_\u2026).");

    rig.secrets.items.insert(NotionKey::kAccount, "ntn_theOldTokenStillHere");
    copied.entries = {{"text/plain", (" " + token + "\n").toUtf8()}};
    rig.pasteboard.own({copied});
    m->setClips({clip(token + "\n", true), clip("keep me", true)});
    rig.secrets.failSaves = true;
    m.commands().pasteNotionKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.secrets.pending == 0; }));
    EXPECT_EQ(rig.secrets.items.value(NotionKey::kAccount), "ntn_theOldTokenStillHere");
    EXPECT_EQ(m->clips().size(), 2u);
    EXPECT_FALSE(rig.pasteboard.items.empty());

    rig.secrets.failSaves = false;
    m.commands().pasteNotionKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.live().hasNotionKey(); }));
    EXPECT_EQ(rig.secrets.items.value(NotionKey::kAccount), token);
    ASSERT_EQ(m->clips().size(), 1u);
    EXPECT_EQ(m->clips()[0].text, "keep me");
    EXPECT_TRUE(rig.pasteboard.items.empty());
    EXPECT_EQ(m.commands().notesMessage(), "Notion token saved in your keyring.");
}

} // namespace
