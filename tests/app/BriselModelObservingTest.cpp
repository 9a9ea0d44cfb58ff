// What the model tells its observers: willChange before every assignment, changed once a
// new value is stored, and one updated per event-loop turn that changed anything.
#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include "ModelFakes.h"
#include "model/LiveState.h"

namespace {

struct Observer {
    std::vector<std::string> before, changed;
    int updates = 0;

    explicit Observer(BriselModel& m) {
        QObject::connect(&m, &BriselModel::willChange, [this](const char* f) { before.emplace_back(f); });
        QObject::connect(&m, &BriselModel::changed, [this](const char* f) { changed.emplace_back(f); });
        QObject::connect(&m, &BriselModel::updated, [this] { ++updates; });
    }
};

void turn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(BriselModelObserving, ChangedOnlyForARealChangeAndAfterTheValueIsStored) {
    ModelRig rig;
    const auto m = rig.make();
    turn();
    Observer seen(*m);
    bool storedWhenTold = false;
    QObject::connect(m.get(), &BriselModel::changed, [&](const char* f) {
        if (std::string(f) == "automatic") storedWhenTold = !m->automatic();
    });

    // The same values again: announced before, never as changed.
    m->setAutomatic(true);
    m->setHasHotKey(m->hasHotKey());
    m.bar().setPinned(false);
    m.claudeSessions().setSessions({});
    m.clipboardHistory().setClipSearch({});
    m->setSnippets(m->snippets());
    EXPECT_EQ(seen.before, (std::vector<std::string>{"automatic", "hasHotKey", "pinned", "sessions",
                                                     "clipSearch", "snippets"}));
    EXPECT_TRUE(seen.changed.empty());
    turn();
    EXPECT_EQ(seen.updates, 0);

    // New values: a setting, a field of the model, and fields the collaborators hold.
    m->setAutomatic(false);
    m->setHasCaptureKey(!m->hasCaptureKey());
    m.bar().setPinned(true);
    m.bar().setAskText(QStringLiteral("why?"));
    m.clipboardHistory().setClipSearch(QStringLiteral("invoice"));
    EXPECT_EQ(seen.changed,
              (std::vector<std::string>{"automatic", "hasCaptureKey", "pinned", "askText", "clipSearch"}));
    EXPECT_TRUE(storedWhenTold);
    EXPECT_TRUE(m.bar().pinned());
    EXPECT_EQ(m.clipboardHistory().clipSearch(), QStringLiteral("invoice"));
}

TEST(BriselModelObserving, ManyChangesInOneTurnGiveOneUpdate) {
    ModelRig rig;
    const auto m = rig.make();
    turn();
    Observer seen(*m);

    for (int i = 0; i < 20; ++i)
        m->setSounds(i % 2 == 0);
    m->setSettingsPage(QStringLiteral("ai"));
    m->setHidden(Action::aiFix, QStringLiteral("code"), true);
    EXPECT_EQ(seen.updates, 0); // never inside the turn that changed it
    turn();
    EXPECT_EQ(seen.updates, 1);
    turn();
    EXPECT_EQ(seen.updates, 1);

    // A later turn's change is a new update; the loader's rewrite of the same values none.
    m->setSettingsPage(QStringLiteral("general"));
    turn();
    EXPECT_EQ(seen.updates, 2);
    m->loadSettings();
    turn();
    EXPECT_EQ(seen.updates, 2);
    EXPECT_GT(seen.before.size(), 40u); // still announced, one per setting
}

TEST(BriselModelObserving, AnUpdateIsDroppedWithTheModel) {
    ModelRig rig;
    auto m = rig.make();
    int updates = 0;
    QObject::connect(m.get(), &BriselModel::updated, [&] { ++updates; });
    m->setSounds(!m->sounds());
    m.reset();
    turn();
    EXPECT_EQ(updates, 0);
}

} // namespace

namespace {

// The live state tells its observers as the model does: changed only for a new value, and
// one update per turn however many fields changed in it.
TEST(LiveStateObserving, ChangedForNewValuesAndOneUpdatePerTurn) {
    LiveState live(LiveState::System{.trusted = true});
    std::vector<std::string> changed;
    int updates = 0;
    QObject::connect(&live, &LiveState::changed, [&](const char* f) { changed.emplace_back(f); });
    QObject::connect(&live, &LiveState::updated, [&] { ++updates; });

    live.setTrusted(true);
    live.setPausedUntil(std::nullopt);
    live.set({.trusted = true});
    turn();
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(updates, 0);

    live.setHasAPIKey(true);
    live.setUpdateMessage(QStringLiteral("Checking…"));
    live.set({.trusted = false, .opensAtLogin = true, .hookStatus = HookSetup::Status::installed});
    EXPECT_EQ(changed, (std::vector<std::string>{"hasAPIKey", "updateMessage", "trusted", "hookStatus",
                                                 "opensAtLogin"}));
    EXPECT_EQ(updates, 0) << "never inside the turn that changed it";
    turn();
    EXPECT_EQ(updates, 1);
    turn();
    EXPECT_EQ(updates, 1);
    live.setHasAPIKey(false);
    turn();
    EXPECT_EQ(updates, 2);
}

} // namespace
