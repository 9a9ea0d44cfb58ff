// The Claude page over the real model and settings store.
#include <QAbstractButton>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "services/APIKey.h"
#include "settings/ActionEditor.h"
#include "settings/ClaudePage.h"
#include "settings/Kit.h"

namespace {

const QString kKey = QStringLiteral("sk-ant-api03-abcdefghijklmnopqrstuvwxyz");

struct ClaudeRig : SettingsRig {
    ClaudePage* page = nullptr;
    void show() {
        model->setSettingsPage(QStringLiteral("ai"));
        open();
        page = qobject_cast<ClaudePage*>(window->page(QStringLiteral("ai")));
        // The window's own sign-in check has answered.
        (void)QTest::qWaitFor([&] { return !model.commands().claudeLooking(); }, 5000);
        settle();
    }
    QAbstractButton* card(const char* provider) const {
        return find<QAbstractButton>(QStringLiteral("provider-") + QLatin1String(provider));
    }
    QString subtitle(const QString& row) const {
        return qobject_cast<Kit::RowText*>(find<Kit::Row>(row)->leading())->subtitleLabel()->text();
    }
    bool shown(const QString& name) const { return find<QWidget>(name)->isVisibleTo(window.get()); }
    std::vector<CustomAction> stored() const {
        const auto data = rig.reread().data(QStringLiteral("customActions"));
        if (!data) return {};
        return CustomAction::decodeList(std::string_view(data->constData(), size_t(data->size())))
            .valueOr({});
    }
};

} // namespace

TEST(ClaudePage, StatusOfEachProvider) {
    struct Case {
        const char* name;
        bool tool;
        std::optional<bool> signedIn;
        bool key;
        QString code, api;
        bool codeReady, apiReady, signInButton;
        QString subtitle;
    };
    const QString uses = QStringLiteral("Uses your Claude sign-in. No key needed.");
    const Case cases[] = {
        {"signed in", true, true, false, QStringLiteral("Connected"), QStringLiteral("No key yet"), true,
         false, false, uses},
        {"the check cannot tell", true, std::nullopt, false, QStringLiteral("Connected"),
         QStringLiteral("No key yet"), false, false, false, uses},
        {"not signed in", true, false, true, QStringLiteral("Not signed in"), QStringLiteral("Key saved"),
         false, true, true, QStringLiteral("Not signed in yet.")},
        {"no tool", false, false, false, QStringLiteral("Not installed"), QStringLiteral("No key yet"), false,
         false, false, QStringLiteral("Claude Code is not installed on this computer. Install it from ")},
    };
    for (const Case& c : cases) {
        ClaudeRig s;
        s.rig.claude.tool = c.tool;
        s.rig.claude.signedInAnswer = c.signedIn;
        s.model->setAiProvider(AIProvider::claudeCode);
        s.model.live().setHasAPIKey(c.key);
        s.show();
        const bool looking = s.model.commands().claudeLooking();
        EXPECT_EQ(ClaudePage::state(AIProvider::claudeCode, c.tool, looking, s.model.live()), c.code)
            << c.name;
        EXPECT_EQ(ClaudePage::state(AIProvider::apiKey, c.tool, looking, s.model.live()), c.api) << c.name;
        EXPECT_EQ(ClaudePage::ready(AIProvider::claudeCode, s.model.live()), c.codeReady) << c.name;
        EXPECT_EQ(ClaudePage::ready(AIProvider::apiKey, s.model.live()), c.apiReady) << c.name;
        EXPECT_EQ(s.card("claudeCode")->accessibleName(), QStringLiteral("Claude, ") + c.code) << c.name;
        EXPECT_TRUE(s.card("claudeCode")->isChecked()) << c.name;
        EXPECT_EQ(s.shown(QStringLiteral("signIn")), c.signInButton) << c.name;
        EXPECT_TRUE(s.shown(QStringLiteral("checkAgain"))) << c.name;
        EXPECT_TRUE(s.subtitle(QStringLiteral("row-signIn")).startsWith(c.subtitle)) << c.name;
        EXPECT_FALSE(s.shown(QStringLiteral("row-apiKey"))) << c.name;
    }
    // While the check runs.
    ClaudeRig s;
    s.show();
    s.model->setAiProvider(AIProvider::claudeCode);
    s.model.commands().checkClaude();
    // Drawn at once, before the tool answers.
    s.window->refresh();
    ASSERT_TRUE(s.model.commands().claudeLooking());
    EXPECT_EQ(s.card("claudeCode")->accessibleName(), QStringLiteral("Claude, Looking…"));
    EXPECT_EQ(s.subtitle(QStringLiteral("row-signIn")), QStringLiteral("Looking…"));
}

TEST(ClaudePage, SignInAndCheckAgain) {
    ClaudeRig s;
    s.rig.claude.signedInAnswer = false;
    s.model->setAiProvider(AIProvider::claudeCode);
    s.show();
    auto* signIn = s.find<QAbstractButton>(QStringLiteral("signIn"));
    ASSERT_TRUE(s.shown(QStringLiteral("signIn")));
    s.rig.claude.loginStarts = false;
    signIn->click();
    s.settle();
    EXPECT_EQ(
        s.find<Kit::Note>(QStringLiteral("claudeMessage"))->label()->text(),
        QStringLiteral("Could not start Claude's sign-in. Claude Code was not found on this computer."));
    s.rig.claude.loginStarts = true;
    signIn->click();
    s.settle();
    EXPECT_EQ(s.rig.claude.logins, 2);
    EXPECT_EQ(*s.model.commands().claudeMessage(),
              QStringLiteral("Finish signing in in your browser, then press Check again."));
    s.rig.claude.signedInAnswer = true;
    s.find<QAbstractButton>(QStringLiteral("checkAgain"))->click();
    EXPECT_TRUE(s.model.commands().claudeLooking());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.model.live().claudeSignedIn() == true && !s.model.commands().claudeLooking(); },
        5000));
    s.settle();
    EXPECT_FALSE(s.shown(QStringLiteral("signIn")));
    EXPECT_EQ(s.card("claudeCode")->accessibleName(), QStringLiteral("Claude, Connected"));
}

TEST(ClaudePage, TheAPIKeyAndAKeyringThatWillNotDelete) {
    ClaudeRig s;
    s.rig.secrets.items[QString::fromLatin1(APIKey::kAccount)] = kKey;
    s.model.live().setHasAPIKey(true);
    s.model->setAiProvider(AIProvider::apiKey);
    s.show();
    auto* paste = s.find<Kit::Pill>(QStringLiteral("pasteKey"));
    auto* remove = s.find<QAbstractButton>(QStringLiteral("removeKey"));
    EXPECT_EQ(s.card("apiKey")->accessibleName(), QStringLiteral("Claude API, Key saved"));
    EXPECT_EQ(paste->text(), QStringLiteral("Replace"));
    ASSERT_TRUE(s.shown(QStringLiteral("removeKey")));
    EXPECT_FALSE(s.shown(QStringLiteral("row-signIn")));
    EXPECT_EQ(s.subtitle(QStringLiteral("row-apiKey")), QStringLiteral("A key is saved in your keyring."));

    s.rig.secrets.failRemoves = true;
    remove->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.model.commands().keyMessage().has_value(); }, 5000));
    s.settle();
    EXPECT_EQ(*s.model.commands().keyMessage(), QStringLiteral("Could not remove the key."));
    EXPECT_TRUE(s.model.live().hasAPIKey()) << "the keyring still holds it";
    EXPECT_EQ(s.find<Kit::Note>(QStringLiteral("claudeMessage"))->label()->text(),
              QStringLiteral("Could not remove the key."));
    EXPECT_TRUE(s.shown(QStringLiteral("removeKey")));

    s.rig.secrets.failRemoves = false;
    remove->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.model.live().hasAPIKey(); }, 5000));
    s.settle();
    EXPECT_FALSE(s.model.commands().keyMessage());
    EXPECT_FALSE(s.rig.secrets.items.contains(QString::fromLatin1(APIKey::kAccount)));
    EXPECT_EQ(paste->text(), QStringLiteral("Paste key"));
    EXPECT_FALSE(s.shown(QStringLiteral("removeKey")));
    EXPECT_EQ(s.card("apiKey")->accessibleName(), QStringLiteral("Claude API, No key yet"));
}

// A keyring may ask for its password before it keeps the key: while it waits the page says
// that it does, not what an earlier paste said.
TEST(ClaudePage, WhileTheKeyringIsAskedThePageSaysSo) {
    ClaudeRig s;
    s.model->setAiProvider(AIProvider::apiKey);
    s.show();
    auto* paste = s.find<Kit::Pill>(QStringLiteral("pasteKey"));
    auto* note = s.find<Kit::Note>(QStringLiteral("claudeMessage"));
    ASSERT_TRUE(paste && note);
    paste->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.model.commands().keyMessage().has_value(); }, 5000));
    s.settle();
    EXPECT_EQ(note->label()->text(), QStringLiteral("Copy your key (it starts with sk-ant-) first."));

    s.rig.secrets.holdSaves = true;
    s.rig.pasteboard.own({PasteItem{{{QStringLiteral("text/plain"), kKey.toUtf8()}}, {}}});
    paste->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.rig.secrets.pending > 0; }, 5000));
    s.settle();
    EXPECT_EQ(note->label()->text(), QStringLiteral("Saving the key in your keyring…"));
    s.window->screen()->grabWindow(s.window->winId()).save(QStringLiteral("/tmp/brisel-claude-keyring.png"));
    s.rig.secrets.holdSaves = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.model.live().hasAPIKey(); }, 5000));
    s.settle();
    EXPECT_EQ(note->label()->text(), QStringLiteral("Key saved in your keyring."));
}

TEST(ClaudePage, AProviderChangeClearsTheTestAndLooksForTheToolAgain) {
    ClaudeRig s;
    s.model->setAiProvider(AIProvider::claudeCode);
    s.rig.claude.tool = false;
    s.show();
    auto* test = s.find<QAbstractButton>(QStringLiteral("testAI"));
    EXPECT_FALSE(test->isEnabled()) << "nothing to send with";
    s.model->setAiProvider(AIProvider::apiKey);
    s.model.commands().testAI();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.model.commands().aiTest() != QStringLiteral("Asking Claude…"); }, 5000));
    ASSERT_TRUE(s.model.commands().aiTest());
    s.settle();
    s.rig.claude.tool = true;
    s.card("claudeCode")->click();
    s.settle();
    EXPECT_EQ(s.model->aiProvider(), AIProvider::claudeCode);
    EXPECT_EQ(s.rig.reread().text(QStringLiteral("aiProvider")), QStringLiteral("claudeCode"));
    EXPECT_FALSE(s.model.commands().aiTest());
    EXPECT_EQ(s.subtitle(QStringLiteral("row-try")), QStringLiteral("Sends one short Fix grammar request."));
    EXPECT_TRUE(test->isEnabled());
    EXPECT_TRUE(s.card("claudeCode")->isChecked());
    EXPECT_FALSE(s.card("apiKey")->isChecked());
}

TEST(ClaudePage, ModelsPrivacyAndBlockedApps) {
    ClaudeRig s;
    s.model->setAiBlockedApps({QStringLiteral("org.example.Vault"), QStringLiteral("<b>x</b>"),
                               QStringLiteral("org.example.Vault")});
    s.show();
    s.find<Kit::Segmented>(QStringLiteral("quickModel"))->button(QStringLiteral("sonnet"))->click();
    s.find<Kit::Segmented>(QStringLiteral("writeModel"))->button(QStringLiteral("haiku"))->click();
    s.find<QAbstractButton>(QStringLiteral("redactPersonal"))->click();
    s.settle();
    const SettingsStore stored = s.rig.reread();
    EXPECT_EQ(stored.text(QStringLiteral("quickModel")), QStringLiteral("sonnet"));
    EXPECT_EQ(stored.text(QStringLiteral("writeModel")), QStringLiteral("haiku"));
    EXPECT_TRUE(s.model->redactPersonal());
    EXPECT_EQ(s.page->blockedRows(),
              (QStringList{QStringLiteral("org.example.Vault"), QStringLiteral("<b>x</b>")}));
    s.find<QAbstractButton>(QStringLiteral("unblock-org.example.Vault"))->click();
    s.settle();
    EXPECT_EQ(s.model->aiBlockedApps(), QStringList{QStringLiteral("<b>x</b>")}) << "every copy removed";
    EXPECT_EQ(s.page->blockedRows(), QStringList{QStringLiteral("<b>x</b>")});
    EXPECT_EQ(s.rig.reread().textList(QStringLiteral("aiBlockedApps")),
              QStringList{QStringLiteral("<b>x</b>")});
}

TEST(ClaudePage, CustomActionsWriteByIdAfterAPause) {
    ClaudeRig s;
    s.model->setCustomActions({});
    s.show();
    auto* add = s.find<QAbstractButton>(QStringLiteral("addAction"));
    add->click();
    s.settle();
    add->click();
    s.settle();
    ASSERT_EQ(s.page->actionRows().size(), 2u);
    const std::string first = s.page->actionRows()[0], second = s.page->actionRows()[1];
    EXPECT_NE(first, second);
    ASSERT_EQ(s.stored().size(), 2u);
    EXPECT_EQ(s.stored()[0].name, "New action");
    EXPECT_EQ(s.stored()[1].name, "New action");
    EXPECT_EQ(s.stored()[1].finish, CustomAction::Finish::show);

    auto* prompt = s.find<Kit::DarkField>(QStringLiteral("actionPrompt-") + QString::fromStdString(second));
    prompt->setFocus();
    QTest::keyClicks(prompt, QStringLiteral("Make it formal"));
    EXPECT_EQ(s.stored()[1].prompt, "") << "not written at every keystroke";
    s.find<QAbstractButton>(QStringLiteral("removeAction-") + QString::fromStdString(first))->click();
    s.settle();
    ASSERT_EQ(s.page->actionRows(), std::vector<std::string>{second});
    ASSERT_EQ(s.stored().size(), 1u);
    EXPECT_EQ(s.stored()[0].id, second);
    EXPECT_EQ(s.stored()[0].prompt, "Make it formal");
    EXPECT_EQ(s.find<Kit::DarkField>(QStringLiteral("actionPrompt-") + QString::fromStdString(second)),
              prompt)
        << "the field typed in is kept";
    QTest::keyClicks(prompt, QStringLiteral("!"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.stored()[0].prompt == "Make it formal!"; }, 5000));
    EXPECT_EQ(prompt->text(), QStringLiteral("Make it formal!"));

    // A step chosen in the editor is stored with what was typed before it.
    auto* name = s.find<Kit::DarkField>(QStringLiteral("actionName-") + QString::fromStdString(second));
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Formal"));
    auto* editor = s.find<ChainEditor>(QStringLiteral("chain-") + QString::fromStdString(second));
    editor->stepMenu()->menu()->actions()[0]->trigger();
    s.settle();
    ASSERT_EQ(s.stored().size(), 1u);
    EXPECT_EQ(s.stored()[0].name, "Formal");
    EXPECT_EQ(s.stored()[0].steps, std::vector<std::string>{"aiFix"});
    QTest::keyClicks(name, QStringLiteral(" tone"));
    s.window->close();
    EXPECT_EQ(s.stored()[0].name, "Formal tone") << "hiding the window stores";
}

TEST(ClaudePage, Looks) {
    ClaudeRig s;
    s.rig.claude.signedInAnswer = true;
    s.model->setAiProvider(AIProvider::claudeCode);
    s.model->setAiBlockedApps({QStringLiteral("org.example.Vault")});
    CustomAction chain("Formal", "Make it formal", {"aiFix", "aiTranslate", "madeUp"},
                       CustomAction::Finish::copy);
    s.model->setCustomActions({chain});
    s.show();
    Golden::expectMatches(s.window->grab().toImage(), QStringLiteral("settings/claude"));
    Golden::expectMatches(s.page->grab().toImage(), QStringLiteral("settings/claude-page"));
}
